// SPDX-License-Identifier: BSD-2-Clause
#include "module_rows.h"

namespace dovu::test {

// Supplies the table by which the frame tests drive the codec modules. DOVURGB's row is always
// compiled in, while the other rows depend on the DOVU_HAVE_ macro of their module. A module may
// have several rows, one for each bit count to be tried: DOVUCRAM has a 16-bit row without a
// palette and an 8-bit row with one.
const std::vector<ModuleRow> &ModuleRows() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid, even for a caller that runs while other static objects are still being set up.
    static const std::vector<ModuleRow> rows = {
        {.module = "DOVURGB",
         .entry = "dovuRGBEntry",
         .codecName = "dovuCODEC/2 (rgb)",
         .acceptedBitCount = 8,
         .acceptedNeedsPalette = true,
         .refusedBitCounts = {0, 4, 16, 24},
         .compressionRefused = false,
         .compressAnswersSize = false},
#ifdef DOVU_HAVE_DOVUCVID
        {.module = "DOVUCVID",
         .entry = "dovuCVIDEntry",
         .codecName = "dovuCODEC/2 (cvid)",
         .acceptedBitCount = 24,
         .acceptedNeedsPalette = false,
         .refusedBitCounts = {8, 16, 32},
         .compressionRefused = false,
         .compressAnswersSize = false},
#endif
#ifdef DOVU_HAVE_DOVUCRAM
        {.module = "DOVUCRAM",
         .entry = "dovuCRAMEntry",
         .codecName = "dovuCODEC/2 (cram)",
         .acceptedBitCount = 16,
         .acceptedNeedsPalette = false,
         .refusedBitCounts = {0, 15, 24},
         .compressionRefused = false,
         .compressAnswersSize = false},
        {.module = "DOVUCRAM",
         .entry = "dovuCRAMEntry",
         .codecName = "dovuCODEC/2 (cram)",
         .acceptedBitCount = 8,
         .acceptedNeedsPalette = true,
         .refusedBitCounts = {4, 32},
         .compressionRefused = false,
         .compressAnswersSize = false},
#endif
#ifdef DOVU_HAVE_DOVURLE
        {.module = "DOVURLE",
         .entry = "dovuRLEEntry",
         .codecName = "dovuCODEC/2 (rle)",
         .acceptedBitCount = 8,
         .acceptedNeedsPalette = true,
         .refusedBitCounts = {4, 24},
         .compressionRefused = true,
         .compressAnswersSize = true},
#endif
    };
    return rows;
}

}  // namespace dovu::test
