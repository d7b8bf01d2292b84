#include "media/movie.h"

#include <numeric>

#include "platform/four_character_code.h"

namespace dovu::host {

Rate ReducedRate(std::uint64_t numerator, std::uint64_t denominator) {
    if (numerator == 0 || denominator == 0) return {};
    const std::uint64_t common = std::gcd(numerator, denominator);
    return {numerator / common, denominator / common};
}

std::string CompressionText(std::uint32_t compression) {
    // The small numbers are the bitmap formats' own constants, anything else
    // is a four-character code.  The text names the compression whole, so a
    // sentence puts it where a noun goes and adds no "compression" of its own.
    switch (compression) {
    case 0: return "uncompressed (0)";
    case 1: return "RLE8 (1)";
    case 2: return "RLE4 (2)";
    case 3: return "bitfields (3)";
    default: break;
    }
    if (compression < 256) return "compression " + std::to_string(compression);
    return FourCharacterCode::FromLittleEndian(compression).Quoted();
}

}  // namespace dovu::host
