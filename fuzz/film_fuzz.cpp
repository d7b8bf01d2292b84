// SPDX-License-Identifier: BSD-2-Clause
// The Sega FILM reader on hostile files, and everything after it as the
// player takes it (fuzz/movie_fuzz_driver.h): the frames it rewrites into
// plain Cinepak frames are put together as the player hands them over,
// and each such frame's length field is its own length.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/movie_fuzz_driver.h"
#include "media/film/film_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const dovu::host::ByteSpan bytes(data, size);
    const dovu::host::FilmReadResult read = dovu::host::ReadFilm(bytes);
    if (!read.file) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    if (read.file->entries.size() > dovu::host::kMaxFilmEntries) std::abort();
    const dovu::host::Movie movie = dovu::host::MovieFromFilm(*read.file, bytes);
    dovu::fuzz::RunMovie(data, size, movie);
    std::vector<std::uint8_t> scratch;
    for (const dovu::host::TrackSample &sample : movie.video.samples) {
        if (sample.headSize == 0) continue;
        std::uint32_t length = 0;
        const std::uint8_t *frame = dovu::host::SampleBytes(bytes, sample, scratch, length);
        const std::uint32_t field = std::uint32_t{frame[1]} << 16 | std::uint32_t{frame[2]} << 8 | frame[3];
        if (field != length || length != sample.size - sample.replaced + sample.headSize) std::abort();
    }
    return 0;
}
