// DOVUCVID under hostile headers, frames and memory: open with fuzzed
// values, several frames cut from the input with fuzzed lengths, skip flags
// and destination lengths, close.  Allocation failures are injected where
// the input says.  Checked: every call answers as it must, the destination
// is written only inside the picture, skipped or refused frames change no
// byte, and close gives back every block.
//
// Input layout: width (2 bytes), height (2), set-up byte (bits 0-1 open
// flags, bit 2 fuzzed bit count follows), allocation failure byte (below 24:
// that allocation from the open on fails), then per frame a control byte
// (bit 0 skip, bit 1 write the frame's own length field, bit 2 an odd length
// one short of sourceLength, bit 3 sourceLength shorter by the next byte,
// bit 4 destination one byte short), a 3-byte length (18 bits used) and the
// frame bytes.
#include <cstdint>
#include <vector>

#include "dovu/codec.h"
#include "fuzz/fuzz_support.h"
#include "platform/page_allocator.h"

using namespace dovu::fuzz;
namespace platform = dovu::platform;

namespace {

std::int32_t Call(std::uint32_t &handle, std::uint32_t message, const void *param) {
    return dovuCVIDEntry(&handle, message, reinterpret_cast<std::uintptr_t>(param), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzInput input(data, size);
    std::uint32_t width = input.u16();
    std::uint32_t height = input.u16();
    CapPictureSize(width, height);
    const std::uint8_t setUp = input.u8();
    const std::uint32_t openFlags = setUp & 3;
    const std::uint8_t failAt = input.u8();

    VideoFormatHeader source{};
    source.width = width;
    source.height = height;
    source.bitCount = (setUp & 4) ? input.u8() : 24;
    source.colorEncoding = 4;
    VideoFormatHeader destination = source;
    destination.colorEncoding = 8;
    CodecOpenRecord open{openFlags, 0, &source, &destination};

    const std::int64_t blocksBefore = platform::PageBlocksOutstanding();
    if (failAt < 24) platform::PageFailAfter(failAt);
    std::uint32_t handle = 0;
    if (Call(handle, CODEC_OPEN, &open) != 0) {
        platform::PageFailAfter(-1);
        if (handle != 0 || platform::PageBlocksOutstanding() != blocksBefore) std::abort();
        return 0;
    }

    const std::size_t pictureBytes = std::size_t{width} * height * 3;
    GuardedPicture picture(pictureBytes, 0x3C);
    GuardedPicture before(pictureBytes);
    for (int frameNumber = 0; frameNumber < 6 && input.remaining() > 0; ++frameNumber) {
        const std::uint8_t control = input.u8();
        const std::uint32_t length = input.u16() | (static_cast<std::uint32_t>(input.u8() & 0x03) << 16);
        const std::uint8_t shorter = (control & 8) ? input.u8() : 0;
        std::vector<std::uint8_t> frame = input.take(length);
        std::uint32_t sourceLength = static_cast<std::uint32_t>(frame.size());
        sourceLength -= shorter < sourceLength ? shorter : sourceLength;
        if ((control & 2) && frame.size() >= 4) {
            // A length field that admits the frame: sourceLength, or one less when odd.
            std::uint32_t field = sourceLength;
            if ((control & 4) && sourceLength > 0 && (sourceLength - 1) % 2 == 1) field = sourceLength - 1;
            frame[1] = static_cast<std::uint8_t>(field >> 16);
            frame[2] = static_cast<std::uint8_t>(field >> 8);
            frame[3] = static_cast<std::uint8_t>(field);
        }
        const bool skip = (control & 1) != 0;
        const bool shortDestination = (control & 16) != 0 && pictureBytes > 0;
        const std::uint32_t destinationLength = static_cast<std::uint32_t>(pictureBytes - (shortDestination ? 1 : 0));
        before.CopyFrom(picture);
        DecompressRecord record{0, skip ? CODEC_DECOMPRESS_SKIP : 0u, sourceLength, frame.data(), destinationLength,
                                picture.data(), &record};
        if (Call(handle, CODEC_DECOMPRESS, &record) != 0) std::abort();
        picture.CheckGuards();
        if ((skip || shortDestination || (openFlags & 2) == 0) && !picture.SameAs(before)) std::abort();
        if (record.source != nullptr || record.sourceLength != 0 || record.flags != 0) std::abort();
    }
    platform::PageFailAfter(-1);
    if (Call(handle, CODEC_CLOSE, nullptr) != 0 || handle != 0) std::abort();
    if (platform::PageBlocksOutstanding() != blocksBefore) std::abort();
    return 0;
}
