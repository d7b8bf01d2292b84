// SPDX-License-Identifier: BSD-2-Clause
// Folders of inputs: a tree of samples with a damaged file, an unreadable
// one, files that are no movie and resource forks' companions, converted
// into a mirrored tree; the closing count, the report's records (sizes and
// SHA-256 of inputs and outputs, what each holds, the check), the exit
// status, a rerun with -n that skips what is done, and an interruption that
// removes only the file being written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "conformance/run_command.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

const std::string kPlayer = DOVU_DOVUPLAY;
const std::string kSamples = DOVU_SAMPLES_DIR;

std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Sha256(const std::string &bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    char hex[2 * EVP_MAX_MD_SIZE + 1];
    for (unsigned int i = 0; i < length; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 2 * length);
}

// The last line of `text`.
std::string LastLine(const std::string &text) {
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Every file under `folder`, relative to it, sorted.
std::vector<std::string> FilesUnder(const fs::path &folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_directory()) files.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FolderTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.ok());
        const fs::path top = Top();
        fs::create_directories(top / "a/b");
        fs::create_directories(top / "__MACOSX/a");
        fs::create_directories(top / ".AppleDouble");
        fs::copy_file(kSamples + "/cvid-pcm-64x48.avi", top / "cvid-pcm-64x48.avi");
        fs::copy_file(kSamples + "/rgb-odd-37x23.avi", top / "a/rgb-odd-37x23.avi");
        fs::copy_file(kSamples + "/qt-raw-37x23.mov", top / "a/b/qt-raw-37x23.mov");
        // Damaged: cut short after its first frames.
        std::ofstream(top / "a/cut.avi", std::ios::binary) << Read(kSamples + "/cvid-320x240.avi").substr(0, 30000);
        // Unreadable: a file without permission, or for root, whom
        // permissions do not stop, a link to nothing.
        if (geteuid() == 0) {
            fs::create_symlink(top / "missing.avi", top / "a/gone.avi");
        } else {
            fs::copy_file(kSamples + "/cvid-pcm-64x48.avi", top / "a/gone.avi");
            chmod((top / "a/gone.avi").c_str(), 0);
        }
        // Companions of resource forks, movies by their bytes but no inputs.
        for (const char *companion : {"a/._rgb-odd-37x23.avi", "__MACOSX/a/._rgb-odd-37x23.avi",
                                      ".AppleDouble/rgb-odd-37x23.avi", "a/rgb-odd-37x23.rsrc"}) {
            fs::copy_file(kSamples + "/rgb-odd-37x23.avi", top / companion);
        }
        // No movies.
        std::ofstream(top / "notes.txt") << "not a movie";
        std::ofstream(top / "sound.wav", std::ios::binary) << std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
    }

    fs::path Top() const { return scratch_.path() / "top"; }
    std::string Path(const std::string &name) const { return scratch_.Path(name); }
    CommandResult Dovuplay(std::vector<std::string> args) const {
        args.insert(args.begin(), kPlayer);
        return RunCommand(args);
    }

    TemporaryFolder scratch_{"dovuplay-tree"};
};

const std::vector<std::string> kMasters = {"a/b/qt-raw-37x23.mkv", "a/cut.mkv", "a/rgb-odd-37x23.mkv",
                                           "cvid-pcm-64x48.mkv"};

