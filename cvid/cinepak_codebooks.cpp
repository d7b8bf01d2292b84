// SPDX-License-Identifier: BSD-2-Clause
#include "cvid/cinepak_codebooks.h"

#include <algorithm>

#include "cvid/cinepak_tables.h"

namespace dovu {

template <class Converter, class Codebook>
void CinepakLoadFullCodebook(const Converter &converter, Codebook &store, CinepakByteCount payload,
                             ByteReader &reader) {
    constexpr std::uint32_t kEntryBytes = Converter::kEntryBytes;
    if (!payload.CountsAtLeast(1)) return;
    // The payload count is below 2^24, so the entries and their bytes fit 32 bits.
    const std::uint32_t count = static_cast<std::uint32_t>(payload.Counted() / kEntryBytes);
    // Every entry of the chunk is read, also those numbered 1024 and up,
    // which have no cell to write: an entry that does not lie whole in the
    // frame stops it wherever it lies.  The move to the chunk's end cannot
    // stop it instead, as it reads nothing.  The entries that lie whole in
    // the frame are read as one span.
    const std::uint32_t inFrame = reader.available(count * kEntryBytes) / kEntryBytes;
    const std::uint8_t *bytes = reader.bytes(inFrame * kEntryBytes);
    if (reader.exhausted()) return;
    std::uint32_t pixels[4];
    const std::uint32_t ordinary = std::min(inFrame, kCinepakCodebookEntries);
    const std::uint32_t stored = std::min(inFrame, kCinepakCodebookCells);
    for (std::uint32_t e = 0; e < ordinary; ++e, bytes += kEntryBytes) {
        converter.Convert(bytes, pixels);
        store.WriteEntry(e, pixels);
    }
    for (std::uint32_t e = ordinary; e < stored; ++e, bytes += kEntryBytes) {
        converter.Convert(bytes, pixels);
        CinepakPlaceEntry(store, e, pixels);
    }
    if (inFrame < count) reader.bytes(kEntryBytes);  // the cut entry: the frame stops
}

template <class Converter, class Codebook>
void CinepakLoadSelectiveCodebook(const Converter &converter, Codebook &store, CinepakByteCount payload,
                                  ByteReader &reader) {
    constexpr std::uint32_t kEntryBytes = Converter::kEntryBytes;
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

template void CinepakLoadFullCodebook(const CinepakEntryConverter &, CinepakV4Codebook &, CinepakByteCount,
                                      ByteReader &);
template void CinepakLoadFullCodebook(const CinepakEntryConverter &, CinepakV1Codebook &, CinepakByteCount,
                                      ByteReader &);
template void CinepakLoadSelectiveCodebook(const CinepakEntryConverter &, CinepakV4Codebook &, CinepakByteCount,
                                           ByteReader &);
template void CinepakLoadSelectiveCodebook(const CinepakEntryConverter &, CinepakV1Codebook &, CinepakByteCount,
                                           ByteReader &);
template void CinepakLoadFullCodebook(const CinepakGreyEntryConverter &, CinepakV4Codebook &, CinepakByteCount,
                                      ByteReader &);
template void CinepakLoadFullCodebook(const CinepakGreyEntryConverter &, CinepakV1Codebook &, CinepakByteCount,
                                      ByteReader &);
template void CinepakLoadSelectiveCodebook(const CinepakGreyEntryConverter &, CinepakV4Codebook &, CinepakByteCount,
                                           ByteReader &);
template void CinepakLoadSelectiveCodebook(const CinepakGreyEntryConverter &, CinepakV1Codebook &, CinepakByteCount,
                                           ByteReader &);

}  // namespace dovu
