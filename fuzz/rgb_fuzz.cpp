// DOVURGB under hostile headers and frames: open with fuzzed values, several
// frames with fuzzed lengths and skip flags, close.
#include <cstdint>
#include <vector>

#include "dovu/codec.h"
#include "fuzz/fuzz_support.h"

using namespace dovu::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzInput input(data, size);
    std::uint32_t width = 0, height = 0;
    TakePictureSize(input, width, height);
    const std::uint8_t openFlags = input.u8() & 3;
    const std::uint8_t paletteSeed = input.u8();

    std::vector<PaletteEntry> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = PaletteEntry{static_cast<std::uint8_t>(i + paletteSeed), static_cast<std::uint8_t>(i * 3),
                                  static_cast<std::uint8_t>(255 - i), 0};
    }
    VideoFormatHeader source{};
    source.width = width;
    source.height = height;
    source.bitCount = (openFlags & 2) ? 8 : input.u8();
    source.colorEncoding = 4;
    source.palette = palette.data();
    VideoFormatHeader destination = source;
    destination.colorEncoding = 8;
    CodecOpenRecord open{openFlags, 0, &source, &destination};
    std::uint32_t handle = 0;
    if (dovuRGBEntry(&handle, CODEC_OPEN, reinterpret_cast<std::uintptr_t>(&open), 0) != 0) return 0;

    const std::size_t pictureBytes = std::size_t{width} * height * 3;
    GuardedPicture picture(pictureBytes, 0x3C);
    GuardedPicture before(pictureBytes);
    for (int frameNumber = 0; frameNumber < 4 && input.remaining() > 0; ++frameNumber) {
        const std::uint32_t flags = input.u8() & 1;
        const std::uint32_t length = input.u16() | (static_cast<std::uint32_t>(input.u8() & 0x0F) << 16);
        std::vector<std::uint8_t> frame = input.take(length);
        before.CopyFrom(picture);
        DecompressRecord record{0, flags, static_cast<std::uint32_t>(frame.size()), frame.data(),
                                static_cast<std::uint32_t>(pictureBytes), picture.data(), &record};
        if (dovuRGBEntry(&handle, CODEC_DECOMPRESS, reinterpret_cast<std::uintptr_t>(&record), 0) != 0) std::abort();
        picture.CheckGuards();
        if (flags != 0 && !picture.SameAs(before)) std::abort();
        if (record.source != nullptr || record.sourceLength != 0) std::abort();
    }
    if (dovuRGBEntry(&handle, CODEC_CLOSE, 0, 0) != 0) std::abort();
    return 0;
}
