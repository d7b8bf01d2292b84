// SPDX-License-Identifier: BSD-2-Clause
// Cinepak memory and tables, through the module's static library: the
// colour and clamp tables, entry numbers past 255, and every allocation of
// open and of a frame's stores failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "cvid/cinepak_frame_builder.h"
#include "cvid/cinepak_instance.h"
#include "cvid/cinepak_tables.h"
#include "dovu/codec.h"
#include "frame/module_entries.h"
#include "platform/page_allocator.h"

namespace dovu::test {
namespace {

namespace platform = dovu::platform;

class CinepakMemory : public ::testing::Test {
protected:
    void SetUp() override { start_ = platform::PageBlocksOutstanding(); }
    void TearDown() override {
        platform::PageFailAfter(-1);
        platform::PageFailAll(false);
        EXPECT_EQ(platform::PageBlocksOutstanding(), start_);
    }

    std::int32_t Open(std::uint32_t &handle, std::uint32_t flags, std::uint32_t destinationWidth = 8) {
        source_.width = 8;
        source_.height = 8;
        source_.bitCount = 24;
        source_.colorEncoding = 4;
        destination_ = source_;
        destination_.width = destinationWidth;
        destination_.colorEncoding = 8;
        CodecOpenRecord record{flags, 0, &source_, &destination_};
        return dovuCVIDEntry(&handle, CODEC_OPEN, reinterpret_cast<std::uintptr_t>(&record), 0);
    }
    std::int32_t Close(std::uint32_t &handle) { return dovuCVIDEntry(&handle, CODEC_CLOSE, 0, 0); }
    std::int32_t Decode(std::uint32_t handle, const Bytes &frame) {
        DecompressRecord record{0,
                                0,
                                static_cast<std::uint32_t>(frame.size()),
                                frame.data(),
                                static_cast<std::uint32_t>(picture_.size()),
                                picture_.data(),
                                &record};
        return dovuCVIDEntry(&handle, CODEC_DECOMPRESS, reinterpret_cast<std::uintptr_t>(&record), 0);
    }

