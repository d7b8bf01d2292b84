// DOVURLE under hostile headers and frames: open with fuzzed sizes (0, 1 and
// odd ones included), bit count, flags and palette; the size answer, also for
// an instance of any 32-bit size; several frames cut from the input into
// exact-size copies, with fuzzed skip flags and source lengths; close.  The
// picture lies between guard bytes.
//
// Input: picture size (TakePictureSize), a mode byte, a palette seed, then
// per frame a flags byte, a 16-bit length and that many bytes; with flag
// bit 2 a 16-bit source length comes before the bytes.
#include <cstdint>
#include <vector>

#include "dovu/codec.h"
#include "fuzz/fuzz_support.h"

using namespace dovu::fuzz;

namespace {

std::int32_t Call(std::uint32_t *handle, std::uint32_t message, const void *param1) {
    return dovuRLEEntry(handle, message, reinterpret_cast<std::uintptr_t>(param1), 0);
}

// The size answer writes height * width (wrapping) into destinationLength,
// and nothing else of the record.
void CheckSizeAnswer(std::uint32_t *handle, std::uint32_t width, std::uint32_t height) {
    CompressRecord record{0x77, 0x77, 0x77, nullptr, 0x77, nullptr, nullptr};
    const std::int32_t result = Call(handle, CODEC_COMPRESS, &record);
    const std::uint32_t product = height * width;
    if (record.destinationLength != product || result != (product != 0 ? 0 : -1)) std::abort();
    if (record.reserved0 != 0x77 || record.flags != 0x77 || record.sourceLength != 0x77) std::abort();
    if (Call(handle, CODEC_COMPRESS, nullptr) != ERR_BAD_HANDLE) std::abort();
}

DecompressRecord RecordFor(const std::vector<std::uint8_t> &frame, std::uint32_t sourceLength,
                           GuardedPicture &picture, std::uint32_t flags) {
    DecompressRecord record{0, flags, sourceLength, frame.data(), static_cast<std::uint32_t>(picture.size()),
                            picture.data(), nullptr};
    record.auxInfo = &record;
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzInput input(data, size);
    std::uint32_t width = 0, height = 0;
    TakePictureSize(input, width, height);
    // Mode bits: 0 and 1 the open flags; 2 a null palette; 3 a bit count
    // other than 8; 4 a second instance of any 32-bit size for the size answer.
    const std::uint8_t mode = input.u8();
    const std::uint8_t paletteSeed = input.u8();

    std::vector<PaletteEntry> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = PaletteEntry{static_cast<std::uint8_t>(i ^ paletteSeed), static_cast<std::uint8_t>(i * paletteSeed),
                                  static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i)};
    }
    palette.shrink_to_fit();
    const std::uint32_t openFlags = mode & 3;
    const bool nullPalette = mode & 4;
    const bool otherBitCount = mode & 8;
    VideoFormatHeader source{};
    source.width = width;
    source.height = height;
    source.bitCount = otherBitCount ? static_cast<std::uint16_t>(paletteSeed == 8 ? 24 : paletteSeed) : 8;
    source.palette = nullPalette ? nullptr : palette.data();
    CodecOpenRecord open{openFlags, 0, &source, &source};
    std::uint32_t handle = 0;
    const std::int32_t opened = Call(&handle, CODEC_OPEN, &open);
    const bool decompression = openFlags & CODEC_OPEN_DECOMPRESS;
    const bool mustRefuse =
        (openFlags & CODEC_OPEN_COMPRESS) || (decompression && (nullPalette || otherBitCount));
    if (mustRefuse != (opened != 0)) std::abort();
    if (opened != 0) return 0;
    if (!decompression) width = height = 0;  // an open with neither flag sets no size
    CheckSizeAnswer(&handle, width, height);

    if (mode & 16) {
        VideoFormatHeader any = source;
        any.width = input.u32();
        any.height = input.u32();
        any.bitCount = 8;
        any.palette = palette.data();
        CodecOpenRecord openAny{CODEC_OPEN_DECOMPRESS, 0, &any, nullptr};
        std::uint32_t anyHandle = 0;
        if (Call(&anyHandle, CODEC_OPEN, &openAny) != 0) std::abort();
        CheckSizeAnswer(&anyHandle, any.width, any.height);
        if (Call(&anyHandle, CODEC_CLOSE, nullptr) != 0) std::abort();
    }

    const std::size_t pictureBytes = std::size_t{width} * height * 3;
    GuardedPicture picture(pictureBytes, 0x3C);
    GuardedPicture before(pictureBytes);
    GuardedPicture other(pictureBytes);
    for (int frameNumber = 0; frameNumber < 6 && input.remaining() > 0; ++frameNumber) {
        const std::uint8_t frameFlags = input.u8();
        const std::uint32_t flags = frameFlags & 1;
        const std::uint16_t length = input.u16();
        const bool shortLength = frameFlags & 4;
        const std::uint16_t sourceLength = shortLength ? input.u16() : 0;
        std::vector<std::uint8_t> frame = input.take(length);
        const std::uint32_t used = shortLength && sourceLength < frame.size()
                                       ? sourceLength
                                       : static_cast<std::uint32_t>(frame.size());
        if (frameFlags & 8) palette[frameFlags] = PaletteEntry{paletteSeed, frameFlags, 0, 0};

        before.CopyFrom(picture);
        DecompressRecord record = RecordFor(frame, used, picture, flags);
        if (Call(&handle, CODEC_DECOMPRESS, &record) != 0) std::abort();
        picture.CheckGuards();
        if (flags != 0 && (!picture.SameAs(before) || record.flags != 0)) std::abort();
        if (record.source != nullptr || record.sourceLength != 0) std::abort();
        if (flags != 0) continue;

        // A source length short of the buffer reads nothing past it: the
        // same picture comes from an exact copy of just those bytes.
        if (used < frame.size()) {
            std::vector<std::uint8_t> exact(frame.begin(), frame.begin() + used);
            exact.shrink_to_fit();
            other.CopyFrom(before);
            DecompressRecord copy = RecordFor(exact, used, other, 0);
            if (Call(&handle, CODEC_DECOMPRESS, &copy) != 0) std::abort();
            other.CheckGuards();
            if (!other.SameAs(picture)) std::abort();
        }
        // The pixels a frame writes depend on the frame and the palette
        // alone: decoding it again onto its own result changes nothing.
        if (frameFlags & 2) {
            other.CopyFrom(picture);
            DecompressRecord repeat = RecordFor(frame, used, other, 0);
            if (Call(&handle, CODEC_DECOMPRESS, &repeat) != 0) std::abort();
            if (!other.SameAs(picture)) std::abort();
        }
    }
    if (Call(&handle, CODEC_CLOSE, nullptr) != 0 || handle != 0) std::abort();
    return 0;
}
