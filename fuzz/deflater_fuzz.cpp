// SPDX-License-Identifier: BSD-2-Clause
// The pictures' deflate compressor on any rows: the first byte gives the
// row size (bits 1 to 7: 1 to 128, filter byte included) and the pixel size
// (bit 0: 1 for palette indices, 0 for 3 bytes of colour), the rest are the
// rows.
// zlib must inflate the stream back to the same bytes, and the stream must
// end exactly where Plan said (Write's room is exactly that size, so
// AddressSanitizer sees a byte written past it).
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "output/row_deflater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The PNG writer gives it at most 256 KiB of colours and their filter
    // bytes; indices may be more, but 512 KiB shows what they do.
    constexpr std::size_t kLargest = std::size_t{1} << 19;
    if (size == 0 || size - 1 > kLargest) return 0;
    static dovu::host::RowDeflater deflater;  // kept across inputs, as the PNG writer keeps it
    const std::size_t rowSize = (std::size_t{data[0]} >> 1) + 1;
    const std::size_t pixelSize = (data[0] & 1) != 0 ? 1 : 3;
    const std::uint8_t *rows = data + 1;
    const std::size_t rowsSize = size - 1;
    const std::size_t planned = deflater.Plan(rows, rowsSize, rowSize, pixelSize);
    std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[planned]);
    deflater.Write(stream.get());
    std::vector<std::uint8_t> back(rowsSize + 1);
    uLongf backSize = back.size();
    uLong used = planned;
    if (uncompress2(back.data(), &backSize, stream.get(), &used) != Z_OK) std::abort();
    if (used != planned || backSize != rowsSize) std::abort();
    if (rowsSize != 0 && std::memcmp(back.data(), rows, rowsSize) != 0) std::abort();
    return 0;
}
