// DOVUCRAM under hostile headers and frames, both depths: open with fuzzed
// sizes (0, 1 and odd ones included), bit count, flags and palette; several
// frames cut from the input into exact-size copies, with fuzzed lengths and
// skip flags; close.  The picture lies between guard bytes.
//
// Input: picture size (TakePictureSize), a mode byte, a palette seed, then
// per frame a flags byte and a 16-bit length followed by that many bytes.
#include <cstdint>
#include <vector>

#include "dovu/codec.h"
#include "fuzz/fuzz_support.h"

using namespace dovu::fuzz;

namespace {

std::int32_t Call(std::uint32_t *handle, std::uint32_t message, const void *param1) {
    return dovuCRAMEntry(handle, message, reinterpret_cast<std::uintptr_t>(param1), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzInput input(data, size);
    std::uint32_t width = 0, height = 0;
    TakePictureSize(input, width, height);
    // Mode bits: 0 the 8-bit depth; 1 compression alone instead of
    // decompression; 2 both; 3 a null palette.
    const std::uint8_t mode = input.u8();
    const std::uint8_t paletteSeed = input.u8();

    std::vector<PaletteEntry> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = PaletteEntry{static_cast<std::uint8_t>(i ^ paletteSeed), static_cast<std::uint8_t>(i * paletteSeed),
                                  static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i)};
    }
    palette.shrink_to_fit();
    const bool eightBit = mode & 1;
    const bool nullPalette = mode & 8;
    VideoFormatHeader source{};
    source.width = width;
    source.height = height;
    source.bitCount = eightBit ? 8 : 16;
    source.colorEncoding = 4;
    source.palette = nullPalette ? nullptr : palette.data();
    VideoFormatHeader destination = source;
    destination.colorEncoding = 8;
    std::uint32_t openFlags = CODEC_OPEN_DECOMPRESS;
    if (mode & 4) {
        openFlags = CODEC_OPEN_DECOMPRESS | CODEC_OPEN_COMPRESS;
    } else if (mode & 2) {
        openFlags = CODEC_OPEN_COMPRESS;
    }
    CodecOpenRecord open{openFlags, 0, &source, &destination};
    std::uint32_t handle = 0;
    const std::int32_t opened = Call(&handle, CODEC_OPEN, &open);
    const bool mustRefuse = (openFlags & CODEC_OPEN_DECOMPRESS) && eightBit && nullPalette;
    if (mustRefuse != (opened != 0)) std::abort();
    if (opened != 0) return 0;

    const std::size_t pictureBytes = std::size_t{width} * height * 3;
    GuardedPicture picture(pictureBytes, 0x3C);
    GuardedPicture before(pictureBytes);
    GuardedPicture again(pictureBytes);
    for (int frameNumber = 0; frameNumber < 6 && input.remaining() > 0; ++frameNumber) {
        const std::uint8_t frameFlags = input.u8();
        const std::uint32_t flags = frameFlags & 1;
        std::vector<std::uint8_t> frame = input.take(input.u16());
        before.CopyFrom(picture);
        DecompressRecord record{0, flags, static_cast<std::uint32_t>(frame.size()), frame.data(),
                                static_cast<std::uint32_t>(pictureBytes), picture.data(), &record};
        if (Call(&handle, CODEC_DECOMPRESS, &record) != 0) std::abort();
        picture.CheckGuards();
        if (flags != 0 && (!picture.SameAs(before) || record.flags != 0)) std::abort();
        if (record.source != nullptr || record.sourceLength != 0) std::abort();

        // A frame decoded a second time onto its own result changes nothing:
        // the decoder keeps no state and paints only from the frame.
        if (frameFlags & 2) {
            again.CopyFrom(picture);
            DecompressRecord repeat{0, 0, static_cast<std::uint32_t>(frame.size()), frame.data(),
                                    static_cast<std::uint32_t>(pictureBytes), again.data(), &repeat};
            if (Call(&handle, CODEC_DECOMPRESS, &repeat) != 0) std::abort();
            again.CheckGuards();
            if (flags == 0 && !again.SameAs(picture)) std::abort();
        }
    }
    if (Call(&handle, CODEC_CLOSE, nullptr) != 0 || handle != 0) std::abort();
    return 0;
}
