// The per-instance colour tables, the clamp table and the conversion of a
// codebook entry into finished pixels.
#pragma once

#include <cstdint>

#include "cvid/cinepak_instance.h"

namespace dovu {

// Obtains and fills blueFromU, redFromV, greenFromU and greenFromV.
// 0 done, 1 when a block could not be obtained (blocks already obtained
// stay in the instance for CinepakReleaseMemory).
int CinepakBuildTables(CinepakInstance &instance);

// Obtains and fills clampBlock.  0 done, 1 when the block could not be obtained.
int CinepakBuildClamp(CinepakInstance &instance);

// Gives back the colour tables, the clamp block and every store, and clears
// their pointers.
void CinepakReleaseMemory(CinepakInstance &instance);

// Converts the six stream bytes Y0 Y1 Y2 Y3 U V of an entry and writes its
// pixels into `store` as entry number `entry`.  Numbers of 256 and up come
// only from oversized codebook chunks: they write the cells entry + 256 * k
// that lie below 1024, which are later samples of lower entries.
void CinepakStoreEntry(const CinepakInstance &instance, CinepakV4Codebook &store, std::uint32_t entry,
                       const std::uint8_t *bytes);
void CinepakStoreEntry(const CinepakInstance &instance, CinepakV1Codebook &store, std::uint32_t entry,
                       const std::uint8_t *bytes);

}  // namespace dovu
