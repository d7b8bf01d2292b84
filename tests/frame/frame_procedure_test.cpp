// SPDX-License-Identifier: BSD-2-Clause
// The shared frame, driven through each built module file from outside.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "module_rows.h"
#include "support/loaded_module.h"

namespace dovu::test {
namespace {

// Each test runs once for every module row and drives the loaded module through its single entry
// point, as a caller outside the module would. The fixture prepares a valid decompression open for
// an 8 x 4 picture from the row's values, and tests change that shared header and record to make
// one condition fail at a time. Handles made by NewHandle are closed in TearDown; a handle kept in
// a local variable has to be closed by the test itself if its open succeeds.
class FrameProcedure : public ::testing::TestWithParam<ModuleRow> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can call the
        // module without checking that it loaded.
        ASSERT_TRUE(module_.ok()) << module_.error();
        palette_.fill(PaletteEntry{10, 20, 30, 0});
        source_.width = 8;
        source_.height = 4;
        source_.bitCount = GetParam().acceptedBitCount;
        source_.palette = palette_.data();
        open_.flags = CODEC_OPEN_DECOMPRESS;
        open_.sourceHeader = &source_;
    }
    void TearDown() override {
        for (std::uint32_t &handle : handles_) {
            // A refused open leaves 0 in a new handle and a close writes 0 back, so what is not 0
            // here is still open.
            if (handle != 0) module_(&handle, CODEC_CLOSE);
        }
    }

    std::int32_t OpenInto(std::uint32_t &handle, const CodecOpenRecord *record) {
        return module_(&handle, CODEC_OPEN, record);
    }
    // The reference holds only until the vector grows again. A test that keeps one across further
    // calls has to reserve the room first.
    std::uint32_t &NewHandle() { return handles_.emplace_back(0); }

    LoadedModule module_{GetParam().module, GetParam().entry};
    std::array<PaletteEntry, 256> palette_{};
    VideoFormatHeader source_{};
    CodecOpenRecord open_{};
    std::vector<std::uint32_t> handles_ = std::vector<std::uint32_t>(0);
};

TEST_P(FrameProcedure, SixteenHandlesInOrderThenNoInstance) {
    // Room for the sixteen slots and the one open too many, so no reference moves while the test
    // runs.
    handles_.reserve(17);
    for (std::uint32_t expected = 1; expected <= 16; ++expected) {
        std::uint32_t &handle = NewHandle();
        ASSERT_EQ(OpenInto(handle, &open_), 0);
        EXPECT_EQ(handle, expected);
    }
    std::uint32_t &extra = NewHandle();
    EXPECT_EQ(OpenInto(extra, &open_), ERR_NO_INSTANCE);
    EXPECT_EQ(extra, 0u);
    // A full table answers before it looks at the record.
    EXPECT_EQ(OpenInto(extra, nullptr), ERR_NO_INSTANCE);
}

TEST_P(FrameProcedure, FreedSlotIsTakenAgainFirst) {
    handles_.reserve(5);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(OpenInto(NewHandle(), &open_), 0);
    ASSERT_EQ(handles_[2], 3u);
    ASSERT_EQ(module_(&handles_[2], CODEC_CLOSE), 0);
    EXPECT_EQ(handles_[2], 0u);
    // Slots 1, 2 and 4 are still taken, so the lowest free one is 3, and it is chosen before the
    // unused slot 5.
    std::uint32_t &again = NewHandle();
    ASSERT_EQ(OpenInto(again, &open_), 0);
    EXPECT_EQ(again, 3u);
}