    std::int64_t start_ = 0;
    VideoFormatHeader source_{};
    VideoFormatHeader destination_{};
    std::vector<std::uint8_t> picture_ = std::vector<std::uint8_t>(8 * 8 * 3, 0xCD);
};

TEST_F(CinepakMemory, ColourTablesHoldTheConversionIntegers) {
    CinepakInstance instance{};
    ASSERT_TRUE(CinepakBuildTables(instance));
    ASSERT_TRUE(CinepakBuildClamp(instance));
    struct Row {
        int index;
        std::int32_t blue, red, greenU, greenV;
    };
    for (const Row &row : {Row{0, -226, -179, 2875706, 6000135}, Row{127, -1, -1, 11277, 56169},
                           Row{128, 1, 1, -11277, 9367}, Row{255, 226, 179, -2875706, -5934599}}) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(instance.blueFromU[row.index], row.blue);
        EXPECT_EQ(instance.redFromV[row.index], row.red);
        EXPECT_EQ(instance.greenFromU[row.index], row.greenU);
        EXPECT_EQ(instance.greenFromV[row.index], row.greenV);
    }
    for (int v = -256; v < 640; ++v) {
        const int expected = v < 0 ? 0 : v > 255 ? 255 : v;
        ASSERT_EQ(instance.clampBlock[kClampZero + v], expected) << v;
    }
    CinepakReleaseMemory(instance);
    EXPECT_EQ(instance.blueFromU, nullptr);
    EXPECT_EQ(instance.clampBlock, nullptr);
}

// An entry converted and placed as the codebook chunks place it: cell
// e + 256 k holds sample k - number / 256 of the stream entry, in both store
// layouts; a V1 store holds each sample twice, side by side.
template <class Codebook>
void CheckCellsWritten(const CinepakInstance &instance) {
    const std::uint8_t entry[6] = {10, 20, 30, 40, 0, 0};  // chroma index 128: Y+1, Y-1, Y+1
    struct Case {
        std::uint32_t number;
        std::vector<std::pair<int, int>> written;  // (entry, sample) cells that change
    };
    for (const Case &c : {Case{5, {{5, 0}, {5, 1}, {5, 2}, {5, 3}}}, Case{256, {{0, 1}, {0, 2}, {0, 3}}},
                          Case{1000, {{232, 3}}}, Case{1024, {}}, Case{5000, {}}}) {
        SCOPED_TRACE(c.number);
        Codebook store{};
        std::uint32_t pixels[4];
        CinepakEntryConverter(instance).Convert(entry, pixels);
        CinepakPlaceEntry(store, c.number, pixels);
        int changed = 0;
        for (int e = 0; e < 256; ++e) {
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t *pixel = store.Sample(static_cast<std::uint8_t>(e), k);
                if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) continue;
                ++changed;
            }
        }
        EXPECT_EQ(changed, static_cast<int>(c.written.size()));
        int changedBytes = 0;
        const auto *raw = reinterpret_cast<const std::uint8_t *>(&store);  // all of the store
        for (std::size_t i = 0; i < sizeof store; ++i) changedBytes += raw[i] != 0;
        for (const auto &[e, k] : c.written) {
            const std::uint8_t *pixel = store.Sample(static_cast<std::uint8_t>(e), k);
            const int luma = entry[k - static_cast<int>(c.number / 256)];
            EXPECT_EQ(pixel[0], luma + 1);
            EXPECT_EQ(pixel[1], luma - 1);
            EXPECT_EQ(pixel[2], luma + 1);
            if constexpr (std::is_same_v<Codebook, CinepakV1Codebook>) {
                EXPECT_EQ(pixel[3], pixel[0]);
                EXPECT_EQ(pixel[4], pixel[1]);
                EXPECT_EQ(pixel[5], pixel[2]);
            }
        }
        // Nothing but the written samples changes (the luma and chroma give
        // no zero byte), in the entry's padding neither.
        const int perSample = std::is_same_v<Codebook, CinepakV1Codebook> ? 6 : 3;
        const int expectedBytes = c.number == 5 ? 4 * perSample : c.number == 256 ? 3 * perSample : -1;
        if (expectedBytes >= 0) {
            EXPECT_EQ(changedBytes, expectedBytes);
        }
    }
}

TEST_F(CinepakMemory, EntryNumbersPastTheCodebookWriteOnlyCellsBelow1024) {
    CinepakInstance instance{};
    ASSERT_TRUE(CinepakBuildTables(instance));
    ASSERT_TRUE(CinepakBuildClamp(instance));
    {
        SCOPED_TRACE("V4 store");
        CheckCellsWritten<CinepakV4Codebook>(instance);
    }
    {
        SCOPED_TRACE("V1 store");
        CheckCellsWritten<CinepakV1Codebook>(instance);
    }
    CinepakReleaseMemory(instance);
}

// The channel offsets of a chroma pair as each conversion defines them,
// computed from its coefficients alone (no table of the instance).
struct ModelOffsets {
    int blue, green, red;
};

// Coefficient c as the system conversion carries it: the single-precision
// number nearest to c / 2 * 65536 + 0.5, which x, twice the chroma value,
// multiplies into 1/65536 of a level.
double SystemCoefficient(double c) { return static_cast<float>(c / 2 * 65536 + 0.5); }

// The system conversion: blue Y + 1.772 U, red Y + 1.402 V, green
// Y - 0.34414 U - 0.71414 V, U and V the chroma index less 127.5.  Blue and
// red are rounded to the nearest level, a half up.  Green's two products are
// each truncated toward zero to a whole 1/65536 of a level before they are
// added with a half and the floor is taken: at chroma indices 174 and 152
// the exact sum is -33.50002 levels, and the conversion gives -33.  Every
// product and sum here is exact in double precision.
ModelOffsets SystemOffsets(int uByte, int vByte) {
    const double xu = 2 * (uByte ^ 0x80) - 255;
    const double xv = 2 * (vByte ^ 0x80) - 255;
    const auto nearest = [](double scaled) { return static_cast<int>(std::floor((scaled + 32768) / 65536)); };
    const double greenScaled =
        std::trunc(xu * -SystemCoefficient(0.34414)) + std::trunc(xv * -SystemCoefficient(0.71414));
    return {nearest(xu * SystemCoefficient(1.772)), nearest(greenScaled), nearest(xv * SystemCoefficient(1.402))};
}

