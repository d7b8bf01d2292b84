// SPDX-License-Identifier: BSD-2-Clause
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

// For modules whose decoding set-up (palette or tables) comes only with the
// decompression flag: an instance opened without it decodes nothing.
inline bool DecodesAfterDecompressionSetUp(const OpenChoice &open) { return (open.flags & CODEC_OPEN_DECOMPRESS) != 0; }

// One codec module's values: those its descriptor gives, and what the
// driver needs to know besides.  A target names those that differ from the
// defaults.
struct CodecModule {
    CodecProcedure entry;
    const ModuleDescription *description;
    // Bit counts the open byte picks from: the usual one, another the
    // module takes, and a near miss.
    std::uint16_t bitCounts[3];
    bool allocates = false;            // obtains memory at open and at frames
    bool paintsFromFrameAlone = true;  // a frame's pixels depend on it and the palette only
    // Whether an opened instance decodes frames at all.
    bool (*decodesAfter)(const OpenChoice &open) = DecodesAfterDecompressionSetUp;
    // Fix-up of a frame's bytes before it is decoded (selector 1 to 3), e.g.
    // a length field made to match sourceLength; may be null.
    void (*prepareFrame)(ExactBytes &frame, std::uint32_t sourceLength, unsigned selector) = nullptr;
};

