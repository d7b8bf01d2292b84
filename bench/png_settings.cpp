// SPDX-License-Identifier: BSD-2-Clause
// dovu-png-settings FILE.bgr WIDTH HEIGHT [FRAMES]: the size and time of
// every PNG filter and compression setting the export could use, on raw
// BGR24 pictures (as `dovuplay FILE.avi --raw` writes them).
//
// libpng with zlib: filters None, Sub, Up, Average, Paeth and libpng's
// adaptive choice, levels 1 to 6 (BGR rows passed through png_set_bgr).
// libdeflate: None; None with Up for a row equal to the row above; Sub, Up
// and Paeth; levels 1 to 12.  Then the export's own encoder (PngEncoder:
// None with Up repeats, RowDeflater up to 256 KiB, libdeflate level 4
// above).  When every picture has at most 256 colours, the same for palette
// PNGs of filter None (what ffmpeg writes for 8-bit streams): zlib levels 1
// to 9, libdeflate 1 to 12 without and with Up for repeated rows, and the
// export's encoder.  Each figure is the best of 3 passes, in processor time of this
// thread (the machines are shared), and the bytes are those of whole files.
#include <libdeflate.h>
#include <png.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "output/palette_lookup.h"
#include "output/png_writer.h"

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

// The row filters tried with libdeflate.
enum class RowFilter { None, NoneUpForRepeats, Sub, Up, Paeth };

std::uint8_t PaethPredictor(int left, int above, int aboveLeft) {
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft) return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(toAbove <= toAboveLeft ? above : aboveLeft);
}

// The rows in PNG's order (red first), each behind its filter byte.
void FilterRows(Picture bgr, int width, int height, RowFilter filter, std::vector<std::uint8_t> &rgb,
                std::vector<std::uint8_t> &rows) {
    const std::size_t stride = std::size_t(width) * 3;
    rgb.resize(stride * height);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = bgr[i + 2];
        rgb[i + 1] = bgr[i + 1];
        rgb[i + 2] = bgr[i];
    }
    rows.resize((stride + 1) * height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *in = rgb.data() + y * stride;
        const std::uint8_t *above = y > 0 ? in - stride : nullptr;
        std::uint8_t *row = rows.data() + y * (stride + 1);
        const bool repeat = above != nullptr && std::memcmp(in, above, stride) == 0;
        switch (filter) {
            case RowFilter::None: row[0] = 0; break;
            case RowFilter::NoneUpForRepeats: row[0] = repeat ? 2 : 0; break;
            case RowFilter::Sub: row[0] = 1; break;
            case RowFilter::Up: row[0] = 2; break;
            case RowFilter::Paeth: row[0] = 4; break;
        }
        for (std::size_t i = 0; i < stride; ++i) {
            const int left = i >= 3 ? in[i - 3] : 0;
            const int up = above != nullptr ? above[i] : 0;
            const int upLeft = above != nullptr && i >= 3 ? above[i - 3] : 0;
            const int predicted = row[0] == 0   ? 0
                                  : row[0] == 1 ? left
                                  : row[0] == 2 ? up
                                                : PaethPredictor(left, up, upLeft);
            row[1 + i] = static_cast<std::uint8_t>(in[i] - predicted);
        }
    }
}

// The picture's colours as palette indices, in the order they first
// appear (an order of its own is all deflate sees of a palette: a Huffman
// code does not care which byte stands for which colour), and those colours
// as a palette; false for a picture of more than 256 colours.
bool IndexPicture(Picture bgr, int width, int height, std::vector<std::uint8_t> &indices,
                  std::array<PaletteEntry, 256> &palette, int &colours) {
    const std::size_t pixels = std::size_t(width) * height;
    indices.resize(pixels);
    palette.fill(PaletteEntry{});
    colours = 0;
    std::vector<std::int16_t> seen(std::size_t{1} << 24, -1);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t colour =
            bgr[3 * i] | std::uint32_t{bgr[3 * i + 1]} << 8 | std::uint32_t{bgr[3 * i + 2]} << 16;
        if (seen[colour] < 0) {
            if (colours == 256) return false;
            palette[colours] = PaletteEntry{bgr[3 * i], bgr[3 * i + 1], bgr[3 * i + 2], 0};
            seen[colour] = static_cast<std::int16_t>(colours++);
        }
        indices[i] = static_cast<std::uint8_t>(seen[colour]);
    }
    return true;
}

std::size_t LibpngIndexedSize(const std::vector<std::uint8_t> &indices, const std::array<PaletteEntry, 256> &palette,
                              int colours, int width, int height, int level) {
    std::vector<std::uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &file, Collect, NoFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 256> entries{};
    for (int i = 0; i < colours; ++i) entries[i] = {palette[i].red, palette[i].green, palette[i].blue};
    png_set_PLTE(png, info, entries.data(), colours);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(indices.data()) + std::size_t(y) * width;
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file.size();
}

// Index rows behind filter None, or Up for a row equal to the row above.
void FilterIndexRows(const std::vector<std::uint8_t> &indices, int width, int height, bool upForRepeats,
                     std::vector<std::uint8_t> &rows) {
    const std::size_t stride = std::size_t(width);
    rows.resize((stride + 1) * height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *in = indices.data() + y * stride;
        std::uint8_t *row = rows.data() + y * (stride + 1);
        const bool repeat = upForRepeats && y > 0 && std::memcmp(in, in - stride, stride) == 0;
        row[0] = repeat ? 2 : 0;
        if (repeat) {
            std::memset(row + 1, 0, stride);
        } else {
            std::memcpy(row + 1, in, stride);
        }
    }
}

