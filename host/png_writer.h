// Writes a picture in the modules' layout (blue, green, red, rows of exactly
// width * 3 bytes, top row first) as an 8-bit RGB PNG.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace dovu::host {

// Writes to an open file; gives false and the reason on failure.
bool WritePng(std::FILE *out, std::uint32_t width, std::uint32_t height, const std::uint8_t *bgr,
              std::string &error);

}  // namespace dovu::host
