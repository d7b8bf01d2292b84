#include "cvid/cinepak_codebooks.h"

#include <algorithm>

#include "cvid/cinepak_tables.h"

namespace dovu {
namespace {

constexpr std::uint32_t kEntryBytes = 6;  // Y0 Y1 Y2 Y3 U V

}  // namespace

template <class Codebook>
void CinepakLoadFullCodebook(const CinepakInstance &instance, Codebook &store, CinepakByteCount payload,
                             ByteReader &reader) {
    if (!payload.CountsAtLeast(1)) return;
    const std::uint64_t count = payload.Counted() / kEntryBytes;
    // Entry numbers of 1024 and up write nothing; reading them would only
    // decide whether the frame stops, and so does the move to the chunk's end.
    const std::uint32_t stored =
        count < kCinepakCodebookCells ? static_cast<std::uint32_t>(count) : kCinepakCodebookCells;
    // The entries that lie whole in the frame are read as one span; a cut
    // one stops the frame.
    const std::uint32_t inFrame = reader.available(stored * kEntryBytes) / kEntryBytes;
    const std::uint8_t *bytes = reader.bytes(inFrame * kEntryBytes);
    if (reader.exhausted()) return;
    const CinepakEntryConverter converter(instance);
    std::uint32_t pixels[4];
    const std::uint32_t ordinary = std::min(inFrame, kCinepakCodebookEntries);
    for (std::uint32_t e = 0; e < ordinary; ++e, bytes += kEntryBytes) {
        converter.Convert(bytes, pixels);
        store.WriteEntry(e, pixels);
    }
    for (std::uint32_t e = ordinary; e < inFrame; ++e, bytes += kEntryBytes) {
        converter.Convert(bytes, pixels);
        CinepakPlaceEntry(store, e, pixels);
    }
    if (inFrame < stored) reader.bytes(kEntryBytes);
}

template <class Codebook>
void CinepakLoadSelectiveCodebook(const CinepakInstance &instance, Codebook &store, CinepakByteCount payload,
                                  ByteReader &reader) {
    const CinepakEntryConverter converter(instance);
    std::uint32_t pixels[4];
    std::uint64_t entry = 0;
    while (payload.CountsAtLeast(1)) {
        const std::uint32_t word = reader.be32();
        if (reader.exhausted()) return;
        payload.Take(4);
        for (int bit = 31; bit >= 0; --bit, ++entry) {
            if (((word >> bit) & 1) == 0) continue;
            const std::uint8_t *bytes = reader.bytes(kEntryBytes);
            if (reader.exhausted()) return;
            payload.Take(kEntryBytes);
            if (entry >= kCinepakCodebookCells) continue;
            converter.Convert(bytes, pixels);
            CinepakPlaceEntry(store, static_cast<std::uint32_t>(entry), pixels);
        }
    }
}

template void CinepakLoadFullCodebook(const CinepakInstance &, CinepakV4Codebook &, CinepakByteCount, ByteReader &);
template void CinepakLoadFullCodebook(const CinepakInstance &, CinepakV1Codebook &, CinepakByteCount, ByteReader &);
template void CinepakLoadSelectiveCodebook(const CinepakInstance &, CinepakV4Codebook &, CinepakByteCount, ByteReader &);
template void CinepakLoadSelectiveCodebook(const CinepakInstance &, CinepakV1Codebook &, CinepakByteCount, ByteReader &);

}  // namespace dovu