namespace detail {

[[noreturn]] inline void Fail() { std::abort(); }

inline void Require(bool condition) {
    if (!condition) Fail();
}

inline std::int32_t Call(const CodecModule &module, std::uint32_t &handle, std::uint32_t message, const void *param1) {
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

// One input's run, in the steps the header lists: open, frames, close.
class CodecFuzzRun {
public:
    CodecFuzzRun(const CodecModule &module, const std::uint8_t *data, std::size_t size)
        : module_(module), input_(data, size), blocksBefore_(platform::PageBlocksOutstanding()) {}

    void Run() {
        if (!Open()) return;
        CheckSizeAnswers();
        const std::size_t pictureBytes = std::size_t{width_} * height_ * 3;
        pictureA_.emplace(pictureBytes, fill_);
        pictureB_.emplace(pictureBytes, fill_);
        for (int frameNumber = 0; frameNumber < 6 && input_.remaining() > 0; ++frameNumber) RunFrame(pictureBytes);
        Close();
    }

private:
    // What one frame's control and variation bytes ask for.
    struct FramePlan {
        std::uint8_t control;
        std::uint8_t variation;
        bool skip;
        bool nullSource;
        std::uint32_t sourceLength;
        std::uint32_t destinationLength;
        std::uint8_t paletteEntry;
        std::int64_t failAt;
        std::uint32_t otherFlags;
    };

    // The open byte, its extra byte and what follows them: the open record
    // and the answer the module's descriptor predicts for it.
    void ReadOpenRecord() {
        TakePictureSize(input_, width_, height_);
        const std::uint8_t openByte = input_.u8();
        openExtra_ = input_.u8();
        palette_ = detail::MakePalette(input_.u8());
        fill_ = input_.u8();
        if (module_.allocates) {
            const std::uint8_t failByte = input_.u8();
            if (failByte < 16) openFailAt_ = failByte;
        }
        choice_ = OpenChoice{openByte & 3u, 0, (openByte & 4) == 0};
        // Cinepak's second colour conversion; every other module ignores the bit.
        if (openExtra_ & 2) choice_.flags |= CODEC_OPEN_STREAM_COLOUR;
        const unsigned bitCountChoice = (openByte >> 4) & 3;
        choice_.bitCount = bitCountChoice == 3 ? input_.u16() : module_.bitCounts[bitCountChoice];
        source_ = VideoFormatHeader{};
        source_.width = width_;
        source_.height = height_;
        source_.bitCount = static_cast<std::uint16_t>(choice_.bitCount);
        source_.colorEncoding = 4;
        source_.palette = choice_.palette ? palette_.data() : nullptr;
        destination_ = source_;
        destination_.colorEncoding = 8;
        if (openByte & 8) destination_.width += 1;
        switch (openByte >> 6) {
            case 1: source_.colorEncoding = 1; break;
            case 2:
                source_.colorEncoding = input_.u8();
                destination_.colorEncoding = input_.u8();
                break;
            case 3: haveDestination_ = false; break;
            default: break;
        }
    }

    bool OpenPasses() const {
        const ModuleDescription &description = *module_.description;
        const bool decompressionPasses = (choice_.flags & CODEC_OPEN_DECOMPRESS) == 0 ||
                                         (description.AcceptsBitCount(choice_.bitCount) &&
                                          (!description.TakesPalette(choice_.bitCount) || choice_.palette));
        const bool compressionPasses =
            (choice_.flags & CODEC_OPEN_COMPRESS) == 0 ||
            (description.compressionSetUp == CompressionSetUp::CommonTests && haveDestination_ &&
             destination_.width == source_.width && destination_.height == source_.height &&
             (source_.colorEncoding == 1 || source_.colorEncoding == 4) && destination_.colorEncoding == 8);
        return decompressionPasses && compressionPasses;
    }

    // Opens A and B with the same record; false when A is refused, as
    // predicted, and the run ends.
    bool Open() {
        using detail::Call;
        using detail::Require;
        ReadOpenRecord();
        CodecOpenRecord openRecord{choice_.flags, 0, &source_, haveDestination_ ? &destination_ : nullptr};
        const std::uint64_t attemptsBefore = platform::PageAllocationsAttempted();
        const std::int32_t openedA =
            detail::WithFailure(openFailAt_, [&] { return Call(module_, handleA_, CODEC_OPEN, &openRecord); });
        const bool failureHit =
            openFailAt_ >= 0 && platform::PageAllocationsAttempted() - attemptsBefore > std::uint64_t(openFailAt_);
        Require(openedA == (OpenPasses() && !failureHit ? CODEC_DONE : CODEC_REFUSED));
        Require(platform::PageBlocksOutstanding() >= blocksBefore_);
        if (openedA != CODEC_DONE) {
            Require(handleA_ == 0 && platform::PageBlocksOutstanding() == blocksBefore_);
            return false;
        }
        Require(handleA_ >= 1 && handleA_ <= CODEC_INSTANCE_SLOTS);
        const std::int32_t openedB =
            detail::WithFailure(openFailAt_, [&] { return Call(module_, handleB_, CODEC_OPEN, &openRecord); });
        Require(openedB == CODEC_DONE && handleB_ != handleA_);
        return true;
    }

    // The size answer of A, and of an instance of any size when asked.
    void CheckSizeAnswers() {
        using detail::Call;
        using detail::Require;
        // An open with neither flag sets no size.
        if ((choice_.flags & 3) == 0) width_ = height_ = 0;
        detail::CheckCompressAnswer(module_, handleA_, width_, height_);
        if (module_.description->compressAnswer != CompressAnswer::PictureSize || (openExtra_ & 1) == 0) return;
        VideoFormatHeader any = source_;
        any.width = input_.u32();
        any.height = input_.u32();
        any.bitCount = module_.bitCounts[0];
        any.palette = palette_.data();
        CodecOpenRecord openAny{CODEC_OPEN_DECOMPRESS, 0, &any, nullptr};
        std::uint32_t anyHandle = 0;
        Require(Call(module_, anyHandle, CODEC_OPEN, &openAny) == CODEC_DONE);
        detail::CheckCompressAnswer(module_, anyHandle, any.width, any.height);
        Require(Call(module_, anyHandle, CODEC_CLOSE, nullptr) == CODEC_DONE && anyHandle == 0);
    }

    // The frame's bytes taken from the input and fixed up; `plan` gets the
    // lengths and flags its control and variation bytes ask for.
    ExactBytes ReadFrame(std::size_t pictureBytes, FramePlan &plan) {
        plan.control = input_.u8();
        plan.variation = input_.u8();
        plan.skip = plan.control & 1;
        const unsigned lengthChoice = (plan.control >> 1) & 3;
        const unsigned destinationChoice = (plan.control >> 3) & 3;
        std::uint32_t lessBy = 0, lengthValue = 0;
        if (lengthChoice == 1) lessBy = input_.u8();
        if (lengthChoice == 2) lengthValue = input_.u16();
        plan.paletteEntry = (plan.variation & 16) ? input_.u8() : 0;
        plan.failAt = module_.allocates && (plan.variation & 128) ? input_.u8() % 32 : -1;
        ExactBytes frame = input_.takeExact(input_.u24());

        const std::uint32_t blockSize = static_cast<std::uint32_t>(frame.size());
        plan.sourceLength = blockSize;
        if (lengthChoice == 1) plan.sourceLength -= lessBy < blockSize ? lessBy : blockSize;
        if (lengthChoice == 2) plan.sourceLength = lengthValue % (blockSize + 1);
        if (module_.prepareFrame != nullptr && (plan.variation & 3) != 0) {
            module_.prepareFrame(frame, plan.sourceLength, plan.variation & 3);
        }
        plan.nullSource = lengthChoice == 3;
        plan.destinationLength = static_cast<std::uint32_t>(pictureBytes);
        if (destinationChoice == 1 && pictureBytes > 0) plan.destinationLength -= 1;
        if (destinationChoice == 2) plan.destinationLength = 0;
        if (destinationChoice == 3) plan.destinationLength += GuardedPicture::kGuard;
        plan.otherFlags = (plan.variation & 64) ? 0x80000002u : 0u;
        return frame;
    }

    // One decompress call and the checks on what it leaves in the record.
    void Decode(const FramePlan &plan, std::uint32_t &handle, const std::uint8_t *bytes, GuardedPicture &picture) {
        using detail::Require;
        const std::uint32_t flags = plan.otherFlags | (plan.skip ? CODEC_DECOMPRESS_SKIP : 0u);
        DecompressRecord record{
            0x5A,           flags,  plan.sourceLength, plan.nullSource ? nullptr : bytes, plan.destinationLength,
            picture.data(), nullptr};
        record.auxInfo = &record;
        Require(detail::WithFailure(plan.failAt, [&] {
                    return detail::Call(module_, handle, CODEC_DECOMPRESS, &record);
                }) == CODEC_DONE);
        picture.CheckGuards();
        Require(record.source == nullptr && record.sourceLength == 0 && record.flags == plan.otherFlags);
        Require(record.reserved0 == 0x5A && record.destinationLength == plan.destinationLength &&
                record.destination == picture.data());
    }

    // A decodes the frame, B the copy of its first sourceLength bytes; the
    // pictures must stay equal, and unchanged where no frame may be painted.
    void RunFrame(std::size_t pictureBytes) {
        using detail::Require;
        FramePlan plan{};
        ExactBytes frame = ReadFrame(pictureBytes, plan);
        ExactBytes exact = frame.Prefix(plan.sourceLength);
        if (plan.variation & 16) {
            palette_[plan.paletteEntry] =
                PaletteEntry{static_cast<std::uint8_t>(plan.variation), plan.paletteEntry, plan.control, 0};
        }
        const bool shortDestination = plan.destinationLength < pictureBytes;
        const bool mustStayUnchanged =
            plan.skip || shortDestination || plan.nullSource || !module_.decodesAfter(choice_);
        // Copies made only when a check needs them: large pictures dominate
        // the cost of a run.
        if (mustStayUnchanged) {
            if (!before_) before_.emplace(pictureBytes);
            before_->CopyFrom(*pictureA_);
        }
        Decode(plan, handleA_, frame.data(), *pictureA_);
        Decode(plan, handleB_, exact.data(), *pictureB_);
        Require(pictureA_->SameAs(*pictureB_));
        if (mustStayUnchanged) Require(pictureA_->SameAs(*before_));

        if (module_.paintsFromFrameAlone && (plan.variation & 32) && !plan.skip) {
            if (!again_) again_.emplace(pictureBytes);
            again_->CopyFrom(*pictureA_);
            Decode(plan, handleA_, frame.data(), *again_);
            Require(again_->SameAs(*pictureA_));
        }
        if (!module_.allocates) Require(platform::PageBlocksOutstanding() == blocksBefore_);
    }

    // Both closed, every block back, and the handle no longer answers.
    void Close() {
        using detail::Call;
        using detail::Require;
        Require(Call(module_, handleA_, CODEC_CLOSE, nullptr) == CODEC_DONE && handleA_ == 0);
        Require(Call(module_, handleB_, CODEC_CLOSE, nullptr) == CODEC_DONE && handleB_ == 0);
        Require(platform::PageBlocksOutstanding() == blocksBefore_);
        DecompressRecord late{0, 0, 0, nullptr, 0, nullptr, nullptr};
        late.auxInfo = &late;
        Require(Call(module_, handleA_, CODEC_DECOMPRESS, &late) == ERR_BAD_HANDLE);
        Require(Call(module_, handleA_, CODEC_CLOSE, nullptr) == ERR_BAD_HANDLE);
    }

    const CodecModule &module_;
    FuzzInput input_;
    const std::int64_t blocksBefore_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint8_t openExtra_ = 0;
    std::uint8_t fill_ = 0;
    std::int64_t openFailAt_ = -1;
    std::vector<PaletteEntry> palette_;
    OpenChoice choice_{};
    VideoFormatHeader source_{};
    VideoFormatHeader destination_{};
    bool haveDestination_ = true;
    std::uint32_t handleA_ = 0;
    std::uint32_t handleB_ = 0;
    std::optional<GuardedPicture> pictureA_, pictureB_, before_, again_;
};

inline int RunCodecFuzzInput(const CodecModule &module, const std::uint8_t *data, std::size_t size) {
    CodecFuzzRun(module, data, size).Run();
    return 0;
}

// A codec target's entry point: its module through the driver.
#define DOVU_CODEC_FUZZ_TARGET(module)                                                  \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) { \
        return dovu::fuzz::RunCodecFuzzInput(module, data, size);                       \
    }

}  // namespace dovu::fuzz
