// The one driver behind every codec module's fuzz target.  A target gives
// its module's values (CodecModule) and calls RunCodecFuzzInput.
//
// What one input does:
//   1. Opens two instances, A and B, with the same fuzzed record: picture
//      size (0, 1, odd, up to the caps), both open flags in every
//      combination, any bit count, a null palette, colour encodings and a
//      destination header that may differ or be missing.  The result must be
//      the one the module's values predict.  In a module that allocates,
//      the input may make one allocation of each open fail.
//   2. Up to six frames, each cut from the input into a block of exactly its
//      size, with a fuzzed sourceLength never above that block (or a null
//      source), a fuzzed destinationLength, skip flag and other flag bits.
//      A decodes the frame; B decodes a copy of just its first sourceLength
//      bytes, into a picture that started equal to A's.  The two pictures
//      must stay equal: a decoder reads nothing past sourceLength and
//      nothing uninitialised.  Both instances see the same frames in the
//      same order, so codebooks that carry from frame to frame stay in step.
//   3. Closes both.  Memory blocks outstanding are back where they started.
//
// Checked after every call: the result, the guard bytes around every
// picture, the record's source, sourceLength and flags as the call must
// leave them, and an untouched picture whenever the frame must not be
// painted (skip flag, a destination shorter than the picture, a null source,
// an instance that cannot decode).  Any failure aborts, which the fuzzer
// reports as a crash.
//
// Input layout, in order:
//   picture size            TakePictureSize
//   open byte               bits 0-1 open flags; bit 2 null palette; bit 3
//                           destination header one pixel wider; bits 4-5 bit
//                           count (0-2 from the module's list, 3 a 16-bit
//                           value that follows); bits 6-7 colour encodings (0:
//                           source 4, destination 8; 1: 1 and 8; 2: two
//                           bytes that follow; 3: no destination header)
//   open extra byte         bit 0: a second instance of any 32-bit size for
//                           the size answer (modules that give one); bit 1:
//                           the stream-colour open bit
//   palette seed, picture fill byte
//   open failure byte       modules that allocate: below 16, the allocation
//                           of that number in each open fails
//   per frame:
//     control byte          bit 0 skip; bits 1-2 sourceLength (0 the block's
//                           size, 1 less a byte that follows, 2 a 16-bit
//                           value that follows, modulo the size plus one,
//                           3 a null source); bits 3-4 destinationLength (0
//                           the picture's, 1 one byte short, 2 zero, 3 more
//                           than the picture)
//     variation byte        bits 0-1 the module's frame fix-up; bit 4 change
//                           one palette entry (a byte follows); bit 5 decode
//                           A's frame again onto its result (modules that
//                           paint from the frame alone); bit 6 other flag
//                           bits set; bit 7 one allocation of this frame
//                           fails (modules that allocate; a byte follows)
//     length                3 bytes, then the frame's bytes
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "dovu/codec.h"
#include "frame/module_descriptor.h"
#include "frame/module_entries.h"
#include "fuzz/fuzz_support.h"
#include "platform/page_allocator.h"

