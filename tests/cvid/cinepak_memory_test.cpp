// Cinepak memory and tables, through the module's static library: the
// colour and clamp tables, entry numbers past 255, and every allocation of
// open and of a frame's stores failing in turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "cvid/cinepak_frame_builder.h"
#include "cvid/cinepak_instance.h"
#include "cvid/cinepak_tables.h"
#include "dovu/codec.h"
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
        DecompressRecord record{0, 0, static_cast<std::uint32_t>(frame.size()), frame.data(),
                                static_cast<std::uint32_t>(picture_.size()), picture_.data(), &record};
        return dovuCVIDEntry(&handle, CODEC_DECOMPRESS, reinterpret_cast<std::uintptr_t>(&record), 0);
    }

    std::int64_t start_ = 0;
    VideoFormatHeader source_{};
    VideoFormatHeader destination_{};
    std::vector<std::uint8_t> picture_ = std::vector<std::uint8_t>(8 * 8 * 3, 0xCD);
};

TEST_F(CinepakMemory, ColourTablesHoldTheConversionIntegers) {
    CinepakInstance instance{};
    ASSERT_EQ(CinepakBuildTables(instance), 0);
    ASSERT_EQ(CinepakBuildClamp(instance), 0);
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

// Cell e + 256 k holds sample k - number / 256 of the stream entry, in both
// store layouts; a V1 store holds each sample twice, side by side.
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
        CinepakStoreEntry(instance, store, c.number, entry);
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
    ASSERT_EQ(CinepakBuildTables(instance), 0);
    ASSERT_EQ(CinepakBuildClamp(instance), 0);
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

// Every chroma pair, with lumas at both ends and in between: each way the
// decoder converts an entry gives the clamp table's pixels, Y + offset
// limited to 0..255 per channel.
TEST_F(CinepakMemory, EntryConversionMatchesTheClampTableForEveryChromaPair) {
    CinepakInstance instance{};
    ASSERT_EQ(CinepakBuildTables(instance), 0);
    ASSERT_EQ(CinepakBuildClamp(instance), 0);
    const CinepakEntryConverter converter(instance);
    const std::uint8_t *clamp = instance.clampBlock + kClampZero;
    const std::uint8_t lumas[][4] = {{0, 1, 2, 3}, {255, 254, 253, 252}, {0, 255, 127, 128}, {30, 200, 77, 226}};
    int mismatches = 0;
    for (int uByte = 0; uByte < 256; ++uByte) {
        for (int vByte = 0; vByte < 256; ++vByte) {
            for (const auto &luma : lumas) {
                const std::uint8_t bytes[6] = {luma[0], luma[1], luma[2], luma[3], static_cast<std::uint8_t>(uByte),
                                               static_cast<std::uint8_t>(vByte)};
                const int u = uByte ^ 0x80, v = vByte ^ 0x80;
                const int blue = instance.blueFromU[u];
                const int green = (instance.greenFromU[u] + instance.greenFromV[v]) >> 16;
                const int red = instance.redFromV[v];
                std::uint32_t expected[4];
                for (int k = 0; k < 4; ++k) {
                    expected[k] = std::uint32_t{clamp[luma[k] + blue]} | std::uint32_t{clamp[luma[k] + green]} << 8 |
                                  std::uint32_t{clamp[luma[k] + red]} << 16;
                }
                std::uint32_t byTable[4], used[4];
                converter.ConvertByClampTable(bytes, byTable);
                converter.Convert(bytes, used);
                for (int k = 0; k < 4; ++k) mismatches += (byTable[k] != expected[k]) + (used[k] != expected[k]);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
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