// The stream conversion: blue Y + 2u, green Y - u / 2 - v (halved toward
// zero), red Y + 2v, u and v the chroma bytes as signed numbers.
ModelOffsets StreamOffsets(int uByte, int vByte) {
    const int u = static_cast<std::int8_t>(uByte), v = static_cast<std::int8_t>(vByte);
    return {2 * u, -(u / 2) - v, 2 * v};
}

// Every chroma pair with every luma in every sample position: the first
// entry whose pixels from the clamp-table path or from the path the build
// decodes with (the saturating one where the target has SSE2) differ from
// the model's, named with its six bytes; "" when none does.
std::string FirstDifferingEntry(const CinepakEntryConverter &converter, CinepakColour colour) {
    const auto limit = [](int value) { return static_cast<std::uint32_t>(std::clamp(value, 0, 255)); };
    for (int uByte = 0; uByte < 256; ++uByte) {
        for (int vByte = 0; vByte < 256; ++vByte) {
            const ModelOffsets offsets =
                colour == CinepakColour::System ? SystemOffsets(uByte, vByte) : StreamOffsets(uByte, vByte);
            for (int group = 0; group < 256; ++group) {
                const std::uint8_t bytes[6] = {
                    static_cast<std::uint8_t>(group),       static_cast<std::uint8_t>(group + 64),
                    static_cast<std::uint8_t>(group + 128), static_cast<std::uint8_t>(group + 192),
                    static_cast<std::uint8_t>(uByte),       static_cast<std::uint8_t>(vByte)};
                std::uint32_t byTable[4], used[4];
                converter.ConvertByClampTable(bytes, byTable);
                converter.Convert(bytes, used);
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t expected = limit(bytes[k] + offsets.blue) |
                                                   limit(bytes[k] + offsets.green) << 8 |
                                                   limit(bytes[k] + offsets.red) << 16;
                    const std::uint32_t *paths[2] = {byTable, used};
                    for (int path = 0; path < 2; ++path) {
                        if (paths[path][k] == expected) continue;
                        char text[160];
                        std::snprintf(text, sizeof text,
                                      "entry %02X %02X %02X %02X %02X %02X: sample %d by the %s is %06X, "
                                      "the model gives %06X (red green blue)",
                                      bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], k,
                                      path == 0 ? "clamp table" : "decoding path", paths[path][k], expected);
                        return text;
                    }
                }
            }
        }
    }
    return "";
}

TEST_F(CinepakMemory, EntryConversionMatchesTheModelForEveryChromaPairAndLuma) {
    for (const CinepakColour colour : {CinepakColour::System, CinepakColour::Stream}) {
        SCOPED_TRACE(colour == CinepakColour::Stream ? "stream colour" : "system colour");
        CinepakInstance instance{};
        ASSERT_TRUE(CinepakBuildTables(instance, colour));
        ASSERT_TRUE(CinepakBuildClamp(instance));
        EXPECT_EQ(FirstDifferingEntry(CinepakEntryConverter(instance), colour), "");
        CinepakReleaseMemory(instance);
    }
}

// The stream conversion's offsets at the ends and the middle of the chroma
// range, where halving toward zero and the floor part.
TEST_F(CinepakMemory, StreamColourOffsets) {
    CinepakInstance instance{};
    ASSERT_TRUE(CinepakBuildTables(instance, CinepakColour::Stream));
    ASSERT_TRUE(CinepakBuildClamp(instance));
    const CinepakEntryConverter converter(instance);
    struct Case {
        std::uint8_t y, u, v;
        std::uint32_t pixel;  // blue | green << 8 | red << 16
    };
    const Case cases[] = {
        {100, 0x00, 0x00, 0x64'64'64},  // no chroma: grey stays grey
        {100, 0xFF, 0x00, 0x64'64'62},  // u = -1: blue 98, green 100 - 0
        {100, 0xFD, 0x00, 0x64'65'5E},  // u = -3: green 100 + 1 (the floor gives 102)
        {0, 0x80, 0x7F, 0xFE'00'00},    // u = -128, v = 127: blue 0, green 0, red 254
        {255, 0x7F, 0x80, 0x00'FF'FF},  // u = 127, v = -128: red 0, green 255 + 65 limited
        {76, 0xD5, 0x7F, 0xFF'00'00},   // red: blue 76 - 86 and green 76 + 21 - 127 below 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "Y " << int{c.y} << " U " << int{c.u} << " V " << int{c.v});
        const std::uint8_t bytes[6] = {c.y, c.y, c.y, c.y, c.u, c.v};
        std::uint32_t pixels[4];
        converter.Convert(bytes, pixels);
        for (std::uint32_t pixel : pixels) EXPECT_EQ(pixel, c.pixel);
    }
    CinepakReleaseMemory(instance);
}