TEST_P(FrameProcedure, RefusedOpensLeaveTheSlotFreeAndTheHandleAlone) {
    const ModuleRow &row = GetParam();
    std::uint32_t handle = 0;
    EXPECT_EQ(module_(nullptr, CODEC_OPEN, &open_), -1);
    handle = 5;  // a handle whose slot is free still refuses the open
    EXPECT_EQ(OpenInto(handle, &open_), -1);
    EXPECT_EQ(handle, 5u);
    handle = 0;
    EXPECT_EQ(OpenInto(handle, nullptr), -1);

    CodecOpenRecord noHeader{CODEC_OPEN_DECOMPRESS, 0, nullptr, nullptr};
    EXPECT_EQ(OpenInto(handle, &noHeader), -1);
    for (std::uint16_t bitCount : row.refusedBitCounts) {
        source_.bitCount = bitCount;
        EXPECT_EQ(OpenInto(handle, &open_), -1) << "bit count " << bitCount;
    }
    // The good bit count has to come back, or the refusals below would prove nothing about the
    // palette or the compression headers.
    source_.bitCount = row.acceptedBitCount;
    if (row.acceptedNeedsPalette) {
        source_.palette = nullptr;
        EXPECT_EQ(OpenInto(handle, &open_), -1);
        source_.palette = palette_.data();
    }

    // The widths are 8 and 9 while the encodings 1 and 8 are a pair that can pass, so the size
    // alone refuses the open where the module offers compression set-up. A module that refuses
    // compression gives the same -1.
    VideoFormatHeader destination = source_;
    destination.width += 1;
    source_.colorEncoding = 1;
    destination.colorEncoding = 8;
    CodecOpenRecord both{CODEC_OPEN_DECOMPRESS | CODEC_OPEN_COMPRESS, 0, &source_, &destination};
    EXPECT_EQ(OpenInto(handle, &both), -1);
    CodecOpenRecord compressNoDestination{CODEC_OPEN_COMPRESS, 0, &source_, nullptr};
    EXPECT_EQ(OpenInto(handle, &compressNoDestination), -1);
    EXPECT_EQ(handle, 0u);

    // Every refusal left slot 1 free.
    std::uint32_t &good = NewHandle();
    // The earlier cases left the source's colour encoding at 1, which a decompression open
    // accepts.
    ASSERT_EQ(OpenInto(good, &open_), 0);
    EXPECT_EQ(good, 1u);
}

TEST_P(FrameProcedure, CompressionSetUp) {
    const ModuleRow &row = GetParam();
    VideoFormatHeader destination = source_;
    struct Case {
        std::uint32_t sourceEncoding, destinationEncoding;
        bool passes;
    };
    for (Case c : {Case{1, 8, true}, Case{4, 8, true}, Case{2, 8, false}, Case{1, 4, false}, Case{0, 0, false}}) {
        source_.colorEncoding = c.sourceEncoding;
        destination.colorEncoding = c.destinationEncoding;
        CodecOpenRecord record{CODEC_OPEN_COMPRESS, 0, &source_, &destination};
        std::uint32_t &handle = NewHandle();
        // A passing pair of encodings is not enough: a module that refuses compression answers -1
        // to all five cases.
        bool expectOpen = c.passes && !row.compressionRefused;
        EXPECT_EQ(OpenInto(handle, &record), expectOpen ? 0 : -1) << c.sourceEncoding << "->" << c.destinationEncoding;
    }
    // Both bits: the decompression set-up passes, the compression one decides.
    source_.colorEncoding = 1;
    destination.colorEncoding = 8;
    CodecOpenRecord both{CODEC_OPEN_DECOMPRESS | CODEC_OPEN_COMPRESS, 0, &source_, &destination};
    EXPECT_EQ(OpenInto(NewHandle(), &both), row.compressionRefused ? -1 : 0);
}

TEST_P(FrameProcedure, BadHandlesAreRefusedWithoutChange) {
    // Handles run from 1 to 16, so 0, 17 and the largest value lie outside the table, while 2 lies
    // inside it but names a free slot.
    for (std::uint32_t value : {0u, 17u, 0xFFFFFFFFu, 2u}) {
        std::uint32_t handle = value;
        EXPECT_EQ(module_(&handle, CODEC_CLOSE), ERR_BAD_HANDLE) << value;
        EXPECT_EQ(handle, value);
        DecompressRecord record{};
        // With the skip flag set and auxInfo given, the call would clear the flag if the handle
        // were good. A flag still at 1 shows that the handle is tested before the record is
        // changed.
        record.flags = 1;
        record.auxInfo = &record;
        EXPECT_EQ(module_(&handle, CODEC_DECOMPRESS, &record), ERR_BAD_HANDLE);
        EXPECT_EQ(record.flags, 1u);
    }
    EXPECT_EQ(module_(nullptr, CODEC_CLOSE), ERR_BAD_HANDLE);
    EXPECT_EQ(module_(nullptr, CODEC_DECOMPRESS), ERR_BAD_HANDLE);

    std::uint32_t handle = 0;
    ASSERT_EQ(OpenInto(handle, &open_), 0);
    // Closing writes 0 into the handle it is given, so the old number survives only in this copy.
    std::uint32_t copy = handle;
    ASSERT_EQ(module_(&handle, CODEC_CLOSE), 0);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(module_(&handle, CODEC_CLOSE), ERR_BAD_HANDLE);
    EXPECT_EQ(module_(&copy, CODEC_CLOSE), ERR_BAD_HANDLE);  // its slot is free now
    EXPECT_EQ(copy, 1u);
}