// The image data and the 57 bytes of chunks around it.
std::size_t LibdeflateSize(libdeflate_compressor *compressor, const std::vector<std::uint8_t> &rows,
                           std::vector<std::uint8_t> &out) {
    out.resize(libdeflate_zlib_compress_bound(compressor, rows.size()));
    return libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.data(), out.size()) + 57;
}

// A stream's writer that counts the bytes and keeps none.
ssize_t CountBytes(void *count, const char *, std::size_t size) {
    *static_cast<std::size_t *>(count) += size;
    return static_cast<ssize_t>(size);
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void Report(const char *name, const char *level, int frames, const std::function<std::size_t(int)> &encode) {
    double best = 1e30;
    std::size_t total = 0;
    for (int pass = 0; pass < 3; ++pass) {
        total = 0;
        const double start = ThreadSeconds();
        for (int i = 0; i < frames; ++i) total += encode(i);
        best = std::min(best, ThreadSeconds() - start);
    }
    std::printf("| %-27s | %5s | %8.3f | %11zu | %8.1f |\n", name, level, best * 1000 / frames, total,
                double(total) / frames);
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
    std::printf("| compressor, filter | level | ms a picture | total bytes | bytes a file |\n|---|---|---|---|---|\n");
    auto picture = [&](int i) { return all.data() + std::size_t(i) * pictureSize; };
    const struct {
        const char *name;
        int filters;
    } kFilters[] = {{"zlib None", PNG_FILTER_NONE},   {"zlib Sub", PNG_FILTER_SUB},
                    {"zlib Up", PNG_FILTER_UP},       {"zlib Average", PNG_FILTER_AVG},
                    {"zlib Paeth", PNG_FILTER_PAETH}, {"zlib adaptive", PNG_ALL_FILTERS}};
    for (const auto &filter : kFilters) {
        for (int level = 1; level <= 6; ++level) {
            Report(filter.name, std::to_string(level).c_str(), frames,
                   [&](int i) { return LibpngSize(picture(i), width, height, filter.filters, level); });
        }
    }
    const struct {
        const char *name;
        RowFilter filter;
    } kRowFilters[] = {{"libdeflate None", RowFilter::None},
                       {"libdeflate None, Up repeats", RowFilter::NoneUpForRepeats},
                       {"libdeflate Sub", RowFilter::Sub},
                       {"libdeflate Up", RowFilter::Up},
                       {"libdeflate Paeth", RowFilter::Paeth}};
    std::vector<std::uint8_t> rgb, rows, out;
    for (const auto &filter : kRowFilters) {
        for (int level = 1; level <= 12; ++level) {
            libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
            Report(filter.name, std::to_string(level).c_str(), frames, [&](int i) {
                FilterRows(picture(i), width, height, filter.filter, rgb, rows);
                return LibdeflateSize(compressor, rows, out);
            });
            libdeflate_free_compressor(compressor);
        }
    }
    // The export's encoder, its files written to a stream that only counts them.
    dovu::host::PngEncoder encoder;
    std::size_t written = 0;
    std::FILE *counter = fopencookie(&written, "w", {nullptr, CountBytes, nullptr, nullptr});
    bool encoded = counter != nullptr;
    Report("export (PngEncoder)", "-", frames, [&](int i) {
        std::string error;
        const std::size_t before = written;
        encoded = encoded && encoder.Encode(width, height, picture(i), error) && encoder.Write(counter, error);
        return written - before;
    });
    // Palette PNGs, when every picture has at most 256 colours: the indices
    // made once beforehand, outside the time, but for the export's encoder,
    // which maps the colours itself (its lookup made once a picture, as for
    // a palette change before every frame).
    std::vector<std::vector<std::uint8_t>> indexed(frames);
    std::vector<std::array<PaletteEntry, 256>> palettes(frames);
    std::vector<int> colours(frames);
    bool fewColours = true;
    for (int i = 0; i < frames && fewColours; ++i) {
        fewColours = IndexPicture(picture(i), width, height, indexed[i], palettes[i], colours[i]);
    }
    if (fewColours) {
        for (int level = 1; level <= 9; ++level) {
            Report("zlib palette None", std::to_string(level).c_str(), frames,
                   [&](int i) { return LibpngIndexedSize(indexed[i], palettes[i], colours[i], width, height, level); });
        }
        for (const bool upForRepeats : {false, true}) {
            for (int level = 1; level <= 12; ++level) {
                libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
                Report(upForRepeats ? "libdeflate palette None, Up repeats" : "libdeflate palette None",
                       std::to_string(level).c_str(), frames, [&](int i) {
                           FilterIndexRows(indexed[i], width, height, upForRepeats, rows);
                           return LibdeflateSize(compressor, rows, out) + 12 + 3 * std::size_t(colours[i]);
                       });
                libdeflate_free_compressor(compressor);
            }
        }
        Report("export palette (PngEncoder)", "-", frames, [&](int i) {
            std::string error;
            const std::size_t before = written;
            const dovu::host::PaletteLookup lookup(palettes[i]);
            encoded = encoded && encoder.Encode(width, height, picture(i), &lookup, error) && encoder.indexed() &&
                      encoder.Write(counter, error);
            return written - before;
        });
    }
    if (counter != nullptr) std::fclose(counter);
    if (!encoded) {
        std::fprintf(stderr, "dovu-png-settings: the export's encoder failed\n");
        return 1;
    }
    return 0;
}
