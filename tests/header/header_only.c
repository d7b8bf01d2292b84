/* SPDX-License-Identifier: BSD-2-Clause */
/* The public header compiles on its own, as C (and as C++, see header_only.cpp). */
#include "dovu/codec.h"

#if !defined(DOVU_VERSION_MAJOR) || !defined(DOVU_VERSION_MINOR) || !defined(DOVU_VERSION_PATCH) || \
    DOVU_VERSION_MAJOR * 10000 + DOVU_VERSION_MINOR * 100 + DOVU_VERSION_PATCH < 0
#error "dovu/codec.h states no version a preprocessor can compare"
#endif

int main(void) {
    DecompressRecord record = {0};
    CodecProcedure procedure = 0;
    (void)procedure;
    return (int)record.flags + (sizeof(PaletteEntry) == 4 ? 0 : 1);
}