TEST_P(FrameProcedure, MessagesOutsideTheRangeAreNotHandled) {
    std::uint32_t handle = 0;
    // The two middle values lie just outside the handled range, which runs from CODEC_CLOSE to
    // CODEC_DECOMPRESS. The answer -2 keeps an unknown message apart from a refused one, and no
    // instance is needed to get it.
    for (std::uint32_t message : {0u, CODEC_CLOSE - 1, CODEC_DECOMPRESS + 1, 0xFFFFFFFFu}) {
        EXPECT_EQ(module_(&handle, message), -2) << message;
    }
}

TEST_P(FrameProcedure, NameQueries) {
    const std::string &name = GetParam().codecName;
    // The counted length includes the closing zero byte, so a name of 8 characters would give 9.
    const std::uint32_t expected = static_cast<std::uint32_t>(name.size() + 1);
    std::array<char, 64> buffer;
    buffer.fill('#');
    std::uint32_t count = 0;
    EXPECT_EQ(module_(nullptr, CODEC_QUERYNAME, buffer.data(), &count), 0);
    EXPECT_EQ(count, expected);
    EXPECT_EQ(std::string(buffer.data()), name);
    EXPECT_EQ(buffer[expected - 1], '\0');
    EXPECT_EQ(buffer[expected], '#');  // exactly the counted bytes
    std::uint32_t length = 0;
    EXPECT_EQ(module_(nullptr, CODEC_QUERYNAMELENGTH, &length), 0);
    EXPECT_EQ(length, expected);

    buffer.fill('#');
    // The value 99 and the refilled buffer show that a refused query writes nothing, even when
    // just one of its two pointers is null.
    count = 99;
    EXPECT_EQ(module_(nullptr, CODEC_QUERYNAME, nullptr, &count), ERR_BAD_HANDLE);
    EXPECT_EQ(module_(nullptr, CODEC_QUERYNAME, buffer.data(), nullptr), ERR_BAD_HANDLE);
    EXPECT_EQ(module_(nullptr, CODEC_QUERYNAMELENGTH, nullptr), ERR_BAD_HANDLE);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(buffer[0], '#');
}

TEST_P(FrameProcedure, SkipFlagAndConsumedSource) {
    std::uint32_t &handle = NewHandle();
    ASSERT_EQ(OpenInto(handle, &open_), 0);
    std::vector<std::uint8_t> frame(4096, 0);
    std::vector<std::uint8_t> picture(8 * 4 * 3, 0xAB);
    DecompressRecord record{};
    // Bit 0 asks to skip the frame. The call clears that bit alone, so 0x80000001 becomes
    // 0x80000000, and it consumes the source without painting.
    record.flags = 0x80000001u;
    record.source = frame.data();
    record.sourceLength = static_cast<std::uint32_t>(frame.size());
    record.destination = picture.data();
    record.destinationLength = static_cast<std::uint32_t>(picture.size());
    record.auxInfo = &record;
    EXPECT_EQ(module_(&handle, CODEC_DECOMPRESS, &record), 0);
    EXPECT_EQ(record.flags, 0x80000000u);
    EXPECT_EQ(record.source, nullptr);
    EXPECT_EQ(record.sourceLength, 0u);
    EXPECT_EQ(picture, std::vector<std::uint8_t>(picture.size(), 0xAB));

    record.flags = 3;
    record.source = frame.data();
    record.sourceLength = 10;
    // A null auxInfo is refused before anything else happens: flags stay 3 although bit 0 is set,
    // and the source is not consumed.
    record.auxInfo = nullptr;
    EXPECT_EQ(module_(&handle, CODEC_DECOMPRESS, &record), ERR_BAD_HANDLE);
    EXPECT_EQ(record.flags, 3u);
    EXPECT_EQ(record.source, frame.data());
    EXPECT_EQ(record.sourceLength, 10u);
    EXPECT_EQ(module_(&handle, CODEC_DECOMPRESS, nullptr), ERR_BAD_HANDLE);
}

