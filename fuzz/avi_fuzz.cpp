// SPDX-License-Identifier: BSD-2-Clause
// The AVI reader on hostile files, and everything after it as the player
// takes it (fuzz/movie_fuzz_driver.h).
#include <cstdint>
#include <cstdlib>

#include "fuzz/movie_fuzz_driver.h"
#include "media/avi/avi_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const dovu::host::ByteSpan bytes(data, size);
    const dovu::host::AviReadResult read = dovu::host::ReadAvi(bytes);
    if (!read.file) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    if (read.file->video.paletteEntries > 256) std::abort();
    dovu::fuzz::RunMovie(data, size, dovu::host::MovieFromLittleEndian(*read.file, bytes));
    return 0;
}