TEST_F(FolderTree, ConvertsIntoAMirroredTreeWithItsReport) {
    const CommandResult run =
        Dovuplay({Top().string(), "--to", Path("out/"), "--report", Path("report.json"), "--jobs", "2", "-v"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(LastLine(run.err), "dovuplay: 5 files: 3 converted, 1 damaged, 0 skipped, 1 failed") << run.err;
    EXPECT_NE(run.err.find("notes.txt: not a movie dovuplay reads; passed over"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("sound.wav: not a movie dovuplay reads; passed over"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("._rgb-odd-37x23.avi: a resource fork's companion; passed over"), std::string::npos);
    EXPECT_NE(run.err.find("gone.avi: cannot open"), std::string::npos) << run.err;
    EXPECT_EQ(FilesUnder(Path("out")), kMasters);

    const nlohmann::json report = nlohmann::json::parse(Read(Path("report.json")));
    EXPECT_EQ(report["summary"], nlohmann::json({{"converted", 3}, {"damaged", 1}, {"skipped", 0}, {"failed", 1}}));
    const nlohmann::json &files = report["files"];
    ASSERT_EQ(files.size(), 5u);
    struct Expected {
        const char *input;
        const char *status;
        const char *output;  // under out/, or none
        int frames;
        const char *checked;  // what the check says it found identical
    };
    const Expected expected[] = {
        {"a/b/qt-raw-37x23.mov", "converted", "a/b/qt-raw-37x23.mkv", 10, "10 frames"},
        {"a/cut.avi", "damaged", "a/cut.mkv", 20, "1 frame"},
        {"a/gone.avi", "failed", nullptr, 0, ""},
        {"a/rgb-odd-37x23.avi", "converted", "a/rgb-odd-37x23.mkv", 10, "10 frames"},
        {"cvid-pcm-64x48.avi", "converted", "cvid-pcm-64x48.mkv", 10, "10 frames and 1 audio track"},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        const Expected &e = expected[i];
        const nlohmann::json &record = files[i];
        SCOPED_TRACE(e.input);
        const std::string input = (Top() / e.input).string();
        EXPECT_EQ(record["path"], input);
        EXPECT_EQ(record["status"], e.status);
        EXPECT_GE(record["seconds"].get<double>(), 0.0);
        if (e.output == nullptr) {
            EXPECT_TRUE(record["sha256"].is_null());
            EXPECT_TRUE(record["container"].is_null());
            EXPECT_NE(record["error"].get<std::string>().find("cannot open"), std::string::npos);
            EXPECT_TRUE(record["outputs"].empty());
            EXPECT_TRUE(record["verification"].is_null());
            continue;
        }
        const std::string bytes = Read(input);
        EXPECT_EQ(record["size"], bytes.size());
        EXPECT_EQ(record["sha256"], Sha256(bytes));
        EXPECT_EQ(record["container"], std::string(e.input).ends_with(".mov") ? "quicktime" : "avi");
        EXPECT_EQ(record["frames"], std::string(e.status) == "damaged" ? 1 : e.frames);
        EXPECT_EQ(record["damage"].is_null(), std::string(e.status) != "damaged");
        EXPECT_EQ(record["tracks"][0]["kind"], "video");
        EXPECT_TRUE(record["error"].is_null());
        ASSERT_EQ(record["outputs"].size(), 1u);
        const std::string output = Path("out/") + e.output;
        const std::string written = Read(output);
        EXPECT_EQ(record["outputs"][0]["path"], output);
        EXPECT_EQ(record["outputs"][0]["size"], written.size());
        EXPECT_EQ(record["outputs"][0]["sha256"], Sha256(written));
        EXPECT_EQ(record["verification"]["passed"], true);
        EXPECT_EQ(record["verification"]["result"], "verified: " + std::string(e.checked) + " identical");
    }

    // Again with -n: what is done is skipped and kept as it is; the
    // unreadable file fails again.
    const std::string before = Read(Path("out/cvid-pcm-64x48.mkv"));
    const CommandResult again = Dovuplay({Top().string(), "--to", Path("out/"), "-n", "--report", Path("again.json")});
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_EQ(LastLine(again.err), "dovuplay: 5 files: 0 converted, 0 damaged, 4 skipped, 1 failed") << again.err;
    EXPECT_EQ(Read(Path("out/cvid-pcm-64x48.mkv")), before);
    const nlohmann::json skipped = nlohmann::json::parse(Read(Path("again.json")));
    EXPECT_EQ(skipped["files"][4]["status"], "skipped");
    EXPECT_EQ(skipped["files"][4]["outputs"][0]["sha256"], Sha256(before));
    // The report is an output file: -n keeps the one there.
    const CommandResult kept = Dovuplay({Top().string(), "--to", Path("out/"), "-n", "--report", Path("report.json")});
    EXPECT_EQ(kept.exitStatus, 1);
    EXPECT_NE(kept.err.find("report.json exists"), std::string::npos) << kept.err;

    fs::remove(Top() / "a/gone.avi");
    const CommandResult done = Dovuplay({Top().string(), "--to", Path("out/"), "-n"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(LastLine(done.err), "dovuplay: 4 files: 0 converted, 0 damaged, 4 skipped, 0 failed");
}

// Interrupted while writing the second master: the first stays, the one
// being written is gone, no hidden file is left; a rerun with -n converts
// the rest and skips the first.  -o mirrors the tree as frame folders.
TEST_F(FolderTree, AnInterruptionRemovesOnlyTheFileBeingWritten) {
    fs::remove(Top() / "a/gone.avi");
    ASSERT_EQ(Dovuplay({(Top() / "a/b").string(), "--to", Path("first/"), "-q"}).exitStatus, 0);
    const std::uintmax_t first = fs::file_size(Path("first/qt-raw-37x23.mkv"));
    const CommandResult interrupted =
        RunCommand({"env", "ASAN_OPTIONS=verify_asan_link_order=0", "LD_PRELOAD=" DOVU_WRITE_FAULT_SHIM,
                    "DOVU_FAULT_SIGNAL=15", "DOVU_FAULT_SIGNAL_AFTER=" + std::to_string(first + 2000), kPlayer,
                    Top().string(), "--to", Path("out/"), "--no-verify"});
    EXPECT_EQ(interrupted.exitStatus, 143) << interrupted.err;
    EXPECT_EQ(FilesUnder(Path("out")), std::vector<std::string>{"a/b/qt-raw-37x23.mkv"});

    const CommandResult rest = Dovuplay({Top().string(), "--to", Path("out/"), "-n"});
    EXPECT_EQ(rest.exitStatus, 0) << rest.err;
    EXPECT_EQ(LastLine(rest.err), "dovuplay: 4 files: 2 converted, 1 damaged, 1 skipped, 0 failed") << rest.err;
    EXPECT_EQ(FilesUnder(Path("out")), kMasters);

    const CommandResult frames = Dovuplay({Top().string(), "-o", Path("frames"), "-q"});
    EXPECT_EQ(frames.exitStatus, 0) << frames.err;
    for (const char *frame : {"a/b/qt-raw-37x23/frame-000010.png", "a/rgb-odd-37x23/frame-000010.png",
                              "a/cut/frame-000001.png", "cvid-pcm-64x48/frame-000010.png"}) {
        EXPECT_TRUE(fs::exists(Path("frames/") + frame)) << frame;
    }
}

// Two conversions at once of files of one coding: one thread's load of the
// module runs its start-up while another finds it loaded and opens it.
// Under ThreadSanitizer an unordered start-up is reported, and the run
// exits with its status, not 0.
TEST_F(FolderTree, ConcurrentConversionsLoadAndOpenOneModule) {
    const fs::path same = scratch_.path() / "same";
    for (const char *folder : {"x", "y"}) {
        fs::create_directories(same / folder);
        fs::copy_file(kSamples + "/cram-160x120.avi", same / folder / "cram-160x120.avi");
        fs::copy_file(kSamples + "/cvid-162x118.avi", same / folder / "cvid-162x118.avi");
    }
    const CommandResult run = Dovuplay({same.string(), "--to", Path("same-out/"), "--jobs", "4"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(LastLine(run.err), "dovuplay: 4 files: 4 converted, 0 damaged, 0 skipped, 0 failed") << run.err;
    EXPECT_EQ(FilesUnder(Path("same-out")), (std::vector<std::string>{"x/cram-160x120.mkv", "x/cvid-162x118.mkv",
                                                                      "y/cram-160x120.mkv", "y/cvid-162x118.mkv"}));
}

// What goes with folders, and what does not.
TEST_F(FolderTree, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{Top().string(), "--avi", Path("x.avi")}, "is a folder; give --to FOLDER/ for a file each"},
        {{Top().string(), "--to", Path("x.mkv")}, "is a folder; give --to FOLDER/ for a file each"},
        {{Top().string(), "--to", Path("out/"), "--format", "ogv"}, "--format ogv: give mkv, mp4, avi or wav"},
        {{Top().string(), "--format", "mp4"}, "--format goes with --to FOLDER/"},
        {{Top().string(), "--md5", "--report", Path("r.json")}, "--report goes with --to FOLDER/ or -o DIR"},
        {{Top().string(), "--to", Path("out/"), "--jobs", "0"}, "--jobs 0: give a whole number from 1 to 64"},
        {{Top().string(), "--to", Path("out/"), "--format", "avi", "--crf", "20"}, "--crf goes with --to FILE.mp4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const CommandResult run = Dovuplay(c.args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(Path("out")));
    }
    // --md5 over a folder: every movie's lines.
    const CommandResult md5 = Dovuplay({(Top() / "a").string(), "--md5", "-q"});
    EXPECT_EQ(md5.exitStatus, 1);  // the unreadable file
    EXPECT_NE(md5.out.find("rgb-odd-37x23.avi: 10 "), std::string::npos) << md5.out;
    EXPECT_EQ(md5.out.find("._rgb"), std::string::npos) << md5.out;
}

}  // namespace
}  // namespace dovu::test
