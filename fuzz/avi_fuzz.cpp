// SPDX-License-Identifier: BSD-2-Clause
// The AVI reader on hostile files, and everything after it as the player
// takes it (fuzz/movie_fuzz_driver.h).
#include <cstdint>
#include <cstdlib>

#include "fuzz/movie_fuzz_driver.h"
#include "media/avi/avi_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const dovu::host::ByteSpan bytes(data, size);
    // The chunks trusted from idx1 stay inside the file as the walk's do.
    for (dovu::host::AviChunkSearch search :
         {dovu::host::AviChunkSearch::IndexTrusted, dovu::host::AviChunkSearch::WalkMovi}) {
        const dovu::host::AviReadResult other = dovu::host::ReadAvi(bytes, search);
        if (!other.file) continue;
        for (const dovu::host::AviChunk &chunk : other.file->chunks) {
            if (chunk.offset > size || chunk.size > size - chunk.offset) std::abort();
        }
        for (const dovu::host::AviAudioChunk &chunk : other.file->audioChunks) {
            if (chunk.offset > size || chunk.size > size - chunk.offset) std::abort();
        }
    }
    const dovu::host::AviReadResult read = dovu::host::ReadAvi(bytes);
    if (!read.file) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    if (read.file->video.paletteEntries > 256) std::abort();
    dovu::fuzz::RunMovie(data, size, dovu::host::MovieFromLittleEndian(*read.file, bytes));
    return 0;
}