TEST_P(FrameProcedure, CallsThatCannotBeDecodedWriteNothing) {
    std::uint32_t &handle = NewHandle();
    ASSERT_EQ(OpenInto(handle, &open_), 0);
    std::vector<std::uint8_t> frame(4096, 0x11);
    // The 16 bytes past the 96 of the picture would show a write beyond its end.
    std::vector<std::uint8_t> picture(8 * 4 * 3 + 16, 0xAB);
    struct Case {
        bool nullSource, nullDestination;
        std::uint32_t destinationLength;
    };
    // Each case has one thing wrong: a destination of 95 bytes where 8 * 4 * 3 = 96 are needed, no
    // source, or no destination. All three still answer 0 and consume the source, so the return
    // value does not tell that nothing was painted.
    for (Case c : {Case{false, false, 8 * 4 * 3 - 1}, Case{true, false, 8 * 4 * 3}, Case{false, true, 8 * 4 * 3}}) {
        DecompressRecord record{};
        record.source = c.nullSource ? nullptr : frame.data();
        record.sourceLength = static_cast<std::uint32_t>(frame.size());
        record.destination = c.nullDestination ? nullptr : picture.data();
        record.destinationLength = c.destinationLength;
        record.auxInfo = &record;
        EXPECT_EQ(module_(&handle, CODEC_DECOMPRESS, &record), 0);
        EXPECT_EQ(record.source, nullptr);
        EXPECT_EQ(record.sourceLength, 0u);
        EXPECT_EQ(picture, std::vector<std::uint8_t>(picture.size(), 0xAB));
    }
}

TEST_P(FrameProcedure, OpenWithNeitherFlag) {
    const ModuleRow &row = GetParam();
    CodecOpenRecord none{0, 0, &source_, &source_};
    std::uint32_t &handle = NewHandle();
    ASSERT_EQ(OpenInto(handle, &none), 0);
    CompressRecord record{};
    // The filler tells a written 0 from a field left alone. A module that answers with a size
    // writes 0 here, as this instance has no picture, and the others do not touch the record.
    record.destinationLength = 0x55555555u;
    EXPECT_EQ(module_(&handle, CODEC_COMPRESS, &record), -1);
    EXPECT_EQ(record.destinationLength, row.compressAnswersSize ? 0u : 0x55555555u);
    // Nothing to decode: a picture of 0 x 0.
    std::vector<std::uint8_t> frame(64, 0);
    std::uint8_t canary = 0xAB;
    // A destination length of 0 is enough for an empty picture, so the canary byte must survive a
    // call that is otherwise complete.
    DecompressRecord decompress{0, 0, 64, frame.data(), 0, &canary, &decompress};
    EXPECT_EQ(module_(&handle, CODEC_DECOMPRESS, &decompress), 0);
    EXPECT_EQ(canary, 0xAB);
}

