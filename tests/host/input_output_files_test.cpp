// SPDX-License-Identifier: BSD-2-Clause
// What dovuplay reads and writes as files: an output is never its own
// input, by whatever name, and an input may be a pipe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conformance/run_command.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

const std::string kPlayer = DOVU_DOVUPLAY;
const std::string kSoundClip = std::string(DOVU_SAMPLES_DIR) + "/cvid-pcm-64x48.avi";

std::size_t Lines(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class InputOutputFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
    std::string Path(const std::string &name) const { return scratch_.Path(name); }

    TemporaryFolder scratch_{"dovuplay-files"};
};

// Each output named as the input, through another path, a hard link or a
// symbolic link (the same device and inode), is refused before anything is
// written, -y or not; the input is left as it was.
TEST_F(InputOutputFiles, AnOutputThatIsTheInputIsRefused) {
    const std::string original = ReadFile(kSoundClip);
    const std::string input = Path("clip.avi");
    fs::create_directories(Path("frames"));
    const std::string inFrames = Path("frames/frame-000001.png");
    struct Case {
        const char *what;
        std::string input;
        std::vector<std::string> args;
        std::string named;  // the output the message names
    };
    const Case cases[] = {
        {"--wav through a hard link of another name", input, {"--wav", Path("same.wav")}, Path("same.wav")},
        {"--avi by another path", input, {"--avi", Path("./clip.avi")}, Path("./clip.avi")},
        {"--sheet through a hard link", input, {"--sheet", Path("hard.png")}, Path("hard.png")},
        {"--avi through a symbolic link", input, {"--avi", Path("soft.avi")}, Path("soft.avi")},
        {"a frame of -o", inFrames, {"-o", Path("frames")}, inFrames},
        {"the folder of -o", input, {"-o", Path("soft.avi")}, "folder " + Path("soft.avi")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &made : {input, inFrames, Path("hard.png"), Path("same.wav"), Path("soft.avi")}) {
            fs::remove(made);
        }
        fs::copy_file(kSoundClip, c.input);
        if (c.input == input) {
            fs::create_hard_link(input, Path("hard.png"));
            fs::create_hard_link(input, Path("same.wav"));
            fs::create_symlink(input, Path("soft.avi"));
        }
        std::vector<std::string> argv = {kPlayer, c.input, "-y"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandResult run = RunCommand(argv);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(c.input + ": the output " + c.named + " is the input file itself"), std::string::npos)
            << run.err;
        EXPECT_TRUE(ReadFile(c.input) == original) << "the input is unchanged";
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(scratch_.path())) {
            EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file: " << entry.path();
        }
        if (c.input == inFrames) {
            EXPECT_EQ(std::distance(fs::directory_iterator(Path("frames")), fs::directory_iterator()), 1)
                << "no frame beside the input";
        }
    }
}

// Standard output sent into the input (>>) would write into what is read.
TEST_F(InputOutputFiles, StandardOutputIntoTheInputIsRefused) {
    if (!ProgramInPath("bash")) GTEST_SKIP() << "needs bash";
    const std::string input = Path("clip.avi");
    fs::copy_file(kSoundClip, input);
    for (const char *output : {"--md5", "--info", "--raw"}) {
        SCOPED_TRACE(output);
        const CommandResult run = RunCommand({"bash", "-c", "\"$0\" \"$1\" \"$2\" >>\"$1\"", kPlayer, input, output});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "dovuplay: " + input + ": standard output is the input file itself; send it elsewhere\n");
        EXPECT_TRUE(ReadFile(input) == ReadFile(kSoundClip)) << "the input is unchanged";
    }
}

// Standard input and the pipes /dev/stdin and /dev/fd/N name are read
// whole, and play as the file does.
TEST_F(InputOutputFiles, AnInputFromAPipePlaysAsTheFile) {
    if (!ProgramInPath("bash")) GTEST_SKIP() << "needs bash";
    const CommandResult file = RunCommand({kPlayer, kSoundClip, "--md5"});
    ASSERT_EQ(file.exitStatus, 0) << file.err;
    ASSERT_EQ(Lines(file.out), 10u);
    for (const char *script : {"cat \"$1\" | \"$0\" - --md5", "cat \"$1\" | \"$0\" /dev/stdin --md5",
                               "\"$0\" /dev/fd/3 --md5 3< <(cat \"$1\")"}) {
        SCOPED_TRACE(script);
        const CommandResult piped = RunCommand({"bash", "-c", script, kPlayer, kSoundClip});
        EXPECT_EQ(piped.exitStatus, 0) << piped.err;
        EXPECT_EQ(piped.out, file.out);
    }
    const CommandResult info = RunCommand({"bash", "-c", "cat \"$1\" | \"$0\" - --info", kPlayer, kSoundClip});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("file: -\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("frames: 10\n"), std::string::npos) << info.out;
    const CommandResult wav =
        RunCommand({"bash", "-c", "cat \"$1\" | \"$0\" - --wav \"$2\"", kPlayer, kSoundClip, Path("piped.wav")});
    EXPECT_EQ(wav.exitStatus, 0) << wav.err;
    ASSERT_EQ(RunCommand({kPlayer, kSoundClip, "--wav", Path("file.wav")}).exitStatus, 0);
    EXPECT_TRUE(ReadFile(Path("piped.wav")) == ReadFile(Path("file.wav")));

    // A device is neither a file nor a pipe; an empty pipe is an empty file.
    const CommandResult device = RunCommand({"bash", "-c", "\"$0\" - --info </dev/null", kPlayer});
    EXPECT_EQ(device.exitStatus, 1);
    EXPECT_NE(device.err.find("dovuplay: -: cannot open: is not a regular file or a pipe"), std::string::npos)
        << device.err;
    const CommandResult empty = RunCommand({"bash", "-c", "true | \"$0\" - --info", kPlayer});
    EXPECT_EQ(empty.exitStatus, 1);
    EXPECT_NE(empty.err.find("dovuplay: -: the file is empty"), std::string::npos) << empty.err;
}

}  // namespace
}  // namespace dovu::test
