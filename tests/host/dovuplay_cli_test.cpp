// SPDX-License-Identifier: BSD-2-Clause
// dovuplay as users run it: its outputs, its refusal to overwrite, and one
// clear line with a non-zero exit for every failure.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "conformance/run_command.h"
#include "host/avi_builder.h"
#include "host/quicktime_builder.h"
#include "platform/four_character_code.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

// Runs the dovuplay program as a child process on small movies and checks its exit status, its
// text and the files it leaves. The fixture supplies a scratch folder, generated AVI clips and the
// checks on written PNG files. Tests of plain runs hand an argument list to RunCommand and inspect
// the result. Tests that need write faults, signals or a redirected standard output go through
// Start, then Wait, then Read. The statuses form one scheme throughout: 0 for success, 1 for a
// failed run, 2 for wrong usage, and 128 plus the signal's number for an interruption.
extern char **environ;

namespace dovu::test {
namespace {

// Both paths come from macros that the build must define: the player to run, and the library that
// WithFaults preloads into it.
const std::string kPlayer = DOVU_DOVUPLAY;
const std::string kWriteFaults = DOVU_WRITE_FAULT_SHIM;

// GoogleTest constructs a new fixture for each test, so files written by one test are not seen by
// another. Cases within one test do share the folder, which is why several loops clear their
// output between runs.
class DovuplayCli : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // folder.
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

    // Returns what the test passes on as the file's path, so a call can stand directly inside an
    // argument list or a table of cases.
    std::string Write(const std::string &name, const std::string &bytes) { return scratch_.Write(name, bytes); }
    std::string Path(const std::string &name) const { return scratch_.Path(name); }

    // A 3x2 uncompressed clip of `frames` frames, rows padded to 4 bytes.
    static std::string Clip(int frames, std::int32_t height = 2, std::uint16_t bits = 8) {
        // A negative height makes the clip top-down. The frame bytes below stay the same whatever
        // bits says, so a caller asking for 4 bits changes the header only.
        StreamShape shape;
        shape.height = height;
        shape.bitCount = bits;
        std::string movi;
        // Eight bytes a frame: two rows of three palette indices and one pad byte. The braces
        // choose the initializer-list constructor, which keeps the zero bytes. The first index is
        // i % 4, so neighbouring frames differ while frame 5 equals frame 1.
        for (int i = 0; i < frames; ++i) movi += Frame(std::string{char(i % 4), 1, 2, 0, 3, 0, 1, 0});
        return Avi(shape, movi);
    }

