// SPDX-License-Identifier: BSD-2-Clause
// Which module decodes which stream, and how the loader finds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "codecreg/temporary_registry.h"
#include "media/movie.h"
#include "platform/four_character_code.h"
#include "playback/module_loader.h"
#include "playback/module_table.h"

namespace dovu::test {
namespace {

// A code as AVI stores it.
constexpr std::uint32_t FourCc(std::string_view text) { return FourCharacterCode(text).littleEndian(); }

// The first argument is a code that names no module, so a match can come from the compression
// alone. Numbers and texts may share a module, as 0 and "DIB " do.
TEST(ModuleTable, CodesNameTheirModulesWhateverTheirCase) {
    struct Case {
        std::uint32_t compression;
        const char *module;
        const char *procedure;
    };
    const Case cases[] = {
        {0, "DOVURGB", "dovuRGBEntry"},
        {FourCc("DIB "), "DOVURGB", "dovuRGBEntry"},
        {FourCc("dib "), "DOVURGB", "dovuRGBEntry"},
        {FourCc("cvid"), "DOVUCVID", "dovuCVIDEntry"},
        {FourCc("CVID"), "DOVUCVID", "dovuCVIDEntry"},
        {FourCc("CRAM"), "DOVUCRAM", "dovuCRAMEntry"},
        {FourCc("msvc"), "DOVUCRAM", "dovuCRAMEntry"},
        {FourCc("WHAM"), "DOVUCRAM", "dovuCRAMEntry"},
        {1, "DOVURLE", "dovuRLEEntry"},
        {FourCc("RLE8"), "DOVURLE", "dovuRLEEntry"},
        {FourCc("mrle"), "DOVURLE", "dovuRLEEntry"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(host::CompressionText(c.compression));
        const auto choice = host::FindCodecModule(FourCc("xxxx"), c.compression);
        // Stops the test here, since the next lines read through the result.
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->moduleName, c.module);
        EXPECT_EQ(choice->procedureName, c.procedure);
    }
    // A near miss is refused: "cvi " differs from "cvid" in its last character alone. The first
    // argument is now a code that has a module, and it must not stand in for an unknown
    // compression.
    for (std::uint32_t other : {2u, 3u, FourCc("XVID"), FourCc("cvi "), FourCc("RLE4")}) {
        EXPECT_FALSE(host::FindCodecModule(FourCc("cvid"), other)) << host::CompressionText(other);
    }
}

// A registry file of the user's own chooses instead of the defaults.
TEST(ModuleTable, ChoosesByCompressionThroughTheRegistryWithoutRegardToCase) {
    TemporaryRegistry registry;
    ASSERT_TRUE(registry.ok());
    // The quotes keep the trailing space of "DIB ", and a path may hold a space without them. A
    // module may be written with or without ".so"; the choice gives it without.
    registry.Write(
        "[codec]\ncode = cvid\nmodule = /opt/dovu/My Cinepak.so\nprocedure = myCinepakEntry\n"
        "[codec]\ncode = RLE8\nmodule = DOVURLE.so\nprocedure = dovuRLEEntry\n"
        "[codec]\ncode = \"DIB \"\nmodule = DOVURGB\nprocedure = dovuRGBEntry\n");
    struct Case {
        std::uint32_t compression;
        const char *moduleName;  // nullptr: no choice
        const char *procedureName;
    };
    // The entry for RLE8 also answers for the number 1, and the one for "DIB " for 0. MSVC has a
    // module among the defaults but no entry in this file, so it finds none.
    const Case cases[] = {
        {FourCc("CVID"), "/opt/dovu/My Cinepak", "myCinepakEntry"},
        {FourCc("cViD"), "/opt/dovu/My Cinepak", "myCinepakEntry"},
        {1, "DOVURLE", "dovuRLEEntry"},
        {FourCc("rle8"), "DOVURLE", "dovuRLEEntry"},
        {0, "DOVURGB", "dovuRGBEntry"},
        {FourCc("MSVC"), nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const auto choice = host::FindCodecModule(FourCc("xxxx"), c.compression);
        if (c.moduleName == nullptr) {
            EXPECT_FALSE(choice.has_value()) << c.compression;
            continue;
        }
        ASSERT_TRUE(choice.has_value()) << c.compression;
        EXPECT_EQ(choice->moduleName, c.moduleName);
        EXPECT_EQ(choice->procedureName, c.procedureName);
    }
    EXPECT_EQ(host::ExplainNoCodecModule(), "none registered in the codec registry " + registry.file());

    registry.Write("[codec]\ncode = CVID\n");
    EXPECT_FALSE(host::FindCodecModule(0, FourCc("CVID")).has_value());
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(host::ExplainNoCodecModule().rfind("the codec registry cannot be used: " + registry.file() + ":1:", 0),
              0u);
}

TEST(ModuleLoader, SearchesTheEnvironmentFirstThenTheBuildTreeEachFolderOnce) {
    // An empty item and a repeated folder are put in to be dropped. The build tree's folder is
    // named here as well, and must still come out once.
    setenv("DOVU_MODULE_PATH", "/nowhere/one::/nowhere/two:/nowhere/one:" DOVU_TEST_MODULE_DIR, 1);
    const std::vector<std::string> path = host::ModuleSearchPath();
    // Cleared before the check, so the variable does not reach later tests in this process even
    // when the check fails.
    unsetenv("DOVU_MODULE_PATH");
    // A program run from the build tree: the build tree's modules, and no
    // installed ones.
    EXPECT_EQ(path, (std::vector<std::string>{"/nowhere/one", "/nowhere/two", DOVU_TEST_MODULE_DIR}));
}

TEST(ModuleLoader, LoadsTheNamedProcedureOrSaysWhy) {
    std::string error;
    host::LoadedLibrary library;
    // The folder that does not exist is passed over and the search goes on to the next. The module
    // is named without ".so", which the loaded path then shows.
    ASSERT_TRUE(library.Load("DOVURGB", "dovuRGBEntry", {"/nowhere", DOVU_TEST_MODULE_DIR}, error)) << error;
    EXPECT_NE(library.procedure(), nullptr);
    EXPECT_EQ(std::filesystem::path(library.path()).filename(), "DOVURGB.so");

    host::LoadedLibrary missing;
    // No folder has this module, and the reason must name a folder that was searched, so that a
    // user can see where to install it.
    EXPECT_FALSE(missing.Load("DOVUNONE", "dovuNONEEntry", {"/nowhere", DOVU_TEST_MODULE_DIR}, error));
    EXPECT_NE(error.find("DOVUNONE is not installed"), std::string::npos) << error;
    EXPECT_NE(error.find("/nowhere"), std::string::npos) << error;

    host::LoadedLibrary wrongName;
    // Here the file is found but lacks the procedure, so the reason names the file and the
    // procedure instead of calling the module not installed.
    EXPECT_FALSE(wrongName.Load("DOVURGB", "dovuCVIDEntry", {DOVU_TEST_MODULE_DIR}, error));
    EXPECT_NE(error.find("DOVURGB.so does not export dovuCVIDEntry"), std::string::npos) << error;

    // DOVUCODC links the registry library, which exports mmioCodecRegistry:
    // not the module's own procedure.
    host::LoadedLibrary dependency;
    // A symbol lookup on a library's handle also searches the libraries it depends on, so finding
    // the name is not enough: the load must fail when the symbol belongs to another library.
    EXPECT_FALSE(dependency.Load("DOVUCODC", "mmioCodecRegistry", {DOVU_TEST_MODULE_DIR}, error));
    EXPECT_NE(error.find("DOVUCODC.so does not export mmioCodecRegistry"), std::string::npos) << error;
}

}  // namespace
}  // namespace dovu::test
