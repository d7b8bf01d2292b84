/*
 * Turns a blue-green-red picture into a PNG on an open stdio stream. WritePng reorders the pixels
 * and builds the table of row pointers, then hands that table to WriteRows, which makes the libpng
 * calls. A libpng error leaves its text in PngErrorState and jumps back into WriteRows, and
 * WritePng copies that text to the caller's error string.
 */
#include "host/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace dovu::host {

namespace {

struct PngErrorState {
    char message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
    auto *state = static_cast<PngErrorState *>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    // libpng does not allow an error handler to return. The 1 makes setjmp in WriteRows give
    // non-zero, which leads to its clean-up branch.
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: this part holds no object with a
// destructor, so that the jump skips nothing.
bool WriteRows(std::FILE *out, std::uint32_t width, std::uint32_t height, png_bytepp rows,
               PngErrorState &state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // One branch serves both failures: info may still be null here, which png_destroy_write_struct
    // accepts.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(std::FILE *out, std::uint32_t width, std::uint32_t height, const std::uint8_t *bgr,
              std::string &error) {
    const std::size_t stride = std::size_t{width} * 3;
    std::vector<std::uint8_t> rgb(stride * height);
    // Swaps the outer bytes of each pixel: 10 20 30 becomes 30 20 10.
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = bgr[i + 2];
        rgb[i + 1] = bgr[i + 1];
        rgb[i + 2] = bgr[i];
    }
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) rows[y] = rgb.data() + y * stride;
    PngErrorState state{};
    if (!WriteRows(out, width, height, rows.data(), state)) {
        error = state.message;
        return false;
    }
    // stdio may still hold the last bytes in its buffer, so a full disk can first show at this
    // flush.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        error = "write failed";
        return false;
    }
    return true;
}

}  // namespace dovu::host
