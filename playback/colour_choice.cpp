// SPDX-License-Identifier: BSD-2-Clause
#include "playback/colour_choice.h"

#include <cstring>

#include "platform/byte_reader.h"

namespace dovu::host {

namespace {

// Asks a codec module for its name, compares that name with one constant, and combines the result
// with the user's choice into an open flag. Apart from that, it walks the strip and chunk headers
// of a Cinepak frame in search of grey codebooks, and words the messages about both.
constexpr char kCinepakCodecName[] = "dovuCODEC/2 (cvid)";

// A Cinepak frame: a 10-byte header with the strip count at 8; strips of a
// 12-byte header and chunks, each header a one-byte identifier and a
// 24-bit size that counts the header.
constexpr std::uint32_t kFrameHeaderBytes = 10;
constexpr std::uint32_t kStripHeaderBytes = 12;
constexpr std::uint32_t kChunkHeaderBytes = 4;
constexpr std::uint8_t kFirstGreyCodebook = 0x24;
constexpr std::uint8_t kLastGreyCodebook = 0x27;

}  // namespace

std::string QueryCodecName(CodecProcedure procedure) {
    std::uint32_t length = 0;
    if (procedure(nullptr, CODEC_QUERYNAMELENGTH, reinterpret_cast<std::uintptr_t>(&length), 0) != 0) return "";
    char name[256] = {};
    // The length must fit the buffer before the module is asked to fill it.
    if (length == 0 || length > sizeof name) return "";
    std::uint32_t written = 0;
    if (procedure(nullptr, CODEC_QUERYNAME, reinterpret_cast<std::uintptr_t>(name),
                  reinterpret_cast<std::uintptr_t>(&written)) != 0) {
        return "";
    }
    // Stops at the first zero byte, or at the buffer's end if the module wrote no terminator.
    return std::string(name, strnlen(name, sizeof name));
}

bool ReadsStreamColour(const std::string &codecName) { return codecName == kCinepakCodecName; }

std::uint32_t ColourOpenFlags(const std::string &codecName, bool systemColour) {
    return ReadsStreamColour(codecName) && !systemColour ? CODEC_OPEN_STREAM_COLOUR : 0u;
}

bool CinepakFrameHasGreyCodebooks(const std::uint8_t *frame, std::uint32_t size) {
    ByteReader reader(frame, size);
    reader.seek(8);
    const std::uint32_t strips = reader.be16();
    // Positions are 64-bit, so adding up 24-bit sizes from the frame cannot wrap.
    std::uint64_t stripAt = kFrameHeaderBytes;
    for (std::uint32_t i = 0; i < strips && !reader.exhausted(); ++i) {
        reader.seek(stripAt + 1);
        const std::uint32_t stripSize = reader.be24();
        if (stripSize < kStripHeaderBytes) return false;
        const std::uint64_t stripEnd = stripAt + stripSize;
        for (std::uint64_t chunkAt = stripAt + kStripHeaderBytes; chunkAt + kChunkHeaderBytes <= stripEnd;) {
            reader.seek(chunkAt);
            const std::uint8_t id = reader.u8();
            const std::uint32_t chunkSize = reader.be24();
            // A chunk size of 0 would keep chunkAt in place forever; any size below 4 cannot even
            // cover its header.
            if (reader.exhausted() || chunkSize < kChunkHeaderBytes) return false;
            if (id >= kFirstGreyCodebook && id <= kLastGreyCodebook) return true;
            chunkAt += chunkSize;
        }
        // Steps by the strip's declared size, wherever its chunks ended: a strip at 10 of size 40
        // has chunks from 22 and puts the next strip at 50.
        stripAt = stripEnd;
    }
    return false;
}

std::string GreyPassedOverText() {
    return "the stream holds grey codebooks, which the system's conversion (--system-colour) passes over, as the "
           "platform's decoder does: what they paint stays black or keeps older colours";
}

std::string ColourConversionText(bool systemColour) {
    return systemColour ? "system (the platform's: 1.772 U, 1.402 V; as --system-colour asks)"
                        : "stream (as Cinepak encoders code it: 2 U, 2 V; --system-colour for the platform's)";
}

}  // namespace dovu::host
