// SPDX-License-Identifier: BSD-2-Clause
// Codebook chunks: full and selective, colour and grey, into a strip's V4
// or V1 store.
#pragma once

#include <cstdint>

#include "cvid/cinepak_byte_count.h"
#include "cvid/cinepak_instance.h"
#include "frame/byte_reader.h"

namespace dovu {

// Codebook chunk identifiers (one byte in the chunk header).  Colour
// entries are 6 bytes (Y0 Y1 Y2 Y3 U V); the grey chunks 0x24 to 0x27 are
// the same four with 4-byte entries (Y0 to Y3, no chroma).
constexpr std::uint8_t kCinepakV4Full = 0x20;
constexpr std::uint8_t kCinepakV4Selective = 0x21;
constexpr std::uint8_t kCinepakV1Full = 0x22;
constexpr std::uint8_t kCinepakV1Selective = 0x23;
constexpr std::uint8_t kCinepakV4GreyFull = 0x24;
constexpr std::uint8_t kCinepakV4GreySelective = 0x25;
constexpr std::uint8_t kCinepakV1GreyFull = 0x26;
constexpr std::uint8_t kCinepakV1GreySelective = 0x27;

// `Converter` is CinepakEntryConverter (colour entries) or
// CinepakGreyEntryConverter (grey ones): it gives the entry size and the
// pixels of an entry.

// Entries of (payload / entry size) consecutive numbers from 0, every one
// of them read: numbers from 256 up land in later samples of lower entries
// (CinepakPlaceEntry), numbers from 1024 up write nothing, and an entry
// that does not lie whole in the frame stops the frame.
template <class Converter, class Codebook>
void CinepakLoadFullCodebook(const Converter &converter, Codebook &store, CinepakByteCount payload, ByteReader &reader);

// Groups of a 32-bit flag word and the entries its set bits announce, most
// significant bit first; a group follows while the payload counts bytes.
template <class Converter, class Codebook>
void CinepakLoadSelectiveCodebook(const Converter &converter, Codebook &store, CinepakByteCount payload,
                                  ByteReader &reader);

}  // namespace dovu
