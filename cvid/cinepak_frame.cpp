// SPDX-License-Identifier: BSD-2-Clause
#include "cvid/cinepak_frame.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "cvid/cinepak_codebooks.h"
#include "cvid/cinepak_tables.h"
#include "cvid/cinepak_vectors.h"
#include "frame/byte_reader.h"
#include "platform/page_allocator.h"

namespace dovu {
namespace {

constexpr std::uint32_t kFrameHeaderBytes = 10;
constexpr std::uint32_t kStripHeaderBytes = 12;
constexpr std::uint32_t kChunkHeaderBytes = 4;
constexpr std::uint8_t kFlagKeepOwnCodebooks = 0x01;

// The 24-bit frame length L at bytes 1..3 when it admits the frame, else 0.
// L matches sourceLength, or is odd and one less (a padded frame).
std::uint32_t AdmittedLength(const DecompressRecord &record) {
    ByteReader header(record.source, record.sourceLength);
    header.skip(1);
    const std::uint32_t length = header.be24();
    if (header.exhausted()) return 0;
    const bool matches = length == record.sourceLength || ((length & 1) != 0 && length + 1 == record.sourceLength);
    return matches ? length : 0;
}

template <class Codebook>
bool ObtainStore(Codebook *&store) {
    if (store == nullptr) store = static_cast<Codebook *>(platform::PageAllocate(sizeof(Codebook)));
    return store != nullptr;
}

// Both stores of every strip index below `strips`, obtained where missing,
// V4 before V1.  Stores obtained before a failure stay for later frames.
bool ObtainStores(CinepakInstance &instance, std::uint32_t strips) {
    for (std::uint32_t j = 0; j < strips; ++j) {
        if (!ObtainStore(instance.v4Stores[j]) || !ObtainStore(instance.v1Stores[j])) return false;
    }
    return true;
}

struct ChunkHeader {
    std::uint8_t id;
    std::uint32_t size;
};

// One byte of identifier, then a 24-bit size that counts the 4 header bytes.
// Strip headers begin the same way.
ChunkHeader ReadChunkHeader(ByteReader &reader) {
    ChunkHeader header;
    header.id = reader.u8();
    header.size = reader.be24();
    return header;
}

void DecodeChunk(const CinepakInstance &instance, std::uint32_t strip, const ChunkHeader &chunk, ByteReader &reader,
                 const CinepakPicture &picture, CinepakBlockPosition &position) {
    const CinepakByteCount payload(std::int64_t{chunk.size} - kChunkHeaderBytes);
    CinepakV4Codebook &v4 = *instance.v4Stores[strip];
    CinepakV1Codebook &v1 = *instance.v1Stores[strip];
    const CinepakEntryConverter colour(instance);
    const CinepakGreyEntryConverter grey;
    // The system's decoder passes the grey chunks over; in the stream's
    // colours they load into the same stores as the colour chunks.
    const bool loadsGrey = instance.loadsGreyCodebooks != 0;
    switch (chunk.id) {
        case kCinepakV4Full: CinepakLoadFullCodebook(colour, v4, payload, reader); break;
        case kCinepakV1Full: CinepakLoadFullCodebook(colour, v1, payload, reader); break;
        case kCinepakV4Selective: CinepakLoadSelectiveCodebook(colour, v4, payload, reader); break;
        case kCinepakV1Selective: CinepakLoadSelectiveCodebook(colour, v1, payload, reader); break;
        case kCinepakV4GreyFull:
            if (loadsGrey) CinepakLoadFullCodebook(grey, v4, payload, reader);
            break;
        case kCinepakV1GreyFull:
            if (loadsGrey) CinepakLoadFullCodebook(grey, v1, payload, reader);
            break;
        case kCinepakV4GreySelective:
            if (loadsGrey) CinepakLoadSelectiveCodebook(grey, v4, payload, reader);
            break;
        case kCinepakV1GreySelective:
            if (loadsGrey) CinepakLoadSelectiveCodebook(grey, v1, payload, reader);
            break;
        case kCinepakVectorsAllCoded:
        case kCinepakVectorsSkippable:
        case kCinepakVectorsAllV1:
            CinepakDecodeVectors(chunk.id, payload, reader, CinepakStripCodebooks{&v4, &v1}, picture, position);
            break;
        default: break;  // unknown chunks change nothing
    }
}

}  // namespace

void CinepakDecodeFrame(CinepakInstance &instance, const DecompressRecord &record) {
    const std::uint32_t length = AdmittedLength(record);
    if (length == 0) return;
    ByteReader reader(record.source, length);
    const std::uint8_t frameFlags = reader.u8();
    reader.seek(8);
    const std::uint32_t strips = reader.be16();
    if (reader.exhausted() || strips > kCinepakMaxStrips) return;
    if (!ObtainStores(instance, strips)) return;

    const CinepakPicture picture{record.destination, instance.width, instance.height};
    CinepakBlockPosition position;
    reader.seek(kFrameHeaderBytes);
    for (std::uint32_t i = 0; i < strips; ++i) {
        if (i > 0 && (frameFlags & kFlagKeepOwnCodebooks) == 0) {
            // The strip starts from the codebooks as the strip above left them.
            std::memcpy(instance.v4Stores[i], instance.v4Stores[i - 1], sizeof(CinepakV4Codebook));
            std::memcpy(instance.v1Stores[i], instance.v1Stores[i - 1], sizeof(CinepakV1Codebook));
        }
        // Strip header: identifier, 24-bit size, top, left, height, right.
        // Strips stack by their heights; the coordinates are not consulted.
        const ChunkHeader strip = ReadChunkHeader(reader);
        reader.skip(4);
        const std::uint32_t stripHeight = reader.be16();
        reader.skip(2);
        if (reader.exhausted()) return;
        position.stripBottom += stripHeight;
        position.x = 0;

        CinepakByteCount stripBytes(std::int64_t{strip.size} - kStripHeaderBytes);
        while (stripBytes.CountsAtLeast(1)) {
            const std::uint32_t chunkStart = reader.position();
            const ChunkHeader chunk = ReadChunkHeader(reader);
            if (reader.exhausted()) return;
            // A size below the header's own 4 bytes would not move the cursor on.
            if (chunk.size < kChunkHeaderBytes) return;
            stripBytes.Take(chunk.size);
            DecodeChunk(instance, i, chunk, reader, picture, position);
            if (reader.exhausted()) return;
            // Moving to the chunk's end reads nothing, so an end past the
            // frame's length does not stop the frame: the cursor waits at
            // that length, the next strip still takes its copy of this
            // strip's codebooks, and the next header read stops the frame.
            reader.seek(std::min<std::uint64_t>(std::uint64_t{chunkStart} + chunk.size, reader.size()));
        }
    }
}

}  // namespace dovu