    // Counts newline characters, so a last line without its newline does not count. A result of 1
    // therefore also shows that the message was ended properly.
    static std::size_t Lines(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

    // Starts dovuplay with `settings` ("NAME=value") in its environment, its standard
    // error going to the file `errName` in the test's folder, its standard
    // output to `outName` there (or nowhere).
    pid_t Start(const std::vector<std::string> &args, const std::vector<std::string> &settings,
                const std::string &errName, const std::string &outName = "") {
        // The settings go in first, and an inherited variable is added only when no setting has
        // its name. With SETTING=1 given, an inherited SETTING=0 is dropped, so the child never
        // sees two values for one name.
        std::vector<std::string> environment = settings;
        for (char **entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const auto sameName = [&](const std::string &setting) {
                // Compares the text before the first '='. Comparing the names whole keeps a
                // setting for PATH from hiding a variable such as PATH_EXTRA.
                return setting.substr(0, setting.find('=')) == text.substr(0, text.find('='));
            };
            if (std::none_of(settings.begin(), settings.end(), sameName)) environment.push_back(text);
        }
        // envp points into the strings of environment, so that vector must not grow or change from
        // here until posix_spawn has returned. The closing null pointer is how the child finds the
        // end of the list.
        std::vector<char *> envp;
        for (std::string &entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // The program's own path is argument 0, as by convention. The pointers in argv borrow from
        // argvText under the same rule as those in envp.
        std::vector<std::string> argvText = {kPlayer};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &arg : argvText) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input is opened on /dev/null, so a question from the program reads end of file
        // at once instead of waiting for someone to type.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (outName.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        } else {
            // O_TRUNC matters because the loops reuse the same file names: without it, the tail of
            // a longer text from an earlier run would stay behind a shorter one.
            posix_spawn_file_actions_addopen(&actions, 1, Path(outName).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, Path(errName).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        // posix_spawn does not search PATH, so argv[0] has to be a usable path. It returns an
        // error number rather than setting a pid, and every such failure becomes -1 here. Callers
        // must check for a positive pid before Wait or kill, since both system calls give -1 a
        // wider meaning.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // The exit status of a process started by Start, or -1 when a signal ended it.
    static int Wait(pid_t pid) {
        int status = 0;
        // A failed waitpid also gives -1, so a test that expects 130 or 143 passes only if the
        // program caught the signal and exited by itself with that status.
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Read(const std::string &name) const {
        // Binary mode and the stream buffer copy keep every byte, zeros included. A file that
        // cannot be opened reads as an empty string, so tests compare the result with something
        // known not to be empty.
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The folder holds frame-000001.png to frame-N.png, each a whole PNG
    // file, and nothing else: no temporary file is left behind.
    void ExpectWholeFramesOnly(const std::string &folder, std::size_t frames) const {
        // The assertions here are fatal only to this helper: after one fails, control returns to
        // the calling test, which carries on. A folder that does not exist makes the iterator
        // throw, which GoogleTest reports as a failure of the test.
        std::vector<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(Path(folder))) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified. The zero-padded numbers make the sorted order the
        // numeric order, so names[0] must be frame 1, names[1] frame 2 and so on.
        std::sort(names.begin(), names.end());
        // Comparing the count first keeps names[i] below within bounds. On a mismatch the last
        // name is printed, which is often the stray file.
        ASSERT_EQ(names.size(), frames) << (names.empty() ? "" : names.back());
        for (std::size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(names[i], FrameName(i + 1));
            const std::string png = Read(folder + "/" + names[i]);
            // The first eight bytes are the PNG signature. It contains no zero byte, so comparing
            // with a plain string literal covers all eight.
            EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << names[i];
            // A PNG file ends with the empty IEND chunk, whose last eight bytes are its type and a
            // checksum that never varies. The size test comes first because size() - 8 is unsigned
            // and would wrap round for a shorter file, making substr throw.
            EXPECT_EQ(png.size() >= 8 ? png.substr(png.size() - 8) : "", std::string("IEND\xae\x42\x60\x82"))
                << names[i] << " is cut short";
        }
    }

    static std::string FrameName(std::size_t n) {
        char name[32];
        // Pads to six digits: 1 gives frame-000001.png and 40 gives frame-000040.png.
        std::snprintf(name, sizeof name, "frame-%06zu.png", n);
        return name;
    }

    // Settings that preload the fault shim, also into a sanitized build.
    static std::vector<std::string> WithFaults(std::vector<std::string> settings) {
        settings.push_back("LD_PRELOAD=" + kWriteFaults);
        // Start lets a setting replace the inherited variable of the same name, so inherited
        // ASAN_OPTIONS have to be carried over here. With "detect_leaks=0" inherited, the child
        // gets "detect_leaks=0:verify_asan_link_order=0". The added option is needed because the
        // sanitizer's runtime otherwise stops the program when another library is loaded ahead of
        // it.
        const char *asan = std::getenv("ASAN_OPTIONS");
        settings.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                           "verify_asan_link_order=0");
        return settings;
    }

    // Declared before folder_, because members are initialised in the order of their declaration
    // and folder_ is taken from it.
    TemporaryFolder scratch_{"dovuplay-cli"};
    const fs::path &folder_ = scratch_.path();
};

// Each failure: exit status 1 and exactly one line on standard error.
TEST_F(DovuplayCli, FailuresAreOneLineAndANonZeroExit) {
    // Two codes that no module handles, one readable as four letters and one a small number. The
    // messages name them differently: 'XVID' in quotes, and 16 as a number.
    StreamShape xvid;
    xvid.compression = dovu::FourCharacterCode("XVID").littleEndian();
    StreamShape sixteen;
    sixteen.compression = 16;
    // Keeps the first frame chunk's four-letter tag and two more bytes. That ends inside the
    // chunk's size field, so not even the header of one frame is whole.
    const std::string cut = Clip(3).substr(0, Clip(3).find("00db") + 6);
    // A folder is walked for movies (the converter's tests): one with none fails.
    fs::create_directories(Path("nothing"));
    // The text file makes the folder non-empty, so the case shows that files of other kinds are
    // passed over rather than that an empty folder is refused.
    Write("nothing/notes.txt", "no movie here");
    struct Case {
        const char *what;
        std::string file;
        const char *message;
    };
    // The Write calls run while the table is initialised, so all the input files exist before the
    // first command starts. Each message is a fragment to be found somewhere in the line. For the
    // 100-byte file it stops just before the size taken from the header, so the test does not
    // depend on the length of the built clip.
    const Case cases[] = {
        {"a missing file", Path("missing.avi"), "cannot open"},
        {"a folder with no movie", Path("nothing"), "nothing: no movie in the folder"},
        {"neither container", Write("text.avi", "just some text, no movie"),
         "neither an AVI file, a QuickTime movie nor a Sega FILM file"},
        {"no video", Write("audio.avi", Riff("AVI ", Hdrl({StreamShape{.type = "auds"}}))), "no video stream"},
        {"no module for the code", Write("xvid.avi", Avi(xvid, Frame("xx"))), "no module decodes 'XVID'"},
        {"no module for a small number", Write("sixteen.avi", Avi(sixteen, Frame("xx"))),
         "no module decodes compression 16:"},
        {"a module that refuses the open", Write("rgb4.avi", Clip(1, 2, 4)), "result -1"},
        {"a top-down compressed stream",
         Write("rle-top-down.avi", Avi(StreamShape{.height = -2, .compression = 1}, Frame("xx"))), "top-down"},
        {"a damaged file without a whole frame", Write("cut.avi", cut), "no whole frame"},
        {"the first 100 bytes of a file", Write("head.avi", Clip(3).substr(0, 100)),
         "damaged (the file is cut short: it has 100 bytes, its header says "},
        {"a stream without frames", Write("empty.avi", Clip(0)), "no frames"},
    };
    // All cases share the output folder "out". That works because each run is expected to fail
    // before its first frame, which the last check in the loop confirms.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CommandResult run = RunCommand({kPlayer, c.file, "-o", Path("out")});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(Path("out/frame-000001.png")));
    }
}

// Each usage error: exit status 2 and one line naming what is wrong, the
// option given as --opt=VALUE as much as --opt VALUE.
TEST_F(DovuplayCli, UsageErrorsExitWithTwo) {
    // One valid clip serves all the cases, so the arguments alone can be the reason for a refusal.
    const std::string clip = Write("clip.avi", Clip(3));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Messages are compared from their start and show an option in its spaced form even when it
    // was given joined: --frames=0 is reported as "--frames 0". The doubled colon in "--frames ::"
    // is the value ":" followed by the message's own colon. In -yo the two short options share one
    // dash, and it is -o that lacks its value.
    const Case cases[] = {
        {{}, "no input file"},
        {{clip, "--frames", "0:2"}, "--frames 0:2: frames are numbered from 1"},
        {{clip, "--frames", "3:2"}, "--frames 3:2: the range is empty"},
        {{clip, "--frames", "x"}, "--frames x: frame numbers are whole numbers from 1"},
        {{clip, "--frames", ":"}, "--frames :: give at least one end"},
        {{clip, "--frames=0"}, "--frames 0: frames are numbered from 1"},
        {{clip, "--raw", "--frames"}, "--frames needs a value"},
        {{clip, "--bogus"}, "unknown option --bogus"},
        // A name of another kind of file is refused, whatever -y says.
        {{clip, "--avi", "out.mp4", "-y"}, "--avi out.mp4: --avi writes an AVI file; give a name ending in .avi"},
        {{clip, "--avi=out.WAV"}, "--avi out.WAV: --avi writes an AVI file"},
        {{clip, "--wav", "out.avi"}, "--wav out.avi: --wav writes a WAV file; give a name ending in .wav"},
        {{clip, "--wav", "sound.png"}, "--wav sound.png: --wav writes a WAV file"},
        {{clip, "--bogus=1"}, "unknown option --bogus=1"},
        {{clip, "--raw=1"}, "--raw takes no value"},
        {{clip, "-y", "-n"}, "-y and -n contradict each other"},
        {{clip, clip, "--raw"}, "--raw writes one output and so takes one input file (got 2)"},
        {{clip, clip, "--sheet", "s.png"}, "--sheet writes one output and so takes one input file (got 2)"},
        {{clip, clip, "--sheet=s.png"}, "--sheet writes one output and so takes one input file (got 2)"},
        {{clip, "--sheet=" + Path("s.jpg")}, "--sheet " + Path("s.jpg") + ": the contact sheet is a PNG file"},
        {{clip, "--sheet="}, "--sheet needs a file name"},
        {{clip, "--raw", "--info"}, "--raw and --info both write to standard output"},
        {{clip, "-o", "out", "--threads", "0"}, "--threads 0: give a whole number from 1 to 64"},
        {{clip, "-o", "out", "--threads", "65"}, "--threads 65: give a whole number from 1 to 64"},
        {{clip, "-o", "out", "--threads=x"}, "--threads x: give a whole number from 1 to 64"},
        {{clip, "-o"}, "-o needs a value"},
        {{clip, "-yo"}, "-o needs a value"},
        {{clip, "--output="}, "-o needs a folder"},
        {{clip, "--output=" + Path("out.png")}, "-o " + Path("out.png") + ": -o takes a folder"},
        {{clip, "-o" + Path("out.png")}, "-o " + Path("out.png") + ": -o takes a folder"},
        {{clip, "--avi=" + Path("x.avi"), "--frames", "2"}, "--avi converts the whole file; --frames does not apply"},
        {{clip, "--avi="}, "--avi and --wav need a file name, or - for standard output"},
        {{clip, "--wav=" + Path("x.wav"), "--frames=2"}, "--wav converts the whole file; --frames does not apply"},
        {{clip, "--wav=-", "--md5"}, "--md5 and --wav - both write to standard output"},
        {{clip, "--md5", "--audio-stream=1"}, "--audio-stream goes with --wav, or with the window"},
        {{clip, "--wav", Path("x.wav"), "--audio-stream=x"},
         "--audio-stream x: give the stream's number as --info lists it"},
        {{clip, "--audio-stream"}, "--audio-stream needs a value"},
        {{"--demo=" + Path("demo"), clip}, "--demo takes a folder, not an input file"},
    };
    for (const Case &c : cases) {
        // A new argument list for each case, with the player first. The case without arguments
        // runs the player alone.
        std::vector<std::string> argv = {kPlayer};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // back() on an empty vector is undefined, so the case without arguments gets a label of
        // its own.
        SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args.back());
        const CommandResult run = RunCommand(argv);
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // line begins with this text. Nothing may be printed before "dovuplay: ".
        EXPECT_EQ(run.err.rfind("dovuplay: " + c.message, 0), 0u) << run.err;
        // The newline in the pattern ties the pointer to --help to the end of the line. Together
        // with the count of one line it makes it the last thing printed.
        EXPECT_NE(run.err.find("(see dovuplay --help)\n"), std::string::npos) << run.err;
    }
    // Some refused commands name a usable output path beside the mistake. These checks show that
    // the arguments were judged before any output was created.
    EXPECT_FALSE(fs::exists(Path("x.avi")));
    EXPECT_FALSE(fs::exists(Path("x.wav")));
    EXPECT_FALSE(fs::exists(Path("demo")));
}

// Every option with a value does the same given as --opt=VALUE (or -oVALUE)
// as given as --opt VALUE: the same files, output and messages.
TEST_F(DovuplayCli, ValuesAfterAnEqualsSignAreTheSame) {
    const std::string clip = Write("clip.avi", Clip(3));
    // A sample with sound is needed for --wav and --audio-stream, because the generated clips
    // carry video only.
    const std::string sound = std::string(DOVU_SOURCE_DIR) + "/samples/cvid-pcm-64x48.avi";
    // The target for the --demo case, which is meant to fail in the same way for both spellings.
    Write("afile", "not a folder");
    struct Case {
        std::string input;
        std::vector<std::string> others;
        std::string option;
        std::string value;
        std::string written;  // the file compared, "" for standard output only
        // Both runs must end with this status. It is 0 except for the --demo case.
        int exitStatus = 0;
        // What joins option and value: "=" for long options, and "" for -o, which gives -oVALUE.
        const char *glue = "=";
    };
    const Case cases[] = {
        {clip, {}, "--output", Path("frames"), Path("frames/frame-000002.png")},
        {clip, {}, "-o", Path("frames"), Path("frames/frame-000002.png"), 0, ""},
        {clip, {}, "--sheet", Path("sheet.png"), Path("sheet.png")},
        {clip, {"--raw"}, "--frames", "2:3", ""},
        {clip, {}, "--avi", Path("copy.avi"), Path("copy.avi")},
        {sound, {}, "--wav", Path("sound.wav"), Path("sound.wav")},
        {sound, {"--wav", Path("sound.wav")}, "--audio-stream", "1", Path("sound.wav")},
        {clip, {"-o", Path("frames")}, "--threads", "2", Path("frames/frame-000003.png")},
        // The folder is a file: refused, naming it.
        {"", {}, "--demo", Path("afile"), "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        CommandResult runs[2];
        std::string files[2];
        // Round 0 passes the value as a separate argument and round 1 joins it to the option.
        // Everything else in the command line is the same, so any difference in the results comes
        // from the spelling.
        for (int joined = 0; joined < 2; ++joined) {
            std::vector<std::string> argv = {kPlayer};
            // The --demo case leaves its input empty, since --demo refuses an input file. An empty
            // argument would not be the same as none.
            if (!c.input.empty()) argv.push_back(c.input);
            argv.insert(argv.end(), c.others.begin(), c.others.end());
            if (joined == 1) {
                argv.push_back(c.option + c.glue + c.value);
            } else {
                argv.insert(argv.end(), {c.option, c.value});
            }
            runs[joined] = RunCommand(argv);
            // The file is read and then removed before the other round. Left in place, it would
            // make the second run refuse to overwrite it, or let that run pass on the first one's
            // output.
            if (!c.written.empty()) {
                EXPECT_TRUE(fs::exists(c.written)) << runs[joined].err;
                std::ifstream in(c.written, std::ios::binary);
                files[joined].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                fs::remove_all(c.written);
                // The folder holds more frames than the one compared, and any of them would stop
                // the next run. remove_all does nothing for a path that does not exist, so cases
                // without this folder pass through here as well.
                fs::remove_all(Path("frames"));
            }
        }
        EXPECT_EQ(runs[0].exitStatus, c.exitStatus) << runs[0].err;
        EXPECT_EQ(runs[1].exitStatus, c.exitStatus) << runs[1].err;
        // The paths are the same in both rounds, so the messages have to match to the byte,
        // including how the option is named.
        EXPECT_EQ(runs[1].err, runs[0].err);
        EXPECT_EQ(runs[1].out, runs[0].out);
        EXPECT_EQ(files[1], files[0]);
    }
}

// The frames and the sheet are the same files on one thread and on several.
TEST_F(DovuplayCli, WriterThreadsWriteTheSameFiles) {
    const std::string clip = std::string(DOVU_SOURCE_DIR) + "/samples/cvid-320x240.avi";
    // Every thread count gets its own folder and sheet name, so the three results exist side by
    // side and no run meets files of another.
    for (const char *threads : {"1", "3", "8"}) {
        const CommandResult run = RunCommand({kPlayer, clip, "-o", Path(std::string("out-") + threads), "--sheet",
                                              Path(std::string("sheet-") + threads + ".png"), "--threads", threads});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
    std::size_t frames = 0;
    // The single-threaded run is the reference. A file missing from another folder reads as empty
    // and so fails the comparison with a real PNG.
    for (const fs::directory_entry &entry : fs::directory_iterator(Path("out-1"))) {
        const std::string name = entry.path().filename().string();
        ++frames;
        for (const char *threads : {"3", "8"}) {
            EXPECT_EQ(Read(std::string("out-") + threads + "/" + name), Read("out-1/" + name)) << name;
        }
    }
    // The fixed count keeps the loop above from passing with nothing compared.
    EXPECT_EQ(frames, 20u);
    for (const char *threads : {"3", "8"}) {
        // Equal counts complete the comparison: the loop only looks up names found in out-1, so an
        // extra file in another folder would show up here alone. A default-constructed
        // directory_iterator is the end iterator.
        EXPECT_EQ(std::distance(fs::directory_iterator(Path(std::string("out-") + threads)), fs::directory_iterator()),
                  std::ptrdiff_t(frames));
        EXPECT_EQ(Read(std::string("sheet-") + threads + ".png"), Read("sheet-1.png"));
    }
}

TEST_F(DovuplayCli, WritesFramesAndOverwritesOnlyWithYes) {
    const std::string clip = Write("clip.avi", Clip(3));
    const CommandResult first = RunCommand({kPlayer, clip, "-o", Path("out")});
    // Fatal, because the overwriting steps below start from the three frames that this run wrote.
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    for (const char *name : {"frame-000001.png", "frame-000002.png", "frame-000003.png"}) {
        std::ifstream png(Path("out/") + name, std::ios::binary);
        // The buffer starts as eight zero bytes, so a file that is missing or too short cannot
        // match the signature.
        std::string signature(8, '\0');
        png.read(signature.data(), 8);
        EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n") << name;
    }
    EXPECT_FALSE(fs::exists(Path("out/frame-000004.png")));

    // Standard input is not a terminal here: without -y it refuses, naming -y.
    Write("out/frame-000002.png", "mine");
    // Once without any answer and once with -n. The message names frame 1, the first file in the
    // way, although the marked file is frame 2.
    for (const std::vector<std::string> &extra : std::vector<std::vector<std::string>>{{}, {"-n"}}) {
        std::vector<std::string> argv = {kPlayer, clip, "-o", Path("out")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const CommandResult again = RunCommand(argv);
        EXPECT_EQ(again.exitStatus, 1);
        EXPECT_EQ(Lines(again.err), 1u) << again.err;
        EXPECT_NE(again.err.find("frame-000001.png exists"), std::string::npos) << again.err;
        // Only the run without -n is expected to suggest -y. With -n the user has already said no.
        if (extra.empty()) {
            EXPECT_NE(again.err.find("-y"), std::string::npos) << again.err;
        }
        std::ifstream kept(Path("out/frame-000002.png"));
        std::string text;
        // Reads up to the first white space, which is enough for the one-word marker. Finding it
        // intact shows that the refused run did not replace a later frame either.
        kept >> text;
        EXPECT_EQ(text, "mine");
    }
    const CommandResult forced = RunCommand({kPlayer, clip, "-o", Path("out"), "-y"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    // The marker "mine" has four bytes, so anything longer means that the file was replaced.
    EXPECT_GT(fs::file_size(Path("out/frame-000002.png")), 4u);
    // Nothing but the frames: no temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()), 3);

    // Frame 1 exists from the forced run and -y is not given, so the sheet must be refused even
    // though its name ends in .png.
    const CommandResult sheet = RunCommand({kPlayer, clip, "--sheet", Path("out/frame-000001.png")});
    EXPECT_EQ(sheet.exitStatus, 1) << "the sheet may not replace a file either";
}

TEST_F(DovuplayCli, RawFramesRangesAndTheSheet) {
    // Five frames allow ranges that are open at either end, a single number, and an end beyond the
    // last frame.
    const std::string clip = Write("clip.avi", Clip(5));
    struct Case {
        const char *range;
        std::size_t frames;
    };
    // Ranges include both ends: "2:3" is two frames and "4:" is frames 4 and 5. An end past the
    // last frame is cut back, so "2:99" gives frames 2 to 5, four in all.
    for (const Case &c :
         {Case{"1:5", 5}, Case{"2:3", 2}, Case{"4:", 2}, Case{":2", 2}, Case{"3", 1}, Case{"2:99", 4}}) {
        SCOPED_TRACE(c.range);
        const CommandResult run = RunCommand({kPlayer, clip, "--raw", "--frames", c.range});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        // Raw output is 24-bit without row padding: 3 pixels by 2 rows by 3 bytes is 18 bytes a
        // frame, against 8 bytes with padding in the clip.
        EXPECT_EQ(run.out.size(), c.frames * 3 * 2 * 3);
    }
    // Frame 4 alone is the same picture whether or not the frames before it are put out.
    const CommandResult all = RunCommand({kPlayer, clip, "--raw"});
    const CommandResult fourth = RunCommand({kPlayer, clip, "--raw", "--frames", "4:4"});
    // Frame 4 starts after three frames of 18 bytes, at offset 54.
    EXPECT_EQ(fourth.out, all.out.substr(3 * 18, 18));

    // A range that begins after the last frame selects nothing. Unlike an end that lies too far,
    // this is a failure, and the message gives the real count.
    const CommandResult pastTheEnd = RunCommand({kPlayer, clip, "--raw", "--frames", "6:"});
    EXPECT_EQ(pastTheEnd.exitStatus, 1);
    EXPECT_NE(pastTheEnd.err.find("has 5 frames"), std::string::npos) << pastTheEnd.err;

    const CommandResult sheet = RunCommand({kPlayer, clip, "--sheet", Path("sheet.png"), "--frames", "2:"});
    EXPECT_EQ(sheet.exitStatus, 0) << sheet.err;
    // Only a rough check that a picture was written. The size is not compared exactly, since it
    // depends on the PNG compression.
    EXPECT_GT(fs::file_size(Path("sheet.png")), 100u);
}

TEST_F(DovuplayCli, InfoHelpAndDamagedFiles) {
    // The negative height makes the clip top-down. --info is expected to show the size as 3x2 with
    // a note, not as a negative number.
    const std::string clip = Write("clip.avi", Clip(3, -2));
    const CommandResult info = RunCommand({kPlayer, clip, "--info"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    // Each fact is looked for separately, so their order and any further lines of --info are left
    // open.
    for (const char *fact : {"container: AVI", "format: uncompressed (0)", "size: 3x2 (top-down)", "depth: 8",
                             "frames: 3", "frame rate: 10 fps", "module: DOVURGB", "codec name: dovuCODEC/2 (rgb)"}) {
        EXPECT_NE(info.out.find(fact), std::string::npos) << fact << " in\n" << info.out;
    }
    // With a file named, the help fills in the ffplay command from that file: 3x2 and 10 frames a
    // second. Without one, the run below expects the placeholders WxH and RATE.
    const CommandResult help = RunCommand({kPlayer, "--help", clip});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("ffplay -f rawvideo -pixel_format bgr24 -video_size 3x2 -framerate 10 -"),
              std::string::npos)
        << help.out;
    const CommandResult usage = RunCommand({kPlayer, "--help"});
    EXPECT_NE(usage.out.find("-video_size WxH -framerate RATE -"), std::string::npos) << usage.out;

    // Cut inside the last frame: the whole frames play, with one warning line.
    const std::string whole = Clip(3);
    // Three bytes less leaves 5 of the last frame's 8, so two of the three frames are whole and 2
    // * 18 = 36 bytes are expected. Some frames having played, the status is 0.
    const std::string damaged = Write("damaged.avi", whole.substr(0, whole.size() - 3));
    const CommandResult run = RunCommand({kPlayer, damaged, "--raw"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out.size(), 2u * 18);
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find("warning"), std::string::npos) << run.err;
}

// The warning says what was played, and --info gives the same warning with
// the file's count beside its header's.
TEST_F(DovuplayCli, DamageWarningsCountWhatWasPlayed) {
    // The header claims 30 frames, the file is built with four, and the cut spoils the last. The
    // three numbers differ, so a message that takes its count from the wrong place is noticed.
    StreamShape shape;
    shape.declaredFrames = 30;
    std::string movi;
    for (int i = 0; i < 4; ++i) movi += Frame(std::string{char(i), 1, 2, 0, 3, 0, 1, 0});
    const std::string whole = Avi(shape, movi);
    const std::string cut = Write("cut.avi", whole.substr(0, whole.size() - 3));
    // The part of the warning that --info and playing share. They differ only in what follows the
    // parenthesis.
    const std::string head = cut + " is damaged (the file is cut short";

    const CommandResult info = RunCommand({kPlayer, cut, "--info"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("frames: 3 (the stream header declares 30)\n"), std::string::npos) << info.out;
    EXPECT_EQ(Lines(info.err), 1u) << info.err;
    EXPECT_NE(info.err.find("dovuplay: warning: " + head), std::string::npos) << info.err;
    // --info plays nothing, so it counts whole frames in the file, while playing counts the frames
    // put out.
    EXPECT_NE(info.err.find("; 3 whole frames (the stream header declares 30)\n"), std::string::npos) << info.err;

    const CommandResult played = RunCommand({kPlayer, cut, "--raw", "--frames", "2:"});
    EXPECT_EQ(played.exitStatus, 0) << played.err;
    EXPECT_NE(played.err.find("dovuplay: warning: " + head), std::string::npos) << played.err;
    // Range "2:" over three whole frames puts out frames 2 and 3, hence 2 and neither 3 nor 30.
    EXPECT_NE(played.err.find("; played 2 frames (the stream header declares 30)\n"), std::string::npos) << played.err;

    // Frame 1 shorter than a picture: it is played, but not counted as whole.
    const std::string shortFirst =
        Write("short.avi",
              Avi(StreamShape{}, Frame(std::string{0, 1, 2, 0}) + Frame(std::string{3, 0, 1, 0, 2, 1, 0, 0}) +
                                     Frame(std::string{1, 1, 1, 0, 2, 2, 2, 0})));
    // Both ranges name the damage to frame 1, but only "1:" puts that frame out. The note "1 of
    // them incomplete" therefore belongs to the first range and must be absent for the second.
    for (const auto &[range, expected] : std::vector<std::pair<std::string, std::string>>{
             {"1:", "; played 3 frames, 1 of them incomplete\n"}, {"2:", "; played 2 frames\n"}}) {
        const CommandResult run = RunCommand({kPlayer, shortFirst, "--raw", "--frames", range});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.err.find("(frame 1 is shorter than a picture)" + expected), std::string::npos) << run.err;
    }
}

// Output names that cannot be what the user meant are refused, saying why,
// before anything is decoded or written.
TEST_F(DovuplayCli, OutputNamesThatCannotWorkAreRefusedClearly) {
    const std::string clip = Write("clip.avi", Clip(3));
    // A plain file standing where a folder would be needed, both as the folder itself and as a
    // parent of a deeper path.
    Write("afile", "not a folder");
    fs::create_directories(Path("folder"));
    // A folder whose name looks like a picture's. It is used below to show that a folder which
    // exists is accepted under a name that would be refused for a new one.
    fs::create_directories(Path("made.png"));
    struct Case {
        std::vector<std::string> args;
        // 1 where a file stands in the way of making a folder, 2 where the name does not suit the
        // option it is given to.
        int exitStatus;
        std::string message;
    };
    // For "afile/" the message gives both the folder as asked for and the file in its way, without
    // the slash. A name with a pattern such as %04d.png is refused because -o takes a folder and
    // numbers the frames itself.
    const Case cases[] = {
        {{"-o", Path("afile/")}, 1, "cannot make the folder " + Path("afile/") + ": " + Path("afile") + " is a file"},
        {{"-o", Path("afile/deeper")}, 1, Path("afile") + " is a file"},
        {{"--sheet", Path("afile/s.png")}, 1, Path("afile") + " is a file"},
        {{"--sheet", Path("folder")},
         2,
         Path("folder") + " is a folder; give a file name such as " + Path("folder/sheet.png")},
        {{"--sheet", Path("sheet.jpg")}, 2, "the contact sheet is a PNG file; give a name ending in .png"},
        {{"-o", Path("out.png")}, 2, "-o takes a folder"},
        {{"-o", Path("out/%04d.png")}, 2, "-o takes a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> argv = {kPlayer, clip};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandResult run = RunCommand(argv);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        // Only a part of the line is compared, so each case states the reason that matters and not
        // the whole sentence.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // None of the refused names may appear on disk. "out" is included because out/%04d.png would
    // otherwise have had its parent folder made.
    EXPECT_FALSE(fs::exists(Path("out.png")));
    EXPECT_FALSE(fs::exists(Path("out")));
    EXPECT_FALSE(fs::exists(Path("sheet.jpg")));

    // A folder that exists may have any name; the sheet's folders are made as -o makes its own.
    const CommandResult both = RunCommand({kPlayer, clip, "-o", Path("made.png"), "--sheet", Path("new/deeper/s.PNG")});
    // The ending is accepted in capitals too, and the two missing parent folders of the sheet are
    // created.
    EXPECT_EQ(both.exitStatus, 0) << both.err;
    EXPECT_TRUE(fs::exists(Path("made.png/frame-000003.png")));
    EXPECT_TRUE(fs::exists(Path("new/deeper/s.PNG")));
    EXPECT_EQ(both.err, "dovuplay: wrote 3 frames to " + Path("made.png") + " and the contact sheet " +
                            Path("new/deeper/s.PNG") + "\n");
    const CommandResult one = RunCommand({kPlayer, clip, "-o", Path("one"), "--frames", "2"});
    // A single frame takes the singular, "1 frame".
    EXPECT_EQ(one.err, "dovuplay: wrote 1 frame to " + Path("one") + "\n");
}

// A reader that stops early ends the run quietly and successfully.
TEST_F(DovuplayCli, RawOutputStopsQuietlyForAClosedReaderOnly) {
    // The pipe checks are written as bash scripts and use head as the reader that leaves early, so
    // the test is skipped where either is absent.
    if (!ProgramInPath("bash") || !ProgramInPath("head")) GTEST_SKIP() << "needs bash and head";
    // Three 256x256 frames: far more than a pipe holds.
    StreamShape shape;
    // A width of 256 is already a multiple of 4, so the rows need no padding and each frame is
    // exactly 256 * 256 bytes.
    shape.width = 256;
    shape.height = 256;
    std::string movi;
    // The raw output comes to 3 * 256 * 256 * 3 = 589824 bytes, so the player is still writing
    // when head has taken its one byte and gone.
    for (int i = 0; i < 3; ++i) movi += Frame(std::string(256 * 256, char(i)));
    const std::string clip = Write("big.avi", Avi(shape, movi));
    const CommandResult run =
        RunCommand({"bash", "-c", "\"$0\" \"$1\" --raw | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}", kPlayer, clip});
    // The script exits with PIPESTATUS[0], the player's own status. The pipeline's normal status
    // would be that of head and would hide a failure of the player.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // A full disk, though, is a failure with the system's reason.
    const CommandResult full = RunCommand({"bash", "-c", "\"$0\" \"$1\" --raw >/dev/full", kPlayer, clip});
    // Writes to /dev/full fail on Linux as they do on a disk without room, so the error path can
    // be reached without filling a disk.
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(Lines(full.err), 1u) << full.err;
    EXPECT_NE(full.err.find("cannot write the raw frames"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
}

// Text that standard output does not take is a failure, told in one line;
// a reader that goes away ends the run quietly, as it does for --raw.
TEST_F(DovuplayCli, TextThatStandardOutputRefusesIsAFailure) {
    if (!ProgramInPath("bash") || !ProgramInPath("head")) GTEST_SKIP() << "needs bash and head";
    const std::string clip = Write("clip.avi", Clip(3));
    const std::string movie = std::string(DOVU_SOURCE_DIR) + "/samples/qt-raw-37x23.mov";
    // Covers single and several inputs, plain text and JSON, and the options that need no movie,
    // so that each way of printing text notices a failed write.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {clip, "--info"},
             {movie, "--info"},
             {clip, movie, "--info"},
             {clip, "--info", "--json"},
             {clip, movie, "--info", "--json"},
             {clip},
             {"--version"},
             {"--help", clip},
         }) {
        SCOPED_TRACE(args.front() + " " + args.back());
        // The word after the script becomes $0, so "$@" begins with the player. exec replaces the
        // shell, which makes the exit status the player's own.
        std::vector<std::string> argv = {"bash", "-c", "exec \"$@\" >/dev/full", "bash", kPlayer};
        argv.insert(argv.end(), args.begin(), args.end());
        const CommandResult run = RunCommand(argv);
        EXPECT_EQ(run.exitStatus, 1);
        // The whole text is compared, so no second message and no file name may appear beside the
        // system's reason.
        EXPECT_EQ(run.err, "dovuplay: cannot write standard output: No space left on device\n");
    }
    // The same arrangement, now with a pipe: the second "bash" fills $0, and PIPESTATUS[0] picks
    // the player's status over that of head.
    std::vector<std::string> argv = {"bash", "-c",    "\"$@\" | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}",
                                     "bash", kPlayer, "--info"};
    // Naming the clip twenty times lengthens the text, so that there is more to write once head
    // has read its one byte.
    for (int i = 0; i < 20; ++i) argv.push_back(clip);
    const CommandResult closed = RunCommand(argv);
    EXPECT_EQ(closed.exitStatus, 0) << closed.err;
    EXPECT_EQ(closed.err, "");
}

// A signal in the middle of writing a frame: the frame being written goes,
// the finished ones stay, and one line says how many there are.
TEST_F(DovuplayCli, AnInterruptedExportKeepsTheFinishedFramesOnly) {
    // Forty frames are more than can be written before the signal, so a finished export cannot be
    // mistaken for an interrupted one.
    const std::string clip = Write("clip.avi", Clip(40));
    for (const char *threads : {"1", "4"}) {
        // A program ended on a signal reports 128 plus its number by shell convention: 128 + 2 =
        // 130 for SIGINT and 128 + 15 = 143 for SIGTERM.
        for (const auto &[signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
            SCOPED_TRACE(std::string("--threads ") + threads + ", signal " + std::to_string(signal));
            // Frames left by the round before would make this run refuse to overwrite them, and it
            // would never come to the signal.
            fs::remove_all(Path("out"));
            // A 3x2 frame's PNG file is some 80 bytes: the signal comes during frame 5 or so
            // (on one thread; writers in parallel may not have moved any frame in yet).
            const pid_t pid =
                Start({clip, "-o", Path("out"), "--threads", threads},
                      WithFaults({"DOVU_FAULT_SIGNAL=" + std::to_string(signal), "DOVU_FAULT_SIGNAL_AFTER=350"}),
                      "err.txt");
            // Has to hold before Wait: waitpid with -1 waits for any child of the test process,
            // not for this one.
            ASSERT_GT(pid, 0);
            EXPECT_EQ(Wait(pid), status);
            const std::string err = Read("err.txt");
            EXPECT_EQ(Lines(err), 1u) << err;
            const std::string lead = "dovuplay: " + clip + ": interrupted after writing ";
            ASSERT_EQ(err.rfind(lead, 0), 0u) << err;
            // stoul stops at the first character that is not a digit, so "4 frames to ..." gives
            // 4. The fatal check above makes sure that a number is expected at this position.
            const std::size_t written = std::stoul(err.substr(lead.size()));
            // One writer has finished about four files of 80 bytes when byte 350 is reached, so
            // none at all would be wrong. With four writers zero is allowed.
            if (std::string(threads) == "1") {
                EXPECT_GT(written, 0u);
            }
            EXPECT_LT(written, 40u);
            const std::string frames = written == 1 ? " frame to " : " frames to ";
            EXPECT_NE(err.find(frames + Path("out") + "\n"), std::string::npos) << err;
            // Ties the message to the disk: the folder must hold exactly the number of frames
            // reported, each of them complete.
            ExpectWholeFramesOnly("out", written);
        }
    }
}

// Interrupted, --md5 and --info keep the lines they finished, and end with a
// whole line: the signal comes while frame 5 or so of 40 is written (-o on
// one writer), and of the second file for --info.
TEST_F(DovuplayCli, AnInterruptedChecksumOrInfoKeepsItsFinishedLines) {
    const std::string clip = Write("clip.avi", Clip(40));
    // A second input for the --info case, so that the signal can fall after the text of the first
    // file is finished.
    const std::string other = Write("other.avi", Clip(40));
    struct Case {
        const char *what;
        std::vector<std::string> args;
        const char *after;  // bytes of frames written before the signal
    };
    // With some 80 to 85 bytes a frame, 350 bytes end in the fifth frame of the first clip. The
    // first clip's 40 frames take about 3400 bytes, so 4000 is reached while the second is being
    // written.
    const Case cases[] = {
        {"--md5", {clip, "--md5", "-o", Path("out"), "--threads", "1"}, "350"},
        {"--info", {clip, other, "--info", "-o", Path("out"), "--threads", "1"}, "4000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Path("out"));
        // Standard output goes to a file here, so that what was printed before the interruption
        // can be read back.
        const pid_t pid =
            Start(c.args, WithFaults({"DOVU_FAULT_SIGNAL=15", std::string("DOVU_FAULT_SIGNAL_AFTER=") + c.after}),
                  "err.txt", "out.txt");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Wait(pid), 143);
        const std::string out = Read("out.txt");
        // Fatal because back() below needs at least one character. The error text is printed as
        // the likely explanation for empty output.
        ASSERT_FALSE(out.empty()) << Read("err.txt");
        EXPECT_EQ(out.back(), '\n') << out;
        if (std::string(c.what) == "--md5") {
            std::istringstream lines(out);
            std::string line;
            for (std::size_t n = 1; std::getline(lines, line); ++n) {
                EXPECT_EQ(line.rfind(std::to_string(n) + " ", 0), 0u) << line;
                EXPECT_EQ(line.size(), std::to_string(n).size() + 1 + 32) << line;
            }
        } else {
            // The signal falls in the second file, so the first file's block must be there, down
            // to its list of streams.
            EXPECT_NE(out.find("file: " + clip + "\n"), std::string::npos) << out;
            EXPECT_NE(out.find("stream 0: video"), std::string::npos) << out;
        }
    }
}

// The same for a signal from outside at whatever moment it comes.
TEST_F(DovuplayCli, ASignalFromOutsideLeavesNoTemporaryFile) {
    // Twenty thousand frames keep the program busy long enough for the signal to find it still
    // writing.
    const std::string clip = Write("long.avi", Clip(20000));
    const pid_t pid = Start({clip, "-o", Path("out")}, {}, "err.txt");
    // A pid of -1 must not get as far as kill below, where it means every process that the user
    // may signal.
    ASSERT_GT(pid, 0);
    // Limits the wait for the fifth frame. A program that makes no progress still gets its signal
    // after 20 seconds, and the checks then fail instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(Path("out/frame-000005.png")) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 143);
    const std::string err = Read("err.txt");
    const std::string lead = "dovuplay: " + clip + ": interrupted after writing ";
    ASSERT_EQ(err.rfind(lead, 0), 0u) << err;
    // How many frames were finished depends on timing, so the number is taken from the message and
    // the folder is held to it.
    ExpectWholeFramesOnly("out", std::stoul(err.substr(lead.size())));
}

// A full disk: the system's reason, the frames written before, and no
// unfinished file.
TEST_F(DovuplayCli, AFullDiskSaysSoAndKeepsTheWholeFrames) {
    const std::string clip = Write("clip.avi", Clip(40));
    struct Case {
        const char *what;
        // The number of bytes that may be written before writing fails, passed to the preloaded
        // library as text.
        const char *budget;
        std::vector<std::string> args;
        std::string message;
    };
    // At some 85 bytes a frame, 350 bytes hold four frames and the fifth fails. For the sheet, 40
    // frames take about 3400 of the 3700 bytes, which leaves some 300 for a picture of 700, so the
    // frames succeed and the sheet does not.
    const Case cases[] = {
        {"during the frames",
         "350",
         {"-o", Path("out"), "--threads", "1"},
         ": No space left on device (after writing "},
        // Writers in parallel share the room: the frame that fails may be the first.
        {"during the frames, 4 writers", "350", {"-o", Path("out"), "--threads", "4"}, ": No space left on device"},
        // 40 frames of some 85 bytes, then a sheet of some 700.
        {"during the sheet",
         "3700",
         {"-o", Path("out"), "--sheet", Path("sheet.png")},
         "cannot write " + Path("sheet.png") + ": No space left on device (after writing 40 frames to " + Path("out") +
             ")\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the frames of the case before, which would otherwise cause a refusal to
        // overwrite rather than a full disk.
        fs::remove_all(Path("out"));
        std::vector<std::string> args = {clip};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const pid_t pid = Start(args, WithFaults({std::string("DOVU_FAULT_WRITE_BUDGET=") + c.budget}), "err.txt");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Wait(pid), 1);
        const std::string err = Read("err.txt");
        EXPECT_EQ(Lines(err), 1u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The line must give the system's reason, so this general wording may not show up in its
        // place.
        EXPECT_EQ(err.find("Write Error"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(Path("sheet.png")));
        // Looks in the test's own folder, where sheet.png would lie. A name with a leading dot
        // there would be an unfinished file left behind. The "out" folder is examined separately
        // below.
        for (const fs::directory_entry &entry : fs::directory_iterator(folder_)) {
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        }
        // The case's own arguments are indexed here, without the clip: [2] is the option after the
        // output folder and [3] its value. This separates the two cases that fail during the
        // frames from the one that fails at the sheet.
        if (c.args[2] == "--threads") {
            // "cannot write .../frame-00000K.png: ... (after writing K-1 frames)", the
            // parenthesis left out when K is 1.
            const std::size_t at = err.find("(after writing ");
            if (c.args[3] == "1") {
                ASSERT_NE(at, std::string::npos) << err;
            }
            // "(after writing " is 15 characters long, so the number starts at at + 15. Without
            // the parenthesis no frame was finished and the count is 0.
            const std::size_t written = at == std::string::npos ? 0 : std::stoul(err.substr(at + 15));
            // The frame that failed must be the one right after those reported as written: after 4
            // frames the message names frame-000005.png.
            EXPECT_NE(err.find("cannot write " + Path("out/" + FrameName(written + 1))), std::string::npos) << err;
            ExpectWholeFramesOnly("out", written);
        } else {
            // The frames were complete before the sheet failed, so all 40 stay.
            ExpectWholeFramesOnly("out", 40);
        }
    }
}

// Cinepak plays in the stream's colours unless --system-colour asks for the
// platform's; --info names the conversion, and only for Cinepak.
TEST_F(DovuplayCli, CinepakColourConversionIsNamedAndChosen) {
    // A Cinepak sample on which the two conversions give visibly different bytes, as the
    // comparison of the frames below requires.
    const std::string bars = std::string(DOVU_SOURCE_DIR) + "/samples/cvid-bars-320x240.avi";
    const CommandResult stream = RunCommand({kPlayer, bars, "--info"});
    const CommandResult system = RunCommand({kPlayer, "--system-colour", bars, "--info"});
    EXPECT_NE(stream.out.find("colour conversion: stream"), std::string::npos) << stream.out;
    EXPECT_NE(system.out.find("colour conversion: system"), std::string::npos) << system.out;
    // The clip is uncompressed, so no colour conversion may be mentioned at all.
    const CommandResult rgb = RunCommand({kPlayer, Write("clip.avi", Clip(1)), "--info"});
    EXPECT_EQ(rgb.out.find("colour conversion"), std::string::npos) << rgb.out;

    const CommandResult streamFrames = RunCommand({kPlayer, bars, "--raw", "--frames", "1"});
    // The option stands last here and came before the file in the --info run, so both positions
    // are covered.
    const CommandResult systemFrames = RunCommand({kPlayer, bars, "--raw", "--frames", "1", "--system-colour"});
    ASSERT_EQ(streamFrames.exitStatus, 0) << streamFrames.err;
    ASSERT_EQ(systemFrames.exitStatus, 0) << systemFrames.err;
    // 320 * 240 * 3 bytes is one whole frame. With the sizes fixed first, the inequality below can
    // only come from the colours.
    ASSERT_EQ(streamFrames.out.size(), 320u * 240 * 3);
    ASSERT_EQ(systemFrames.out.size(), streamFrames.out.size());
    EXPECT_NE(streamFrames.out, systemFrames.out);
    // Asking for the system's conversion is not in itself worth a warning. Only a stream such as
    // the next one causes it.
    EXPECT_EQ(systemFrames.err, "");

    // A stream of grey codebooks: the system's conversion passes them over,
    // which it says once for the whole stream.
    const std::string greyChunks = std::string(DOVU_SOURCE_DIR) + "/samples/cvid-grey-chunks-64x48.avi";
    const CommandResult greyStream = RunCommand({kPlayer, greyChunks, "--md5"});
    const CommandResult greySystem = RunCommand({kPlayer, greyChunks, "--md5", "--system-colour"});
    EXPECT_EQ(greyStream.exitStatus, 0) << greyStream.err;
    EXPECT_EQ(greyStream.err, "");
    EXPECT_EQ(greySystem.exitStatus, 0) << greySystem.err;
    // One line for a stream of several frames: the warning must not be repeated for every frame.
    EXPECT_EQ(Lines(greySystem.err), 1u) << greySystem.err;
    EXPECT_NE(greySystem.err.find("warning: " + greyChunks + ": the stream holds grey codebooks"), std::string::npos)
        << greySystem.err;
    // The six checksum lines show that every frame is still put out despite the warning.
    EXPECT_EQ(Lines(greySystem.out), 6u);
}

// A QuickTime movie, told by its bytes whatever its name: 3x2 raw 8-bit
// frames, rows top first and padded to 4 bytes, with an inline colour table.
TEST_F(DovuplayCli, QuickTimeMoviesPlayAsAviFilesDo) {
    // Reused at the end of the test with another format and depth, so changes made to it here
    // carry over to that case.
    qt::TrackShape shape;
    shape.colourTableId = 0;
    // Entry i is (30 * i, i, 200 - i). Entry 1 is (30, 1, 199), and no two channels of an entry
    // are equal, so a swapped channel or a wrong index shows in the output.
    for (int i = 0; i < 8; ++i)
        shape.colourTable.push_back({std::uint8_t(i * 30), std::uint8_t(i), std::uint8_t(200 - i)});
    // The length is given explicitly because the frames contain zero bytes, at which a plain
    // literal would end.
    const std::vector<std::string> frames = {std::string("\1\2\3\0\4\5\6\0", 8), std::string("\7\6\5\0\4\3\2\0", 8)};
    const std::string movie = qt::Movie(shape, frames);
    // Named .avi on purpose: the contents alone must decide how the file is read.
    const std::string clip = Write("clip.avi", movie);
    const CommandResult raw = RunCommand({kPlayer, clip, "--raw"});
    ASSERT_EQ(raw.exitStatus, 0) << raw.err;
    // Works out the expected output independently of the player, from the palette indices and the
    // colour table.
    std::string expected;
    for (const std::string &frame : frames) {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            if (i % 4 == 3) continue;  // the pad byte
            const std::array<std::uint8_t, 3> &entry = shape.colourTable[std::uint8_t(frame[i])];
            // Raw output is ordered blue, green, red, so the entry is written backwards: index 1
            // becomes the bytes 199, 1, 30. The rows are taken as they come, since the movie and
            // the raw output both begin with the top one.
            expected += {char(entry[2]), char(entry[1]), char(entry[0])};
        }
    }
    EXPECT_EQ(raw.out, expected);

    const CommandResult info = RunCommand({kPlayer, clip, "--info"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    // The duration follows from the rest: 2 frames at 10 a second make 0.2 s.
    for (const char *fact : {"container: QuickTime", "format: 'raw '", "size: 3x2", "depth: 8", "frames: 2",
                             "frame rate: 10 fps", "duration: 0.2 s", "module: DOVURGB"}) {
        EXPECT_NE(info.out.find(fact), std::string::npos) << fact << " in\n" << info.out;
    }
    const CommandResult sheet = RunCommand({kPlayer, clip, "--sheet", Path("sheet.png"), "-o", Path("out")});
    EXPECT_EQ(sheet.exitStatus, 0) << sheet.err;
    EXPECT_TRUE(fs::exists(Path("out/frame-000002.png")));

    // The converter takes the movie's frames and rate; there is no sound to copy.
    const CommandResult converted = RunCommand({kPlayer, clip, "--avi", Path("converted.avi")});
    EXPECT_EQ(converted.exitStatus, 0) << converted.err;
    // 24-bit frames, which none of the modules decode: ffmpeg reads them back.
    ASSERT_TRUE(ProgramInPath("ffmpeg")) << "this test needs ffmpeg (Debian: apt-get install ffmpeg)";
    const CommandResult again = RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", Path("converted.avi"),
                                            "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    // ffmpeg must give back exactly the bytes computed above, which shows that the conversion to
    // AVI kept both the colours and the order of the rows.
    EXPECT_EQ(again.out, expected) << again.err;
    const CommandResult wav = RunCommand({kPlayer, clip, "--wav", Path("sound.wav")});
    EXPECT_EQ(wav.exitStatus, 1);
    EXPECT_EQ(Lines(wav.err), 1u) << wav.err;
    EXPECT_NE(wav.err.find("the file has no audio stream"), std::string::npos) << wav.err;
    // The run fails for want of sound and must not leave an empty or partial WAV.
    EXPECT_FALSE(fs::exists(Path("sound.wav")));

    // Cut inside the last frame: the first plays, with one warning line.
    const CommandResult cut = RunCommand({kPlayer, Write("cut.mov", movie.substr(0, movie.size() - 3)), "--raw"});
    EXPECT_EQ(cut.exitStatus, 0) << cut.err;
    // The first 18 bytes are the first of the two frames, 3 * 2 pixels of 3 bytes.
    EXPECT_EQ(cut.out, expected.substr(0, 18));
    EXPECT_EQ(Lines(cut.err), 1u) << cut.err;
    EXPECT_NE(cut.err.find("warning"), std::string::npos) << cut.err;

    // Only the description changes, while the frames remain raw bytes that are not Cinepak. The
    // file has to be refused for its format and depth, and before the output folder is made.
    shape.format = "cvid";
    shape.depth = 32;
    const CommandResult deep = RunCommand({kPlayer, Write("deep.mov", qt::Movie(shape, frames)), "-o", Path("deep")});
    EXPECT_EQ(deep.exitStatus, 1);
    EXPECT_EQ(Lines(deep.err), 1u) << deep.err;
    EXPECT_NE(deep.err.find("'cvid' at depth 32, which dovuplay does not play"), std::string::npos) << deep.err;
    EXPECT_FALSE(fs::exists(Path("deep")));
}

// A Sega FILM file: what --info says of it, the note on its Cinepak
// frames, and its sound, which --wav and --avi decode but cannot copy.
TEST_F(DovuplayCli, SegaFilmFilesSayWhatTheyHold) {
    // A stored sample with four Cinepak frames and signed 8-bit stereo sound, the channels held
    // apart.
    const std::string film = std::string(DOVU_SOURCE_DIR) + "/samples/film-cvid-pcm8-48x32.cpk";
    const CommandResult info = RunCommand({kPlayer, film, "--info"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    // The audio fact is one line of --info split over two literals, so the form of the samples
    // must follow the block align on the same line.
    for (const char *fact : {"container: Sega FILM 1.09", "format: 'cvid'", "size: 48x32", "frames: 4",
                             "frame rate: 10 fps", "key frames: 2 (1, 3)", "module: DOVUCVID",
                             "stream 1: audio, PCM (0x0001), 2 channels, 4000 Hz, 8 bits, block align 2, signed 8-bit, "
                             "planar"}) {
        EXPECT_NE(info.out.find(fact), std::string::npos) << fact << " in\n" << info.out;
    }
    const CommandResult verbose = RunCommand({kPlayer, "-v", film, "--md5"});
    EXPECT_EQ(verbose.exitStatus, 0) << verbose.err;
    // One checksum line for each of the four frames. The note looked for next goes to standard
    // error and so does not disturb them.
    EXPECT_EQ(Lines(verbose.out), 4u);
    EXPECT_NE(verbose.err.find("note: " + film +
                               ": the Cinepak frames are FILM's: 4 frames with 2 bytes after the "
                               "frame header"),
              std::string::npos)
        << verbose.err;
    // Its signed, planar PCM is decoded into WAV's forms, not copied as it stands.
    const CommandResult copy = RunCommand({kPlayer, film, "--wav", Path("sound.wav"), "--audio-copy"});
    EXPECT_EQ(copy.exitStatus, 1);
    EXPECT_EQ(Lines(copy.err), 1u) << copy.err;
    EXPECT_NE(copy.err.find("stream 1 cannot be copied into a WAV: FILM's PCM is signed"), std::string::npos)
        << copy.err;
    // The refusal to copy must come before the output is created.
    EXPECT_FALSE(fs::exists(Path("sound.wav")));
    ASSERT_TRUE(ProgramInPath("ffmpeg")) << "this test needs ffmpeg (Debian: apt-get install ffmpeg)";
    // ffmpeg's decoding to unsigned 8-bit serves as the reference for both the WAV and the AVI
    // below.
    const std::string pcm = RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", film, "-f", "u8", "-"}).out;
    // Guards the comparisons that follow: if ffmpeg had failed, an empty reference would match the
    // end of any output.
    ASSERT_GT(pcm.size(), 1000u);
    const CommandResult wav = RunCommand({kPlayer, film, "--wav", "-"});
    EXPECT_EQ(wav.exitStatus, 0) << wav.err;
    // The samples must be the last bytes of the WAV, after its header. The size is compared first,
    // since the subtraction is unsigned and would wrap if the WAV were the shorter one.
    EXPECT_TRUE(wav.out.size() > pcm.size() && wav.out.substr(wav.out.size() - pcm.size()) == pcm);
    const CommandResult avi = RunCommand({kPlayer, film, "--avi", Path("video.avi")});
    EXPECT_EQ(avi.exitStatus, 0) << avi.err;
    // No warning may say that something was left out, because the sound is expected to be
    // converted along with the picture.
    EXPECT_EQ(avi.err.find("leaves out"), std::string::npos) << avi.err;
    // Takes only the audio back out of the AVI and compares it with the same reference, so the
    // sound is checked as well as the absence of a warning.
    EXPECT_TRUE(RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", Path("video.avi"), "-map", "0:a", "-f", "u8",
                            "-"})
                    .out == pcm);
}

// A movie in each form a Mac CD-ROM's movies arrive in (tools/mac-forks:
// the header as a 'moov' resource, the data fork without it) plays as the
// flattened movie does, and --info says where its header came from; the
// forms that cannot be read give one line each.
TEST_F(DovuplayCli, MoviesWithTheirHeaderInAResourceFork) {
    ASSERT_TRUE(ProgramInPath("python3")) << "this test needs python3";
    const std::string sample = std::string(DOVU_SOURCE_DIR) + "/samples/qt-cvid-grey40-96x72.mov";
    const std::string name = "qt-cvid-grey40-96x72.mov";
    // One run of the script makes all the variants below "forks", each in a folder named after its
    // form, including the damaged ones used further down.
    const CommandResult made =
        RunCommand({"python3", std::string(DOVU_SOURCE_DIR) + "/tools/mac-forks", sample, Path("forks")});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    // The checksums of the ordinary movie are the reference for every form. The fatal checks after
    // it make sure that it played and gave six frames, so that equal output means something.
    const CommandResult flat = RunCommand({kPlayer, sample, "--md5"});
    ASSERT_EQ(flat.exitStatus, 0) << flat.err;
    ASSERT_EQ(Lines(flat.out), 6u);
    struct Form {
        std::string file;
        std::string header;  // what --info says of the movie header
    };
    // Beside each file stands the exact description expected from --info. For the first three the
    // fork is inside the file itself. For the others it is in a companion file, which the text
    // names relative to the movie's folder.
    const Form forms[] = {
        {"macbinary2/" + name + ".bin", "the 'moov' resource 128 in the resource fork of a MacBinary II file"},
        {"macbinary3/" + name + ".bin", "the 'moov' resource 128 in the resource fork of a MacBinary III file"},
        {"applesingle/" + name, "the 'moov' resource 128 in the resource fork of an AppleSingle file"},
        {"appledouble/" + name, "the 'moov' resource 128 in ._" + name + " (AppleDouble, beside the data fork)"},
        {"netatalk/" + name,
         "the 'moov' resource 128 in .AppleDouble/" + name + " (AppleDouble, beside the data fork)"},
        {"zip/films/" + name,
         "the 'moov' resource 128 in ../__MACOSX/films/._" + name + " (AppleDouble, beside the data fork)"},
        {"rsrc/" + name, "the 'moov' resource 128 in " + name + ".rsrc (a resource fork beside the data fork)"},
        {"rsrc-stem/" + name,
         "the 'moov' resource 128 in qt-cvid-grey40-96x72.rsrc (a resource fork beside the data fork)"},
    };
    for (const Form &form : forms) {
        SCOPED_TRACE(form.file);
        const std::string path = Path("forks/" + form.file);
        const CommandResult md5 = RunCommand({kPlayer, path, "--md5"});
        EXPECT_EQ(md5.exitStatus, 0) << md5.err;
        EXPECT_EQ(md5.out, flat.out);
        // A movie whose header was found elsewhere is not damaged, so no warning may appear.
        EXPECT_EQ(md5.err, "");
        const CommandResult info = RunCommand({kPlayer, path, "--info"});
        EXPECT_NE(info.out.find("container: QuickTime\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("movie header: " + form.header + "\n"), std::string::npos) << info.out;
    }
    // The same description must reach the JSON form. It is compared only up to the companion
    // file's name.
    const CommandResult json = RunCommand({kPlayer, Path("forks/appledouble/" + name), "--info", "--json"});
    EXPECT_NE(json.out.find("\"header_source\": \"the 'moov' resource 128 in ._" + name), std::string::npos)
        << json.out;
    // Null rather than true or false: with the header outside the data fork, whether it comes
    // before or after the media has no answer.
    EXPECT_NE(json.out.find("\"header_after_media\": null"), std::string::npos) << json.out;

    struct Broken {
        std::string file;
        std::string message;
    };
    // The bare file's message lists the five companion names that were looked for, so the user can
    // see what to copy. The last case opens the AppleDouble companion itself, which holds no
    // media. The CRC message is compared only up to the start of the number.
    const Broken broken[] = {
        {"bare/" + name,
         "the header of this movie is in a resource fork that was not copied: the file holds media "
         "data but no movie header ('moov'), and none of ._" +
             name + ", .AppleDouble/" + name + ", __MACOSX/._" + name + ", " + name +
             ".rsrc, qt-cvid-grey40-96x72.rsrc is beside it"},
        {"cut/" + name + ".bin", "the MacBinary II file is cut short: its forks need"},
        {"bad-crc/" + name + ".bin", "not a whole MacBinary file: its header's CRC is 0x"},
        {"bad-map/" + name, "._" + name + " (AppleDouble, beside the data fork): the resource fork's map is damaged"},
        {"appledouble/._" + name, "an AppleDouble file holds a file's resource fork alone"},
    };
    for (const Broken &form : broken) {
        SCOPED_TRACE(form.file);
        const CommandResult played = RunCommand({kPlayer, Path("forks/" + form.file), "-o", Path("frames")});
        EXPECT_EQ(played.exitStatus, 1);
        EXPECT_EQ(Lines(played.err), 1u) << played.err;
        EXPECT_NE(played.err.find(form.message), std::string::npos) << played.err;
        // The folder is shared by all the cases, so its absence after each run shows that none of
        // them began any output.
        EXPECT_FALSE(fs::exists(Path("frames")));
    }
}

TEST_F(DovuplayCli, DemoPlaysTheSamplesAndReplacesOnlyItsOwnOutput) {
    // The folder does not exist yet, so the first run has to create it.
    const std::string out = Path("demo");
    const CommandResult first = RunCommand({kPlayer, "--demo", out});
    ASSERT_EQ(first.exitStatus, 0) << first.out << first.err;
    // Each sample has a folder of its own under the output folder, holding both its frames and its
    // sheet.
    EXPECT_TRUE(fs::exists(out + "/rgb-testsrc-64x48/frame-000001.png"));
    EXPECT_TRUE(fs::exists(out + "/rgb-testsrc-64x48/sheet.png"));
    EXPECT_NE(first.out.find(out), std::string::npos) << "says where the files are";

    // Two added files with different fates: notes.txt at the top belongs to the user and must
    // stay, while frame-000999.png looks like the program's own output from an earlier run and
    // must go.
    Write("demo/notes.txt", "keep me");
    Write("demo/rgb-testsrc-64x48/frame-000999.png", "stale");
    // Without -y, unlike -o: running the demo again over its own earlier output is expected to
    // succeed.
    const CommandResult second = RunCommand({kPlayer, "--demo", out});
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_FALSE(fs::exists(out + "/rgb-testsrc-64x48/frame-000999.png"));
    EXPECT_TRUE(fs::exists(out + "/notes.txt"));

    // A folder that the demo did not make, with someone else's file in it. It must be refused as a
    // whole, and the file must survive.
    fs::create_directories(Path("other"));
    Write("other/precious.txt", "mine");
    const CommandResult refused = RunCommand({kPlayer, "--demo", Path("other")});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(fs::exists(Path("other/precious.txt")));
}

}  // namespace
}  // namespace dovu::test