// Open bits other than the two set-ups change nothing a frame paints; only
// DOVUCVID reads the stream-colour bit (bit 8).
TEST_P(FrameProcedure, OtherOpenBitsChangeNoPicture) {
    const bool readsStreamColour = GetParam().module == "DOVUCVID";
    const std::uint32_t otherBits =
        ~(CODEC_OPEN_COMPRESS | CODEC_OPEN_DECOMPRESS) & ~(readsStreamColour ? CODEC_OPEN_STREAM_COLOUR : 0u);
    std::vector<std::uint8_t> frame(96);
    std::uint32_t seed = 12345;
    // A fixed seed gives the same frame on each run. The byte is taken from bits 16 to 23, because
    // the low bits of such a generator repeat after few steps.
    for (std::uint8_t &byte : frame) byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    std::vector<std::uint8_t> pictures[2];
    for (int withBits = 0; withBits < 2; ++withBits) {
        CodecOpenRecord open = open_;
        if (withBits) open.flags |= otherBits;
        std::uint32_t &handle = NewHandle();
        ASSERT_EQ(OpenInto(handle, &open), 0);
        std::vector<std::uint8_t> &picture = pictures[withBits];
        // Both pictures start from the same fill, so pixels that the frame does not paint compare
        // equal too.
        picture.assign(8 * 4 * 3, 0x5A);
        DecompressRecord record{0,
                                0,
                                static_cast<std::uint32_t>(frame.size()),
                                frame.data(),
                                static_cast<std::uint32_t>(picture.size()),
                                picture.data(),
                                &record};
        ASSERT_EQ(module_(&handle, CODEC_DECOMPRESS, &record), 0);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

TEST_P(FrameProcedure, CompressAnswer) {
    const ModuleRow &row = GetParam();
    // The size answered is width times height, 320 * 240 = 76800, without a factor for the bytes
    // of a pixel.
    source_.width = 320;
    source_.height = 240;
    std::uint32_t &handle = NewHandle();
    ASSERT_EQ(OpenInto(handle, &open_), 0);
    CompressRecord record{};
    if (!row.compressAnswersSize) {
        EXPECT_EQ(module_(&handle, CODEC_COMPRESS, &record), -1);
        // A module that offers no answer gives -1 even for a null handle and a null record, where
        // the others give ERR_BAD_HANDLE.
        EXPECT_EQ(module_(nullptr, CODEC_COMPRESS, nullptr), -1);
        EXPECT_EQ(record.destinationLength, 0u);
        return;
    }
    EXPECT_EQ(module_(&handle, CODEC_COMPRESS, &record), 0);
    EXPECT_EQ(record.destinationLength, 76800u);
    EXPECT_EQ(module_(&handle, CODEC_COMPRESS, nullptr), ERR_BAD_HANDLE);
    std::uint32_t bad = 17;
    EXPECT_EQ(module_(&bad, CODEC_COMPRESS, &record), ERR_BAD_HANDLE);

    // The decompression open still accepts this size; only the size query fails. It answers -1 and
    // replaces the 7 in the record with 0.
    source_.width = 0x10000;  // 65536 * 65536 wraps to 0
    source_.height = 0x10000;
    std::uint32_t &wrapped = NewHandle();
    ASSERT_EQ(OpenInto(wrapped, &open_), 0);
    record.destinationLength = 7;
    EXPECT_EQ(module_(&wrapped, CODEC_COMPRESS, &record), -1);
    EXPECT_EQ(record.destinationLength, 0u);
}

TEST_P(FrameProcedure, ConcurrentOpensNeverShareASlot) {
    // There are more threads than the sixteen slots, so a full table is an expected answer and is
    // counted, not treated as a failure.
    constexpr int kThreads = 24;
    constexpr int kRounds = 200;
    // The array is indexed by the handle itself, 1 to 16, which leaves element 0 unused.
    std::atomic<int> owners[17] = {};
    std::atomic<bool> doubleHanded{false};
    std::atomic<int> noInstance{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                // Each thread keeps its handle locally, since NewHandle grows a vector that has no
                // lock.
                std::uint32_t handle = 0;
                std::int32_t result = OpenInto(handle, &open_);
                if (result == ERR_NO_INSTANCE) {
                    ++noInstance;
                    continue;
                }
                if (result != 0 || handle < 1 || handle > 16) {
                    doubleHanded = true;
                    continue;
                }
                // A count that was not 0 means that another thread holds the same slot at this
                // moment.
                if (owners[handle].fetch_add(1) != 0) doubleHanded = true;
                std::this_thread::yield();
                // The count has to drop before the close. After it another thread may be given the
                // slot at once, and would find the old owner still counted.
                owners[handle].fetch_sub(1);
                if (module_(&handle, CODEC_CLOSE) != 0) doubleHanded = true;
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_FALSE(doubleHanded.load());
    // Every slot is free again: sixteen opens succeed.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(OpenInto(NewHandle(), &open_), 0);
}

// The bit count is part of the test name because a module can have several rows, and names within
// a suite must differ.
INSTANTIATE_TEST_SUITE_P(Modules, FrameProcedure, ::testing::ValuesIn(ModuleRows()),
                         [](const ::testing::TestParamInfo<ModuleRow> &info) {
                             return info.param.module + "_" + std::to_string(info.param.acceptedBitCount);
                         });

}  // namespace
}  // namespace dovu::test
