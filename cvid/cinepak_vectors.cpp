#include "cvid/cinepak_vectors.h"

namespace dovu {
namespace {

// Works on copies of the reader, the position and the picture: the picture
// is written through byte pointers, which the compiler must assume may
// alias anything reached by reference, so copies keep the walk's state in
// registers.  The caller copies the reader and position back.
struct VectorWalk {
    ByteReader reader;
    const CinepakV4Codebook &v4;
    const CinepakV1Codebook &v1;
    const CinepakPicture picture;
    CinepakBlockPosition position;
    std::int64_t left;  // payload bytes the format still counts

    bool ReadFlagWord(std::uint32_t &word) {
        word = reader.be32();
        if (reader.exhausted()) return false;  // not whole in the frame: the frame stops
        left -= 4;
        return true;
    }

    // One coded block at the current position; false when its index bytes
    // are not whole in the frame.
    [[gnu::always_inline]] bool CodedBlock(bool isV4) {
        if (isV4) {
            const std::uint8_t *index = reader.bytes(4);
            if (index == nullptr) return false;
            left -= 4;
            CinepakPaintV4(picture, position.x, position.y, index, v4);
        } else {
            const std::uint8_t index = reader.u8();
            if (reader.exhausted()) return false;
            left -= 1;
            CinepakPaintV1(picture, position.x, position.y, index, v1);
        }
        position.Advance(picture.width);
        return true;
    }

    void AllCoded() {
        for (;;) {
            std::uint32_t word;
            if (!ReadFlagWord(word)) return;
            for (int bit = 31; bit >= 0 && position.InsideStrip(); --bit) {
                if (!CodedBlock(((word >> bit) & 1) != 0)) return;
            }
            if (left < 4 || !position.InsideStrip()) return;
        }
    }

    void Skippable() {
        for (;;) {
            std::uint32_t word;
            if (!ReadFlagWord(word)) return;
            int bitsLeft = 32;
            while (position.InsideStrip() && bitsLeft > 0) {
                const bool coded = ((word >> --bitsLeft) & 1) != 0;
                if (!coded) {
                    position.Advance(picture.width);
                } else {
                    // The kind bit follows the coded bit; after a word's last
                    // bit it is the next word's first, and the walk goes on there.
                    if (bitsLeft == 0) {
                        if (left < 0) return;
                        if (!ReadFlagWord(word)) return;
                        bitsLeft = 32;
                    }
                    const bool isV4 = ((word >> --bitsLeft) & 1) != 0;
                    if (!CodedBlock(isV4)) return;
                }
            }
            if (!position.InsideStrip() || left <= 0) return;
        }
    }

    void AllV1() {
        while (left > 0 && position.InsideStrip()) {
            if (!CodedBlock(false)) return;
        }
    }
};

}  // namespace

void CinepakDecodeVectors(std::uint8_t kind, std::int64_t payloadBytes, ByteReader &reader,
                          const CinepakStripCodebooks &codebooks, const CinepakPicture &picture,
                          CinepakBlockPosition &position) {
    if (payloadBytes <= 0 || !position.InsideStrip()) return;
    VectorWalk walk{reader, *codebooks.v4, *codebooks.v1, picture, position, payloadBytes};
    switch (kind) {
        case kCinepakVectorsAllCoded: walk.AllCoded(); break;
        case kCinepakVectorsSkippable: walk.Skippable(); break;
        case kCinepakVectorsAllV1: walk.AllV1(); break;
        default: return;
    }
    reader = walk.reader;
    position = walk.position;
}

}  // namespace dovu
