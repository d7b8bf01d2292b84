// The QuickTime reader on hostile movies, and everything after it as the
// player takes it (fuzz/movie_fuzz_driver.h).
#include <cstdint>
#include <cstdlib>

#include "fuzz/movie_fuzz_driver.h"
#include "media/quicktime/quicktime_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const dovu::host::ByteSpan bytes(data, size);
    const dovu::host::QuickTimeReadResult read = dovu::host::ReadQuickTime(bytes);
    if (!read.movie) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    const dovu::host::QuickTimeMovie &movie = *read.movie;
    if (movie.video.samples.size() > dovu::host::kMaxQuickTimeSamples ||
        movie.video.description.colourTableEntries > 256 ||
        movie.inflatedHeaderSize > dovu::host::kMaxQuickTimeHeaderBytes) {
        std::abort();
    }
    const dovu::host::Movie model = dovu::host::MovieFromQuickTime(movie);
    if (model.video.format.uncompressed && model.video.format.rows.stride > model.video.format.width + 1) std::abort();
    dovu::fuzz::RunMovie(data, size, model);
    return 0;
}
