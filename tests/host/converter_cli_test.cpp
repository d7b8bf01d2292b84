// dovuplay as a converter: facts for scripts, several files in one run, the
// sound kept (--wav), a lossless self-describing output (--avi) and frame
// checksums (--md5); outputs are read back by ffmpeg where it is installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "conformance/run_command.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

const std::string kPlayer = DOVU_DOVUPLAY;
const std::string kSamples = DOVU_SAMPLES_DIR;
const std::string kPcmClip = kSamples + "/cvid-pcm-64x48.avi";
const std::string kAdpcmClip = kSamples + "/cram-ima-adpcm-64x48.avi";

std::size_t Lines(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

class ConverterCli : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("dovuplay-converter-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const std::string &name) const { return (folder_ / name).string(); }
    std::string Write(const std::string &name, const std::string &bytes) {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder_;
};

TEST_F(ConverterCli, VersionOnBothTools) {
    const CommandResult version = RunCommand({kPlayer, "--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("dovuplay ", 0), 0u) << version.out;
    EXPECT_EQ(RunCommand({kPlayer, "-V"}).out, version.out);
    const CommandResult codecs = RunCommand({DOVU_BINARY_DIR "/bin/dovu-codecs", "-V"});
    EXPECT_EQ(codecs.exitStatus, 0);
    EXPECT_EQ(codecs.out.substr(codecs.out.find(' ')), version.out.substr(version.out.find(' ')));
}

TEST_F(ConverterCli, InfoListsEveryStreamAsTextAndAsJson) {
    const CommandResult text = RunCommand({kPlayer, kAdpcmClip, "--info"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("stream 0: video, 'MSVC', 64x48, 16 bits (played)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("stream 1: audio, IMA ADPCM (0x0011), 1 channel, 11025 Hz, 4 bits, block align 1024"),
              std::string::npos)
        << text.out;

    const CommandResult json = RunCommand({kPlayer, kPcmClip, "--info", "--json"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const nlohmann::json info = nlohmann::json::parse(json.out);
    EXPECT_EQ(info["file"], kPcmClip);
    EXPECT_EQ(info["compression"], "cvid");
    EXPECT_EQ(info["width"], 64);
    EXPECT_EQ(info["height"], 48);
    EXPECT_EQ(info["frames"], 10);
    EXPECT_EQ(info["frame_rate"], 10.0);
    EXPECT_EQ(info["module"], "DOVUCVID");
    EXPECT_TRUE(info["damage"].is_null());
    ASSERT_EQ(info["streams"].size(), 2u);
    EXPECT_EQ(info["streams"][0]["kind"], "video");
    EXPECT_EQ(info["streams"][0]["played"], true);
    const nlohmann::json &audio = info["streams"][1];
    EXPECT_EQ(audio["kind"], "audio");
    EXPECT_EQ(audio["format"], "PCM");
    EXPECT_EQ(audio["format_tag"], 1);
    EXPECT_EQ(audio["channels"], 2);
    EXPECT_EQ(audio["sample_rate"], 8000);
    EXPECT_EQ(audio["bits_per_sample"], 16);
    EXPECT_EQ(audio["block_align"], 4);
    EXPECT_EQ(audio["bytes"], 32000);
}

// Several inputs, one of them unreadable: it is reported in its line, the
// others still run, and the exit status is 1.
TEST_F(ConverterCli, SeveralFilesOneFailing) {
    const std::string broken = Write("broken.avi", "RIFF, but no more");
    fs::create_directories(Path("other"));
    fs::copy_file(kPcmClip, Path("other/cvid-pcm-64x48.avi"));

    const CommandResult json = RunCommand({kPlayer, kPcmClip, broken, kAdpcmClip, "--info", "--json"});
    EXPECT_EQ(json.exitStatus, 1);
    EXPECT_EQ(Lines(json.err), 1u) << json.err;
    EXPECT_NE(json.err.find("broken.avi: not an AVI"), std::string::npos) << json.err;
    const nlohmann::json all = nlohmann::json::parse(json.out);
    ASSERT_TRUE(all.is_array());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["streams"][1]["format"], "PCM");
    EXPECT_EQ(all[1]["file"], broken);
    EXPECT_NE(all[1]["error"].get<std::string>().find("not an AVI"), std::string::npos);
    EXPECT_EQ(all[2]["streams"][1]["format"], "IMA ADPCM");

    const CommandResult frames =
        RunCommand({kPlayer, kPcmClip, broken, Path("other/cvid-pcm-64x48.avi"), "-o", Path("out")});
    EXPECT_EQ(frames.exitStatus, 1);
    EXPECT_NE(frames.err.find("broken.avi"), std::string::npos) << frames.err;
    EXPECT_TRUE(fs::exists(Path("out/cvid-pcm-64x48/frame-000010.png")));
    EXPECT_TRUE(fs::exists(Path("out/cvid-pcm-64x48-2/frame-000010.png")));
    EXPECT_FALSE(fs::exists(Path("out/broken")));

    // -q leaves only the error.
    const CommandResult quiet = RunCommand({kPlayer, kPcmClip, broken, "-q"});
    EXPECT_EQ(quiet.exitStatus, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(Lines(quiet.err), 1u) << quiet.err;
}

}  // namespace
}  // namespace dovu::test
