// The player's module choice through the codec registry.
#include <gtest/gtest.h>

#include <string>

#include "codecreg/temporary_registry.h"
#include "playback/module_table.h"
#include "platform/four_character_code.h"

namespace {

using dovu::host::FindCodecModule;
// A code as AVI stores it.
constexpr std::uint32_t FourCc(std::string_view text) { return dovu::FourCharacterCode(text).littleEndian(); }

// Each row asks for a module by compression alone. Codes match without regard to case in both
// directions: the file's cvid is found by CVID and cViD, its RLE8 by rle8.
TEST(ModuleTable, ChoosesByCompressionThroughTheRegistryWithoutRegardToCase) {
    dovu::test::TemporaryRegistry registry;
    ASSERT_TRUE(registry.ok());
    registry.Write(
        "[codec]\ncode = cvid\nmodule = /opt/dovu/My Cinepak.so\nprocedure = myCinepakEntry\n"
        "[codec]\ncode = RLE8\nmodule = DOVURLE.so\nprocedure = dovuRLEEntry\n"
        "[codec]\ncode = \"DIB \"\nmodule = DOVURGB\nprocedure = dovuRGBEntry\n");
    struct Case {
        std::uint32_t compression;
        const char *moduleName;  // nullptr: no choice
        const char *procedureName;
    };
    // The expected names lack the .so that two sections carry, so the answer drops that ending;
    // DOVURGB, written without it, comes back unchanged. The plain numbers 1 and 0 find the RLE8
    // and "DIB " sections.
    const Case cases[] = {
        {FourCc("CVID"), "/opt/dovu/My Cinepak", "myCinepakEntry"},
        {FourCc("cViD"), "/opt/dovu/My Cinepak", "myCinepakEntry"},
        {1, "DOVURLE", "dovuRLEEntry"},
        {FourCc("rle8"), "DOVURLE", "dovuRLEEntry"},
        {0, "DOVURGB", "dovuRGBEntry"},
        {FourCc("MSVC"), nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // No section holds the first code, so a choice can only come from the compression.
        const auto choice = FindCodecModule(FourCc("xxxx"), c.compression);
        if (c.moduleName == nullptr) {
            EXPECT_FALSE(choice.has_value()) << c.compression;
            continue;
        }
        ASSERT_TRUE(choice.has_value()) << c.compression;
        EXPECT_EQ(choice->moduleName, c.moduleName);
        EXPECT_EQ(choice->procedureName, c.procedureName);
    }
    EXPECT_EQ(dovu::host::ExplainNoCodecModule(), "none registered in the codec registry " + registry.file());

    registry.Write("[codec]\ncode = CVID\n");
    EXPECT_FALSE(FindCodecModule(0, FourCc("CVID")).has_value());
    EXPECT_EQ(dovu::host::ExplainNoCodecModule().rfind("the codec registry cannot be used: " + registry.file() + ":1:", 0),
              0u);
}

}  // namespace