namespace dovu::fuzz {

struct OpenChoice {
    std::uint32_t flags;
    std::uint32_t bitCount;
    bool palette;  // a palette pointer in the source header
};

// One codec module's values: those its descriptor gives, and what the
// driver needs to know besides.
struct CodecModule {
    CodecProcedure entry;
    const ModuleDescription *description;
    // Bit counts the open byte picks from: the usual one, another the
    // module takes, and a near miss.
    std::uint16_t bitCounts[3];
    bool allocates;               // obtains memory at open and at frames
    bool paintsFromFrameAlone;    // a frame's pixels depend on it and the palette only
    // Whether an opened instance decodes frames at all.
    bool (*decodesAfter)(const OpenChoice &open);
    // Fix-up of a frame's bytes before it is decoded (selector 1 to 3), e.g.
    // a length field made to match sourceLength; may be null.
    void (*prepareFrame)(ExactBytes &frame, std::uint32_t sourceLength, unsigned selector);
};

// For modules whose decoding set-up (palette or tables) comes only with the
// decompression flag: an instance opened without it decodes nothing.
inline bool DecodesAfterDecompressionSetUp(const OpenChoice &open) { return (open.flags & CODEC_OPEN_DECOMPRESS) != 0; }

namespace detail {

[[noreturn]] inline void Fail() { std::abort(); }

inline void Require(bool condition) {
    if (!condition) Fail();
}

inline std::int32_t Call(const CodecModule &module, std::uint32_t &handle, std::uint32_t message,
                         const void *param1) {
    return module.entry(&handle, message, reinterpret_cast<std::uintptr_t>(param1), 0);
}

// Runs `step` with allocation number `failAt` from now failing (none when
// negative); the hook is off again afterwards.
template <class Step>
auto WithFailure(std::int64_t failAt, Step step) {
    platform::PageFailAfter(failAt);
    auto result = step();
    platform::PageFailAfter(-1);
    return result;
}

// The size answer writes height * width (wrapping) into destinationLength
// and nothing else of the record; a missing record is a bad handle.
inline void CheckCompressAnswer(const CodecModule &module, std::uint32_t &handle, std::uint32_t width,
                                std::uint32_t height) {
    CompressRecord record{0x77, 0x77, 0x77, nullptr, 0x77, nullptr, nullptr};
    const std::int32_t result = Call(module, handle, CODEC_COMPRESS, &record);
    if (module.description->compressAnswer != CompressAnswer::PictureSize) {
        Require(result == CODEC_REFUSED && record.destinationLength == 0x77);
        return;
    }
    const std::uint32_t product = height * width;
    Require(record.destinationLength == product && result == (product != 0 ? CODEC_DONE : CODEC_REFUSED));
    Require(record.reserved0 == 0x77 && record.flags == 0x77 && record.sourceLength == 0x77);
    Require(Call(module, handle, CODEC_COMPRESS, nullptr) == ERR_BAD_HANDLE);
}

inline std::vector<PaletteEntry> MakePalette(std::uint8_t seed) {
    std::vector<PaletteEntry> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = PaletteEntry{static_cast<std::uint8_t>(i ^ seed), static_cast<std::uint8_t>(i * seed),
                                  static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i)};
    }
    palette.shrink_to_fit();
    return palette;
}

}  // namespace detail

