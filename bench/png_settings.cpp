// dovu-png-settings FILE.bgr WIDTH HEIGHT [FRAMES]: the size and time of
// every PNG filter and compression setting the export could use, on raw
// BGR24 pictures (as `dovuplay FILE.avi --raw` writes them).
//
// libpng with zlib: filters None, Sub, Up, Average, Paeth and libpng's
// adaptive choice, levels 1 to 6 (BGR rows passed through png_set_bgr).
// libdeflate: None, and None with Up for a row equal to the row above (what
// the export writes), levels 1 to 8.  Each figure is the best of 3 passes.
#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using Picture = const std::uint8_t *;

void Collect(png_structp png, png_bytep data, png_size_t size) {
    auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void NoFlush(png_structp) {}

std::size_t LibpngSize(Picture bgr, int width, int height, int filters, int level) {
    std::vector<std::uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &file, Collect, NoFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    png_set_bgr(png);
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(bgr) + std::size_t(y) * width * 3;
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file.size();
}

// The image data only; the chunks around it add 57 bytes a file.
std::size_t LibdeflateSize(libdeflate_compressor *compressor, Picture bgr, int width, int height, bool upForRepeats,
                           std::vector<std::uint8_t> &rows, std::vector<std::uint8_t> &out) {
    const std::size_t stride = std::size_t(width) * 3;
    rows.resize((stride + 1) * height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *in = bgr + y * stride;
        std::uint8_t *row = rows.data() + y * (stride + 1);
        if (upForRepeats && y > 0 && std::memcmp(in, in - stride, stride) == 0) {
            row[0] = 2;
            std::memset(row + 1, 0, stride);
            continue;
        }
        row[0] = 0;
        for (std::size_t i = 0; i < stride; i += 3) {
            row[1 + i] = in[i + 2];
            row[2 + i] = in[i + 1];
            row[3 + i] = in[i];
        }
    }
    out.resize(libdeflate_zlib_compress_bound(compressor, rows.size()));
    return libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.data(), out.size()) + 57;
}

void Report(const char *name, int level, int frames, const std::function<std::size_t(int)> &encode) {
    double best = 1e30;
    std::size_t total = 0;
    for (int pass = 0; pass < 3; ++pass) {
        total = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) total += encode(i);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("| %-26s | %d | %8.2f | %11zu |\n", name, level, best * 1000 / frames, total);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: dovu-png-settings FILE.bgr WIDTH HEIGHT [FRAMES]\n");
        return 2;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t pictureSize = std::size_t(width) * height * 3;
    if (!in.is_open() || width <= 0 || height <= 0 || all.size() < pictureSize) {
        std::fprintf(stderr, "dovu-png-settings: %s: no whole %dx%d picture\n", argv[1], width, height);
        return 1;
    }
    int frames = static_cast<int>(all.size() / pictureSize);
    if (argc > 4) frames = std::min(frames, std::max(1, std::atoi(argv[4])));
    std::printf("%s: %d pictures of %dx%d\n\n", argv[1], frames, width, height);
    std::printf("| compressor, filter | level | ms a picture | total bytes |\n|---|---|---|---|\n");
    auto picture = [&](int i) { return all.data() + std::size_t(i) * pictureSize; };
    const struct {
        const char *name;
        int filters;
    } kFilters[] = {{"zlib None", PNG_FILTER_NONE},   {"zlib Sub", PNG_FILTER_SUB},
                    {"zlib Up", PNG_FILTER_UP},       {"zlib Average", PNG_FILTER_AVG},
                    {"zlib Paeth", PNG_FILTER_PAETH}, {"zlib adaptive", PNG_ALL_FILTERS}};
    for (const auto &filter : kFilters) {
        for (int level = 1; level <= 6; ++level) {
            Report(filter.name, level, frames,
                   [&](int i) { return LibpngSize(picture(i), width, height, filter.filters, level); });
        }
    }
    std::vector<std::uint8_t> rows, out;
    for (bool upForRepeats : {false, true}) {
        for (int level = 1; level <= 8; ++level) {
            libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
            Report(upForRepeats ? "libdeflate None, Up repeats" : "libdeflate None", level, frames, [&](int i) {
                return LibdeflateSize(compressor, picture(i), width, height, upForRepeats, rows, out);
            });
            libdeflate_free_compressor(compressor);
        }
    }
    return 0;
}
