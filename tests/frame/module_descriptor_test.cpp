// SPDX-License-Identifier: BSD-2-Clause
// Each module's descriptor, which the frame and the fuzz targets read, held
// against the test's own table of what every module must answer
// (module_rows.cpp): a wrong value in a descriptor fails here by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/module_descriptor.h"
#include "module_rows.h"
#include "rgb/rgb_descriptor.h"
#ifdef DOVU_HAVE_DOVUCVID
#include "cvid/cinepak_descriptor.h"
#endif
#ifdef DOVU_HAVE_DOVUCRAM
#include "cram/cram_descriptor.h"
#endif
#ifdef DOVU_HAVE_DOVURLE
#include "rle/rle_descriptor.h"
#endif

namespace dovu::test {
namespace {

struct Described {
    const ModuleDescription *description;
    bool decodes;  // the descriptor names a decoder
};

template <class DecoderInstance>
Described Describe(const ModuleDescriptor<DecoderInstance> &descriptor) {
    return {&descriptor, descriptor.decode != nullptr};
}

const std::vector<Described> &Descriptors() {
    static const std::vector<Described> descriptors = {
        Describe(kRgbDescriptor),
#ifdef DOVU_HAVE_DOVUCVID
        Describe(kCinepakDescriptor),
#endif
#ifdef DOVU_HAVE_DOVUCRAM
        Describe(kCramDescriptor),
#endif
#ifdef DOVU_HAVE_DOVURLE
        Describe(kRleDescriptor),
#endif
    };
    return descriptors;
}

std::string ModuleOf(const ModuleDescription &description) { return std::string("DOVU") + description.code; }

const Described *DescriptorOf(const std::string &module) {
    for (const Described &described : Descriptors()) {
        if (ModuleOf(*described.description) == module) return &described;
    }
    return nullptr;
}

class ModuleDescriptorRow : public ::testing::TestWithParam<ModuleRow> {};

TEST_P(ModuleDescriptorRow, GivesTheTablesValues) {
    const ModuleRow &row = GetParam();
    const Described *described = DescriptorOf(row.module);
    ASSERT_NE(described, nullptr) << "no descriptor has the code of " << row.module;
    const ModuleDescription &description = *described->description;
    EXPECT_EQ(std::string("dovu") + description.code + "Entry", row.entry);
    EXPECT_EQ(description.name, row.codecName);
    EXPECT_EQ(description.NameBytes(), row.codecName.size() + 1);
    EXPECT_TRUE(description.AcceptsBitCount(row.acceptedBitCount));
    EXPECT_EQ(description.TakesPalette(row.acceptedBitCount), row.acceptedNeedsPalette);
    for (std::uint16_t bitCount : row.refusedBitCounts) {
        EXPECT_FALSE(description.AcceptsBitCount(bitCount)) << "bit count " << bitCount;
    }
    EXPECT_EQ(description.compressionSetUp == CompressionSetUp::Refused, row.compressionRefused);
    EXPECT_EQ(description.compressAnswer == CompressAnswer::PictureSize, row.compressAnswersSize);
    EXPECT_TRUE(described->decodes);
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleDescriptorRow, ::testing::ValuesIn(ModuleRows()),
                         [](const ::testing::TestParamInfo<ModuleRow> &info) {
                             return info.param.module + "_" + std::to_string(info.param.acceptedBitCount);
                         });

// Every bit count a descriptor takes is one that the table takes for it, so
// a descriptor cannot take more than its module should.
TEST(ModuleDescriptors, TakeOnlyTheTablesBitCounts) {
    for (const Described &described : Descriptors()) {
        const ModuleDescription &description = *described.description;
        for (std::uint16_t bitCount : {description.bitCounts.first, description.bitCounts.second}) {
            bool inTable = false;
            for (const ModuleRow &row : ModuleRows()) {
                inTable = inTable || (row.module == ModuleOf(description) && row.acceptedBitCount == bitCount);
            }
            EXPECT_TRUE(inTable) << ModuleOf(description) << " takes bit count " << bitCount;
        }
    }
}

}  // namespace
}  // namespace dovu::test