inline int RunCodecFuzzInput(const CodecModule &module, const std::uint8_t *data, std::size_t size) {
    using detail::Call;
    using detail::Require;
    FuzzInput input(data, size);
    const std::int64_t blocksBefore = platform::PageBlocksOutstanding();

    // --- open ---
    std::uint32_t width = 0, height = 0;
    TakePictureSize(input, width, height);
    const std::uint8_t openByte = input.u8();
    const std::uint8_t openExtra = input.u8();
    std::vector<PaletteEntry> palette = detail::MakePalette(input.u8());
    const std::uint8_t fill = input.u8();
    std::int64_t openFailAt = -1;
    if (module.allocates) {
        const std::uint8_t failByte = input.u8();
        if (failByte < 16) openFailAt = failByte;
    }

    OpenChoice choice{openByte & 3u, 0, (openByte & 4) == 0};
    // Cinepak's second colour conversion; every other module ignores the bit.
    if (openExtra & 2) choice.flags |= CODEC_OPEN_STREAM_COLOUR;
    const unsigned bitCountChoice = (openByte >> 4) & 3;
    if (bitCountChoice == 3) {
        choice.bitCount = input.u16();
    } else {
        choice.bitCount = module.bitCounts[bitCountChoice];
    }
    VideoFormatHeader source{};
    source.width = width;
    source.height = height;
    source.bitCount = static_cast<std::uint16_t>(choice.bitCount);
    source.colorEncoding = 4;
    source.palette = choice.palette ? palette.data() : nullptr;
    VideoFormatHeader destination = source;
    destination.colorEncoding = 8;
    if (openByte & 8) destination.width += 1;
    bool haveDestination = true;
    switch (openByte >> 6) {
        case 1: source.colorEncoding = 1; break;
        case 2:
            source.colorEncoding = input.u8();
            destination.colorEncoding = input.u8();
            break;
        case 3: haveDestination = false; break;
        default: break;
    }
    CodecOpenRecord openRecord{choice.flags, 0, &source, haveDestination ? &destination : nullptr};

    const bool decompressionPasses =
        (choice.flags & CODEC_OPEN_DECOMPRESS) == 0 ||
        (module.description->AcceptsBitCount(choice.bitCount) &&
         (!module.description->TakesPalette(choice.bitCount) || choice.palette));
    const bool compressionPasses =
        (choice.flags & CODEC_OPEN_COMPRESS) == 0 ||
        (module.description->compressionSetUp == CompressionSetUp::CommonTests && haveDestination && destination.width == source.width &&
         destination.height == source.height && (source.colorEncoding == 1 || source.colorEncoding == 4) &&
         destination.colorEncoding == 8);

    std::uint32_t handleA = 0, handleB = 0;
    const std::uint64_t attemptsBefore = platform::PageAllocationsAttempted();
    const std::int32_t openedA =
        detail::WithFailure(openFailAt, [&] { return Call(module, handleA, CODEC_OPEN, &openRecord); });
    const bool failureHit = openFailAt >= 0 &&
                            platform::PageAllocationsAttempted() - attemptsBefore > std::uint64_t(openFailAt);
    const std::int32_t expected = decompressionPasses && compressionPasses && !failureHit ? CODEC_DONE : CODEC_REFUSED;
    Require(openedA == expected);
    Require(platform::PageBlocksOutstanding() >= blocksBefore);
    if (openedA != CODEC_DONE) {
        Require(handleA == 0 && platform::PageBlocksOutstanding() == blocksBefore);
        return 0;
    }
    Require(handleA >= 1 && handleA <= CODEC_INSTANCE_SLOTS);
    const std::int32_t openedB =
        detail::WithFailure(openFailAt, [&] { return Call(module, handleB, CODEC_OPEN, &openRecord); });
    Require(openedB == CODEC_DONE && handleB != handleA);

    // An open with neither flag sets no size.
    if ((choice.flags & 3) == 0) width = height = 0;
    detail::CheckCompressAnswer(module, handleA, width, height);
    if (module.description->compressAnswer == CompressAnswer::PictureSize && (openExtra & 1)) {
        VideoFormatHeader any = source;
        any.width = input.u32();
        any.height = input.u32();
        any.bitCount = module.bitCounts[0];
        any.palette = palette.data();
        CodecOpenRecord openAny{CODEC_OPEN_DECOMPRESS, 0, &any, nullptr};
        std::uint32_t anyHandle = 0;
        Require(Call(module, anyHandle, CODEC_OPEN, &openAny) == CODEC_DONE);
        detail::CheckCompressAnswer(module, anyHandle, any.width, any.height);
        Require(Call(module, anyHandle, CODEC_CLOSE, nullptr) == CODEC_DONE && anyHandle == 0);
    }

    // --- frames ---
    const bool decodes = module.decodesAfter(choice);
    const std::size_t pictureBytes = std::size_t{width} * height * 3;
    GuardedPicture pictureA(pictureBytes, fill);
    GuardedPicture pictureB(pictureBytes, fill);
    // Copies made only when a check needs them: large pictures dominate the
    // cost of a run.
    std::optional<GuardedPicture> before, again;
    for (int frameNumber = 0; frameNumber < 6 && input.remaining() > 0; ++frameNumber) {
        const std::uint8_t control = input.u8();
        const std::uint8_t variation = input.u8();
        const bool skip = control & 1;
        const unsigned lengthChoice = (control >> 1) & 3;
        const unsigned destinationChoice = (control >> 3) & 3;
        std::uint32_t lessBy = 0, lengthValue = 0;
        if (lengthChoice == 1) lessBy = input.u8();
        if (lengthChoice == 2) lengthValue = input.u16();
        std::uint8_t paletteEntry = 0;
        if (variation & 16) paletteEntry = input.u8();
        std::int64_t frameFailAt = -1;
        if (module.allocates && (variation & 128)) frameFailAt = input.u8() % 32;
        ExactBytes frame = input.takeExact(input.u24());

        const std::uint32_t blockSize = static_cast<std::uint32_t>(frame.size());
        std::uint32_t sourceLength = blockSize;
        if (lengthChoice == 1) sourceLength -= lessBy < blockSize ? lessBy : blockSize;
        if (lengthChoice == 2) sourceLength = lengthValue % (blockSize + 1);
        if (module.prepareFrame != nullptr && (variation & 3) != 0) {
            module.prepareFrame(frame, sourceLength, variation & 3);
        }
        const bool nullSource = lengthChoice == 3;
        ExactBytes exact = frame.Prefix(sourceLength);

        std::uint32_t destinationLength = static_cast<std::uint32_t>(pictureBytes);
        if (destinationChoice == 1 && pictureBytes > 0) destinationLength -= 1;
        if (destinationChoice == 2) destinationLength = 0;
        if (destinationChoice == 3) destinationLength += GuardedPicture::kGuard;
        const bool shortDestination = destinationLength < pictureBytes;

        if (variation & 16) {
            palette[paletteEntry] = PaletteEntry{static_cast<std::uint8_t>(variation), paletteEntry, control, 0};
        }
        const std::uint32_t otherFlags = (variation & 64) ? 0x80000002u : 0u;
        const std::uint32_t flags = otherFlags | (skip ? CODEC_DECOMPRESS_SKIP : 0u);

        const bool mustStayUnchanged = skip || shortDestination || nullSource || !decodes;
        if (mustStayUnchanged) {
            if (!before) before.emplace(pictureBytes);
            before->CopyFrom(pictureA);
        }
        auto decode = [&](std::uint32_t &handle, const std::uint8_t *bytes, GuardedPicture &picture) {
            DecompressRecord record{0x5A, flags, sourceLength, nullSource ? nullptr : bytes, destinationLength,
                                    picture.data(), nullptr};
            record.auxInfo = &record;
            Require(detail::WithFailure(frameFailAt, [&] { return Call(module, handle, CODEC_DECOMPRESS, &record); }) ==
                    CODEC_DONE);
            picture.CheckGuards();
            Require(record.source == nullptr && record.sourceLength == 0 && record.flags == otherFlags);
            Require(record.reserved0 == 0x5A && record.destinationLength == destinationLength &&
                    record.destination == picture.data());
        };
        decode(handleA, frame.data(), pictureA);
        decode(handleB, exact.data(), pictureB);
        Require(pictureA.SameAs(pictureB));
        if (mustStayUnchanged) Require(pictureA.SameAs(*before));

        if (module.paintsFromFrameAlone && (variation & 32) && !skip) {
            if (!again) again.emplace(pictureBytes);
            again->CopyFrom(pictureA);
            decode(handleA, frame.data(), *again);
            Require(again->SameAs(pictureA));
        }
        if (!module.allocates) Require(platform::PageBlocksOutstanding() == blocksBefore);
    }

    // --- close ---
    Require(Call(module, handleA, CODEC_CLOSE, nullptr) == CODEC_DONE && handleA == 0);
    Require(Call(module, handleB, CODEC_CLOSE, nullptr) == CODEC_DONE && handleB == 0);
    Require(platform::PageBlocksOutstanding() == blocksBefore);
    DecompressRecord late{0, 0, 0, nullptr, 0, nullptr, nullptr};
    late.auxInfo = &late;
    Require(Call(module, handleA, CODEC_DECOMPRESS, &late) == ERR_BAD_HANDLE);
    Require(Call(module, handleA, CODEC_CLOSE, nullptr) == ERR_BAD_HANDLE);
    return 0;
}

}  // namespace dovu::fuzz