TEST_F(CinepakMemory, OpenGivesBackEverythingWhenAnyAllocationFails) {
    const std::uint64_t attemptsBefore = platform::PageAllocationsAttempted();
    std::uint32_t handle = 0;
    ASSERT_EQ(Open(handle, CODEC_OPEN_DECOMPRESS), 0);
    const std::uint64_t perOpen = platform::PageAllocationsAttempted() - attemptsBefore;
    EXPECT_EQ(perOpen, 5u);  // four colour tables and the clamp block
    ASSERT_EQ(Close(handle), 0);

    for (std::uint64_t failing = 0; failing < perOpen; ++failing) {
        SCOPED_TRACE(failing);
        platform::PageFailAfter(static_cast<std::int64_t>(failing));
        EXPECT_EQ(Open(handle, CODEC_OPEN_DECOMPRESS), CODEC_REFUSED);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(platform::PageBlocksOutstanding(), start_);
    }
    platform::PageFailAfter(-1);
    // The slot stayed free: the next open takes handle 1 again.
    ASSERT_EQ(Open(handle, CODEC_OPEN_DECOMPRESS), 0);
    EXPECT_EQ(handle, 1u);
    ASSERT_EQ(Close(handle), 0);
}

TEST_F(CinepakMemory, CompressionTestsFailingAfterTheTablesGiveThemBack) {
    std::uint32_t handle = 0;
    EXPECT_EQ(Open(handle, CODEC_OPEN_DECOMPRESS | CODEC_OPEN_COMPRESS, /*destinationWidth=*/9), CODEC_REFUSED);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(platform::PageBlocksOutstanding(), start_);
}

TEST_F(CinepakMemory, AFrameWhoseStoresCannotBeObtainedIsNotDecoded) {
    const Bytes frame = CinepakFrame()
                            .Strip(4, {V1Full({Grey(10)}), AllV1({0, 0})})
                            .Strip(4, {V1Full({Grey(20)}), AllV1({0, 0})})
                            .Build();
    for (std::int64_t failing = 0; failing < 4; ++failing) {
        SCOPED_TRACE(failing);
        std::uint32_t handle = 0;
        ASSERT_EQ(Open(handle, CODEC_OPEN_DECOMPRESS), 0);
        const std::int64_t opened = platform::PageBlocksOutstanding();
        std::fill(picture_.begin(), picture_.end(), 0xCD);
        platform::PageFailAfter(failing);
        ASSERT_EQ(Decode(handle, frame), 0);
        EXPECT_EQ(picture_, std::vector<std::uint8_t>(picture_.size(), 0xCD));
        EXPECT_EQ(platform::PageBlocksOutstanding(), opened + failing);  // the stores obtained stay
        platform::PageFailAfter(-1);
        ASSERT_EQ(Decode(handle, frame), 0);
        EXPECT_EQ(picture_[0], 11);
        EXPECT_EQ(picture_[(4 * 8) * 3], 21);
        EXPECT_EQ(platform::PageBlocksOutstanding(), opened + 4);
        // Later frames obtain nothing.
        ASSERT_EQ(Decode(handle, frame), 0);
        EXPECT_EQ(platform::PageBlocksOutstanding(), opened + 4);
        ASSERT_EQ(Close(handle), 0);
        EXPECT_EQ(platform::PageBlocksOutstanding(), start_);
    }
}

}  // namespace
}  // namespace dovu::test
