// Colour codebook chunks: full and selective, into a strip's V4 or V1 store.
#pragma once

#include <cstdint>

#include "cvid/cinepak_byte_count.h"
#include "cvid/cinepak_instance.h"
#include "frame/byte_reader.h"

namespace dovu {

// Codebook chunk identifiers (one byte in the chunk header).  0x24 to 0x27
// are the grey variants of these four, passed over.
constexpr std::uint8_t kCinepakV4Full = 0x20;
constexpr std::uint8_t kCinepakV4Selective = 0x21;
constexpr std::uint8_t kCinepakV1Full = 0x22;
constexpr std::uint8_t kCinepakV1Selective = 0x23;

// Entries of (payload / 6) consecutive numbers from 0, every one of them
// read: numbers from 256 up land in later samples of lower entries
// (CinepakPlaceEntry), numbers from 1024 up write nothing, and an entry
// that does not lie whole in the frame stops the frame.
template <class Codebook>
void CinepakLoadFullCodebook(const CinepakInstance &instance, Codebook &store, CinepakByteCount payload,
                             ByteReader &reader);

// Groups of a 32-bit flag word and the entries its set bits announce, most
// significant bit first; a group follows while the payload counts bytes.
template <class Codebook>
void CinepakLoadSelectiveCodebook(const CinepakInstance &instance, Codebook &store, CinepakByteCount payload,
                                  ByteReader &reader);

}  // namespace dovu
