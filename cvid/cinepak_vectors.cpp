// SPDX-License-Identifier: BSD-2-Clause
#include "cvid/cinepak_vectors.h"

namespace dovu {
namespace {

// Set bits of a word, in a few shifts and adds (targets without a
// population-count instruction would otherwise call a library routine).
constexpr std::uint32_t CountSetBits(std::uint32_t word) {
    word = word - ((word >> 1) & 0x5555'5555u);
    word = (word & 0x3333'3333u) + ((word >> 2) & 0x3333'3333u);
    word = (word + (word >> 4)) & 0x0F0F'0F0Fu;
    return (word * 0x0101'0101u) >> 24;
}
static_assert(CountSetBits(0) == 0 && CountSetBits(0xFFFF'FFFFu) == 32 && CountSetBits(0x8000'0001u) == 2);

// The kinds and index bytes of the blocks a run has still to paint: the
// kinds are the top bits of `v4Flags` (1 for V4).
struct BlockRun {
    std::uint32_t v4Flags;
    const std::uint8_t *indices;
};

// `count` whole blocks side by side from (x, y) on, their kinds and index
// bytes taken from `run`; gives the run as it goes on after them.  Every
// block but the last has the next one painted right after it, over the 4
// bytes that its rows may spill.
[[gnu::always_inline]] inline BlockRun PaintWholeBlocks(const CinepakPicture &target, std::uint64_t x, std::uint64_t y,
                                                        std::uint32_t count, BlockRun run,
                                                        const CinepakV4Codebook &fours, const CinepakV1Codebook &ones) {
    std::uint32_t v4Flags = run.v4Flags;
    const std::uint8_t *indices = run.indices;
    const std::size_t stride = target.Stride();
    std::uint8_t *out = target.At(x, y);
    for (std::uint32_t i = 0; i < count; ++i, v4Flags <<= 1, out += 12) {
        const bool followed = i + 1 < count;
        if (v4Flags & 0x8000'0000u) {
            if (followed) {
                CinepakPutV4Spilling(out, stride, indices, fours);
            } else {
                CinepakPutV4(out, stride, indices, fours);
            }
            indices += 4;
        } else {
            if (followed) {
                CinepakPutV1Spilling(out, stride, *indices, ones);
            } else {
                CinepakPutV1(out, stride, *indices, ones);
            }
            indices += 1;
        }
    }
    return {v4Flags, indices};
}

// `count` blocks side by side from (x, y) on that the picture's right or
// bottom edge cuts: only their pixels inside it.  Out of line, since few
// blocks take it; gives the run as it goes on after them.
[[gnu::noinline]] BlockRun PaintCutBlocks(const CinepakPicture &target, std::uint64_t x, std::uint64_t y,
                                          std::uint32_t count, BlockRun run, const CinepakV4Codebook &fours,
                                          const CinepakV1Codebook &ones) {
    for (std::uint32_t i = 0; i < count; ++i, run.v4Flags <<= 1) {
        const std::uint64_t column = x + 4 * std::uint64_t{i};
        if (run.v4Flags & 0x8000'0000u) {
            CinepakPaintV4Clipped(target, column, y, run.indices, fours);
            run.indices += 4;
        } else {
            CinepakPaintV1Clipped(target, column, y, *run.indices, ones);
            run.indices += 1;
        }
    }
    return run;
}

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
    CinepakByteCount payload;

    bool ReadFlagWord(std::uint32_t &word) {
        word = reader.be32();
        if (reader.exhausted()) return false;  // not whole in the frame: the frame stops
        payload.Take(4);
        return true;
    }

    // One coded block at the current position; false when its index bytes
    // are not whole in the frame.
    [[gnu::always_inline]] bool CodedBlock(bool isV4) {
        if (isV4) {
            const std::uint8_t *index = reader.bytes(4);
            if (reader.exhausted()) return false;
            payload.Take(4);
            CinepakPaintV4(picture, position.x, position.y, index, v4);
        } else {
            const std::uint8_t index = reader.u8();
            if (reader.exhausted()) return false;
            payload.Take(1);
            CinepakPaintV1(picture, position.x, position.y, index, v1);
        }
        position.Advance(picture.width);
        return true;
    }

    // Blocks from the position to the strip's end; only while inside it.
    std::uint64_t BlocksLeftInStrip() const {
        const std::uint64_t perRow = picture.width == 0 ? 1 : (std::uint64_t{picture.width} + 3) / 4;
        const std::uint64_t rows = (position.stripBottom - position.y + 3) / 4;
        return rows * perRow - position.x / 4;
    }

    // `count` blocks whose kinds are the top `count` bits of `v4Flags` (1
    // for V4), with their index bytes in `indices`, which holds all of them.
    // The blocks go a row of blocks at a time: the whole blocks of a row
    // step 12 bytes along it, and only a block cut by the right or bottom
    // edge takes the clipped path.  The state lives in locals: the painters
    // store through byte pointers, after which members would have to be
    // read again.
    void PaintBlocks(std::uint32_t v4Flags, std::uint32_t count, const std::uint8_t *indices) {
        const CinepakPicture target = picture;
        BlockRun run{v4Flags, indices};
        const CinepakV4Codebook &fours = v4;
        const CinepakV1Codebook &ones = v1;
        std::uint64_t x = position.x;
        std::uint64_t y = position.y;
        while (count > 0) {
            // A row of blocks has ceil(width / 4) positions, and one when the width is 0.
            const std::uint64_t positionsLeft = target.width > x ? (target.width - x + 3) / 4 : 1;
            const std::uint32_t inRow = positionsLeft < count ? static_cast<std::uint32_t>(positionsLeft) : count;
            const std::uint32_t wholeLeft =
                y + 4 <= target.height ? static_cast<std::uint32_t>((target.width - x) / 4) : 0;
            const std::uint32_t wholeInRow = wholeLeft < inRow ? wholeLeft : inRow;
            if (wholeInRow > 0) run = PaintWholeBlocks(target, x, y, wholeInRow, run, fours, ones);
            if (inRow > wholeInRow) {
                const std::uint64_t firstCut = x + 4 * std::uint64_t{wholeInRow};
                run = PaintCutBlocks(target, firstCut, y, inRow - wholeInRow, run, fours, ones);
            }
            count -= inRow;
            x += 4 * std::uint64_t{inRow};
            if (x >= target.width) {
                x = 0;
                y += 4;
            }
        }
        position.x = x;
        position.y = y;
    }

    void AllCoded() {
        for (;;) {
            std::uint32_t word;
            if (!ReadFlagWord(word)) return;
            // The word's blocks, up to the strip's end, take one index byte
            // for V1 and four for V4.  When all of them are in the frame they
            // are read at once; otherwise block by block up to the one that
            // is cut, where the frame stops.
            const std::uint64_t inStrip = BlocksLeftInStrip();
            const std::uint32_t count = inStrip < 32 ? static_cast<std::uint32_t>(inStrip) : 32;
            const std::uint32_t v4Flags = count == 32 ? word : word & ~(0xFFFF'FFFFu >> count);
            const std::uint32_t bytes = count + 3 * CountSetBits(v4Flags);
            if (reader.has(bytes)) {
                payload.Take(bytes);
                PaintBlocks(v4Flags, count, reader.bytes(bytes));
            } else {
                for (int bit = 31; bit >= 0 && position.InsideStrip(); --bit) {
                    if (!CodedBlock(((word >> bit) & 1) != 0)) return;
                }
            }
            if (!payload.CountsAtLeast(4) || !position.InsideStrip()) return;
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
                        if (!payload.CountsAtLeast(0)) return;
                        if (!ReadFlagWord(word)) return;
                        bitsLeft = 32;
                    }
                    const bool isV4 = ((word >> --bitsLeft) & 1) != 0;
                    if (!CodedBlock(isV4)) return;
                }
            }
            if (!position.InsideStrip() || !payload.CountsAtLeast(1)) return;
        }
    }

    void AllV1() {
        if (!payload.CountsAtLeast(1) || !position.InsideStrip()) return;
        // One index byte a block, as many blocks as the payload counts and
        // the strip holds; those whose bytes are in the frame are painted,
        // and a cut one stops the frame.
        const std::uint64_t inStrip = BlocksLeftInStrip();
        const std::uint64_t wanted = payload.Counted() < inStrip ? payload.Counted() : inStrip;
        // The payload count is below 2^24, so `wanted` fits 32 bits.
        const std::uint32_t count = reader.available(static_cast<std::uint32_t>(wanted));
        const std::uint8_t *indices = reader.bytes(count);
        if (reader.exhausted()) return;
        payload.Take(count);
        PaintBlocks(0, count, indices);
        if (count < wanted) reader.u8();
    }
};

}  // namespace

void CinepakDecodeVectors(std::uint8_t kind, CinepakByteCount payload, ByteReader &reader,
                          const CinepakStripCodebooks &codebooks, const CinepakPicture &picture,
                          CinepakBlockPosition &position) {
    if (!payload.CountsAtLeast(1) || !position.InsideStrip()) return;
    VectorWalk walk{reader, *codebooks.v4, *codebooks.v1, picture, position, payload};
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
