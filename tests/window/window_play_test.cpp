// SPDX-License-Identifier: BSD-2-Clause
// dovuplay in its window, on a display of the test's own (Xvfb, SDL's X11
// driver, its software renderer): the picture on screen is the decoder's,
// byte for byte against --raw's frames, at --start, after a step and after
// each seek key; the player keeps its frames' times by its own log, drops
// frames it decodes too late and stays in time; a damaged movie plays to
// its end; a missing module and a window that cannot open are one line
// each, and nothing hangs.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "conformance/run_command.h"
#include "host/avi_builder.h"
#include "support/temporary_folder.h"
#include "window/x_display.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

const std::string kPlayer = DOVU_DOVUPLAY;
const std::string kSamples = DOVU_SOURCE_DIR "/samples/";

// A frame of --raw's output.
struct Frames {
    int width = 0;
    int height = 0;
    std::string bytes;

    std::vector<std::uint8_t> Frame(std::uint32_t number, int scale = 1) const {
        const std::size_t size = std::size_t(width) * height * 3;
        const std::string one = bytes.substr((number - 1) * size, size);
        std::vector<std::uint8_t> scaled;
        for (int y = 0; y < height * scale; ++y) {
            for (int x = 0; x < width * scale; ++x) {
                const std::size_t at = (std::size_t(y / scale) * width + x / scale) * 3;
                scaled.insert(scaled.end(), one.begin() + at, one.begin() + at + 3);
            }
        }
        return scaled;
    }
};

// A frame's log line: "frame N shown: due at T s, system clock C s", or dropped.
struct LoggedFrame {
    std::uint32_t frame;
    bool shown;
    double due;
    std::string clockName;  // "system", "audio"
    double clock;
};

std::vector<LoggedFrame> LoggedFrames(const std::string &log) {
    static const std::regex
        line(R"(: frame ([0-9]+) (shown|dropped): due at ([0-9.]+) s, (system|audio) clock (-?[0-9.]+) s)");
    std::vector<LoggedFrame> frames;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        frames.push_back({static_cast<std::uint32_t>(std::stoul((*it)[1])), (*it)[2] == "shown", std::stod((*it)[3]),
                          (*it)[4], std::stod((*it)[5])});
    }
    return frames;
}

std::string Sha256(const std::vector<std::uint8_t> &bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

std::string FrameName(const std::string &sample, std::uint32_t frame) {
    return sample + " frame " + std::to_string(frame);
}

// The data chunk of a WAV file.
std::string WavData(const std::string &wav) {
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::uint32_t size =
            static_cast<std::uint8_t>(wav[at + 4]) | static_cast<std::uint8_t>(wav[at + 5]) << 8 |
            static_cast<std::uint8_t>(wav[at + 6]) << 16 | std::uint32_t{static_cast<std::uint8_t>(wav[at + 7])} << 24;
        if (wav.compare(at, 4, "data") == 0) return wav.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return "";
}

// What SDL's disk driver wrote is `pcm` whole, with the silence of a
// device not yet playing or done playing (zero bytes) before and after it.
// The first `runIn` bytes of `pcm` may be heard as other sound: a decoder
// opened afresh there, without the sound before them.
::testing::AssertionResult HeardAsDecoded(const std::string &disk, const std::string &pcm, std::size_t runIn = 0) {
    if (pcm.size() <= runIn) return ::testing::AssertionFailure() << "no PCM to compare with";
    const std::size_t found = disk.find(pcm.substr(runIn));
    if (found == std::string::npos || found < runIn) {
        return ::testing::AssertionFailure()
               << "the " << disk.size() << " bytes written do not hold the " << pcm.size() << " bytes decoded";
    }
    const std::size_t at = found - runIn;
    const auto silent = [](const std::string &bytes) { return bytes.find_first_not_of('\0') == std::string::npos; };
    if (!silent(disk.substr(0, at)) || !silent(disk.substr(at + pcm.size()))) {
        return ::testing::AssertionFailure() << "sound other than the track's around it";
    }
    if (runIn != 0 && silent(disk.substr(at, runIn))) return ::testing::AssertionFailure() << "silence at the start";
    return ::testing::AssertionSuccess();
}

class WindowPlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new XDisplay(); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override {
        if (!display_->ok()) GTEST_SKIP() << display_->why();
        ASSERT_TRUE(scratch_.ok());
    }

    // The settings every run of the player has: the test's display, SDL's
    // X11 driver and software renderer, no sound device, no session bus
    // (which libdbus would otherwise start one of for the display), and the
    // leaks of SDL's and the display libraries' own left out of a
    // sanitizer's report.
    std::vector<std::string> Settings(const std::vector<std::string> &more = {}) const {
        std::vector<std::string> settings = {"DISPLAY=" + display_->name(),
                                             "SDL_VIDEODRIVER=x11",
                                             "SDL_RENDER_DRIVER=software",
                                             "SDL_AUDIODRIVER=dummy",
                                             "DBUS_SESSION_BUS_ADDRESS=disabled:",
                                             "LSAN_OPTIONS=print_suppressions=0:suppressions=" DOVU_SOURCE_DIR
                                             "/tests/window/lsan-suppressions.txt"};
        // `more` in place of those of the same names.
        for (const std::string &setting : more) {
            const std::string name = setting.substr(0, setting.find('=') + 1);
            std::erase_if(settings, [&](const std::string &given) { return given.starts_with(name); });
            settings.push_back(setting);
        }
        return settings;
    }

    std::unique_ptr<RunningProgram> Start(const std::vector<std::string> &args,
                                          const std::vector<std::string> &more = {}) {
        std::vector<std::string> argv = {kPlayer};
        argv.insert(argv.end(), args.begin(), args.end());
        ++runs_;
        return std::make_unique<RunningProgram>(argv, Settings(more),
                                                scratch_.Path("out-" + std::to_string(runs_) + ".txt"),
                                                scratch_.Path("err-" + std::to_string(runs_) + ".txt"));
    }

    static Frames Raw(const std::string &file) {
        const CommandResult info = RunCommand({kPlayer, file, "--info"});
        std::smatch size;
        Frames frames;
        if (!std::regex_search(info.out, size, std::regex("size: ([0-9]+)x([0-9]+)"))) return frames;
        frames.width = std::stoi(size[1]);
        frames.height = std::stoi(size[2]);
        frames.bytes = RunCommand({kPlayer, file, "--raw"}).out;
        return frames;
    }

    // The window shows `expected` (its pictures settle as the server draws
    // them); the picture's checksum is printed, with `what` it is, for the
    // record of what the window showed.
    static ::testing::AssertionResult Shows(const std::string &window, int width, int height,
                                            const std::vector<std::uint8_t> &expected, const std::string &what) {
        Screenshot shot;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        do {
            shot = display_->Take(window);
            if (shot.width == width && shot.height == height && shot.bgr == expected) {
                std::printf("on screen: %s, %dx%d, sha256 %s\n", what.c_str(), width, height, Sha256(shot.bgr).c_str());
                return ::testing::AssertionSuccess();
            }
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        std::size_t differing = 0;
        if (shot.bgr.size() == expected.size()) {
            for (std::size_t i = 0; i < expected.size(); ++i) differing += shot.bgr[i] != expected[i];
        }
        return ::testing::AssertionFailure() << "the window is " << shot.width << "x" << shot.height << ", "
                                             << differing << " bytes differ from the frame";
    }

    // The paused window of `name` at `frame` ("NAME - frame N of M, TIME (paused)").
    static std::string PausedAt(const std::string &name, std::uint32_t frame) {
        return display_->FindWindow("^" + name + " - frame " + std::to_string(frame) + " of ");
    }

    static XDisplay *display_;
    TemporaryFolder scratch_;
    int runs_ = 0;
};

XDisplay *WindowPlay::display_ = nullptr;

// --paused --start shows the frame on screen at that time, decoded from the
// key frame at or before it with every palette change up to it, byte for
// byte as --raw gives it; s steps to the next; q quits with status 0.
TEST_F(WindowPlay, PausedStartShowsThatFrameAndStepsOn) {
    const struct {
        const char *sample;
        const char *start;
        std::uint32_t frame;
    } rows[] = {
        {"rle-palette-inter.avi", "1.5", 16},         // palette changes between key frames
        {"rle-palette-keys.avi", "00:02", 21},        // at key frames
        {"cram-8bit-palette-change.avi", "0.7", 8},   // Video 1 at 8 bits
        {"rgb-palette-change-50x30.avi", "1.1", 12},  // uncompressed, the last frame
        {"cvid-320x240.avi", "0:01.55", 16},          // key frames 1 and 11
        {"qt-cvid-320x240.mov", "0.5", 6},            // sync samples 1 and 4
        {"rle-life-odd.avi", "0", 1},
        {"film-cvid-pcm16-48x32.cpk", "0.2", 3},  // a Sega FILM file
        {"bgr24.avi", "1.05", 11},                // 24-bit frames, shown as they are
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.sample);
        std::string file = kSamples + row.sample;
        // Frames of colour, which no module decodes: the player's own AVI of a sample.
        if (std::string(row.sample) == "bgr24.avi") {
            file = scratch_.Path(row.sample);
            ASSERT_EQ(RunCommand({kPlayer, kSamples + "cvid-320x240.avi", "--avi", file}).exitStatus, 0);
        }
        const Frames raw = Raw(file);
        ASSERT_GT(raw.width, 0);
        std::unique_ptr<RunningProgram> player = Start({"--paused", "--start", row.start, "--scale", "1", file});
        const std::string window = PausedAt(row.sample, row.frame);
        ASSERT_NE(window, "") << player->Error() << display_->Windows();
        EXPECT_TRUE(Shows(window, raw.width, raw.height, raw.Frame(row.frame), FrameName(row.sample, row.frame)));
        const std::uint32_t frames =
            static_cast<std::uint32_t>(raw.bytes.size() / (std::size_t(raw.width) * raw.height * 3));
        if (row.frame < frames) {
            ASSERT_TRUE(display_->SendKey(window, "s"));
            ASSERT_NE(PausedAt(row.sample, row.frame + 1), "") << player->Error() << display_->Windows();
            EXPECT_TRUE(Shows(window, raw.width, raw.height, raw.Frame(row.frame + 1),
                              FrameName(row.sample, row.frame + 1) + " after s"));
        }
        display_->SendKey(window, "q");
        EXPECT_EQ(player->Wait(), 0) << player->Error();
        EXPECT_EQ(player->Error(), "");
    }
}

// Left/Right seek 10 s, Down/Up 60 s, Home and End the first and the last
// frame: each shows the frame at its target, decoded from the key frame
// at or before it (every seventh frame of a Cinepak clip of 2 frames a
// second), and the pause stays.
TEST_F(WindowPlay, SeekKeysShowTheFrameAtTheTarget) {
    if (!ProgramInPath("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    const std::string clip = scratch_.Path("long.avi");
    ASSERT_EQ(RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                          "testsrc=size=64x48:rate=2:duration=130", "-c:v", "cinepak", "-g", "7", clip})
                  .exitStatus,
              0);
    const Frames raw = Raw(clip);
    ASSERT_EQ(raw.bytes.size(), 260u * 64 * 48 * 3);
    std::unique_ptr<RunningProgram> player = Start({"--paused", "--scale", "1", clip});
    std::string window = PausedAt("long.avi", 1);
    ASSERT_NE(window, "") << player->Error() << display_->Windows();
    const struct {
        const char *key;
        std::uint32_t frame;
    } steps[] = {
        {"Right", 21},                  // 10 s
        {"Up", 141},                    // 70 s
        {"Left", 121},                  // 60 s
        {"Right", 141}, {"Up", 260},    // past the end: the last frame, at 129.5 s
        {"Down", 140},                  // 69.5 s
        {"Down", 20},                   // 9.5 s
        {"Down", 1},                    // before the start: the first
        {"End", 260},   {"Left", 240},  // 119.5 s
        {"Home", 1},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.key);
        ASSERT_TRUE(display_->SendKey(window, step.key));
        ASSERT_NE(PausedAt("long.avi", step.frame), "") << player->Error() << display_->Windows();
        EXPECT_TRUE(Shows(window, 64, 48, raw.Frame(step.frame),
                          FrameName("long.avi", step.frame) + " after " + step.key));
    }
    display_->SendKey(window, "Escape");
    EXPECT_EQ(player->Wait(), 0) << player->Error();
}

// The window opens at the scale that makes a small picture 640 wide, every
// pixel a sharp 4x4 block; resized, the picture keeps its aspect between
// black bars.
TEST_F(WindowPlay, OpensAtAnIntegerScaleAndKeepsTheAspectWhenResized) {
    const std::string file = kSamples + "cram-160x120.avi";
    const Frames raw = Raw(file);
    std::unique_ptr<RunningProgram> player = Start({"--paused", "--start", "1", file});
    const std::string window = PausedAt("cram-160x120.avi", 11);
    ASSERT_NE(window, "") << player->Error() << display_->Windows();
    const std::vector<std::uint8_t> scaled = raw.Frame(11, 4);
    EXPECT_TRUE(Shows(window, 640, 480, scaled, FrameName("cram-160x120.avi", 11) + " at scale 4"));

    ASSERT_TRUE(display_->Resize(window, 800, 480));
    std::vector<std::uint8_t> barred(800 * 480 * 3, 0);
    for (int y = 0; y < 480; ++y) {
        std::copy_n(scaled.begin() + y * 640 * 3, 640 * 3, barred.begin() + (y * 800 + 80) * 3);
    }
    EXPECT_TRUE(Shows(window, 800, 480, barred, FrameName("cram-160x120.avi", 11) + " resized, between bars"));
    display_->SendKey(window, "q");
    EXPECT_EQ(player->Wait(), 0) << player->Error();
}

// With -v the player logs every frame, shown or dropped, with its time and
// the clock's: every shown frame is on screen within one frame period of
// its time, by the system clock for a silent movie and by the audio clock
// (SDL's disk driver playing it) for one with sound.  Two files play one
// after another, each twice (--loop 2), and the window closes after the last.
TEST_F(WindowPlay, FramesKeepTheirTimesAndFilesPlayOneAfterAnother) {
    std::unique_ptr<RunningProgram> player =
        Start({"-v", "--loop", "2", kSamples + "cvid-162x118.avi", kSamples + "cvid-pcm-64x48.avi"},
              {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + scratch_.Path("heard.raw")});
    EXPECT_EQ(player->Wait(), 0) << player->Error();
    const std::string log = player->Error();
    const std::size_t second = log.find("cvid-pcm-64x48.avi: frame 1 ");
    ASSERT_NE(second, std::string::npos) << log;
    const struct {
        std::vector<LoggedFrame> frames;
        std::uint32_t count;
        const char *clock;
    } files[] = {{LoggedFrames(log.substr(0, second)), 12, "system"}, {LoggedFrames(log.substr(second)), 10, "audio"}};
    for (const auto &file : files) {
        SCOPED_TRACE(file.clock);
        // Each frame once in each play, in order, at 10 frames a second.
        ASSERT_EQ(file.frames.size(), 2 * file.count) << log;
        for (std::size_t i = 0; i < file.frames.size(); ++i) {
            const LoggedFrame &frame = file.frames[i];
            EXPECT_EQ(frame.frame, i % file.count + 1) << log;
            EXPECT_NEAR(frame.due, 0.1 * (i % file.count), 1e-9);
            // The first frame is on screen before the sound opens; the sound
            // starts at its time.
            if (i > 0) {
                EXPECT_EQ(frame.clockName, file.clock);
            }
            if (frame.shown) {
                EXPECT_LT(std::abs(frame.clock - frame.due), 0.1) << "frame " << frame.frame;
            }
        }
    }
    EXPECT_NE(log.find("the first frame is on screen"), std::string::npos) << log;
}

// --frames A:B is the range the window plays: from A, to B, then the end.
TEST_F(WindowPlay, TheFramesOptionIsTheRangePlayed) {
    std::unique_ptr<RunningProgram> player = Start({"-v", "--frames", "5:8", kSamples + "rle-palette-keys.avi"});
    EXPECT_EQ(player->Wait(), 0) << player->Error();
    std::vector<std::uint32_t> numbers;
    for (const LoggedFrame &frame : LoggedFrames(player->Error())) numbers.push_back(frame.frame);
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{5, 6, 7, 8})) << player->Error();
}

// Decoding made slow on purpose (a long sleep before every few frames):
// the frames decoded after their time are dropped, the next ones are on
// time again by the clock, the system's or the sound's, and the file still
// ends at its end.
TEST_F(WindowPlay, SlowDecodingDropsFramesAndStaysInTime) {
    const struct {
        const char *sample;
        const char *delay;
        std::uint32_t frames;
        std::uint32_t slow;  // frames slowed down, each one late
        const char *clock;
    } rows[] = {
        {"rle-life-odd.avi", "DOVU_TEST_DECODE_DELAY=350:5", 40, 8, "system"},
        {"cvid-pcm-64x48.avi", "DOVU_TEST_DECODE_DELAY=250:4", 10, 2, "audio"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.sample);
        std::unique_ptr<RunningProgram> player =
            Start({"-v", kSamples + row.sample},
                  {row.delay, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + scratch_.Path("slow.raw")});
        EXPECT_EQ(player->Wait(), 0) << player->Error();
        const std::vector<LoggedFrame> frames = LoggedFrames(player->Error());
        ASSERT_EQ(frames.size(), row.frames) << player->Error();
        std::uint32_t dropped = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].frame, i + 1);
            if (i > 0) {
                EXPECT_EQ(frames[i].clockName, row.clock);  // the first is on screen before the sound opens
            }
            if (!frames[i].shown) {
                ++dropped;
                EXPECT_GE(frames[i].clock, frames[i].due + 0.1) << "frame " << frames[i].frame << " was not late";
                continue;
            }
            EXPECT_LT(std::abs(frames[i].clock - frames[i].due), 0.1) << "frame " << frames[i].frame;
        }
        EXPECT_GE(dropped, row.slow);
        EXPECT_LT(dropped, row.frames - row.slow) << "too few frames shown";
    }
}

// Through SDL's disk driver, the sound heard is the track as the audio
// decoder gives it (the PCM --wav writes), from the start and from a seek's
// target (--start), for PCM, IMA ADPCM, a second sound track, a file of
// sound alone and Sega FILM's ADX; --no-sound opens no sound at all.
TEST_F(WindowPlay, TheSoundHeardIsTheDecodedTrack) {
    StreamShape audio;
    audio.type = "auds";
    audio.scale = 2;
    audio.rate = 16000;
    std::string sound;
    for (int i = 0; i < 8000; ++i) sound += char(i * 7 + i / 300);
    const std::string alone = scratch_.Write(
        "sound-alone.avi",
        Riff("AVI ",
             List("hdrl", Avih() + List("strl", Strh(audio) + Chunk("strf", Le16(1) + Le16(1) + Le32(8000) +
                                                                                Le32(16000) + Le16(2) + Le16(16)))) +
                 List("movi", Chunk("00wb", sound.substr(0, 3000)) + Chunk("00wb", sound.substr(3000)))));
    const struct {
        std::string file;
        std::vector<std::string> options;
        std::size_t skipped;    // bytes of the track before the start
        std::size_t runIn = 0;  // bytes from the start heard otherwise, by a decoder opened there
    } rows[] = {
        {kSamples + "cvid-pcm-64x48.avi", {}, 0},
        {kSamples + "cvid-pcm-64x48.avi", {"--start", "0.5"}, 4000 * 4},  // 8000 Hz, 2 channels of 16 bits
        {kSamples + "cram-ima-adpcm-64x48.avi", {}, 0},
        {kSamples + "audio/qt-two-sound-tracks.mov", {"--audio-stream", "2"}, 0},
        {kSamples + "film-cvid-adx-48x32.cpk", {}, 0},
        // A decoder opened at a later packet has ADX's header too.  ADX
        // predicts each sample from the two before it, which a decoder
        // opened there does not have: its first frame of 32 samples differs
        // from the decoding from the start (here, from then on it agrees).
        {kSamples + "film-cvid-adx-48x32.cpk", {"--start", "0.2"}, 800 * 4, 32 * 4},
        {alone, {}, 0},
    };
    int run = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file + (row.options.empty() ? "" : " " + row.options[0]));
        const std::string wav = scratch_.Path("track-" + std::to_string(++run) + ".wav");
        std::vector<std::string> wavArgs = {kPlayer, row.file, "--wav", wav};
        if (!row.options.empty() && row.options[0] == "--audio-stream") {
            wavArgs.insert(wavArgs.end(), row.options.begin(), row.options.end());
        }
        ASSERT_EQ(RunCommand(wavArgs).exitStatus, 0);
        const std::string disk = scratch_.Path("heard-" + std::to_string(run) + ".raw");
        std::vector<std::string> args = row.options;
        args.push_back(row.file);
        std::unique_ptr<RunningProgram> player = Start(args, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + disk});
        EXPECT_EQ(player->Wait(), 0) << player->Error();
        EXPECT_EQ(player->Error(), "");
        std::ifstream heard(disk, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(heard)), std::istreambuf_iterator<char>());
        std::ifstream decoded(wav, std::ios::binary);
        const std::string pcm = WavData(std::string((std::istreambuf_iterator<char>(decoded)), {}));
        ASSERT_GT(pcm.size(), row.skipped);
        EXPECT_TRUE(HeardAsDecoded(written, pcm.substr(row.skipped), row.runIn));
    }
    const std::string none = scratch_.Path("none.raw");
    std::unique_ptr<RunningProgram> silent =
        Start({"--no-sound", kSamples + "cvid-pcm-64x48.avi"}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + none});
    EXPECT_EQ(silent->Wait(), 0) << silent->Error();
    EXPECT_FALSE(fs::exists(none));
}

// A movie whose sound no device takes plays silently, saying so once, by
// the system clock.
TEST_F(WindowPlay, SoundThatCannotBeHeardIsOneWarning) {
    std::unique_ptr<RunningProgram> player =
        Start({"-v", kSamples + "cvid-pcm-64x48.avi"}, {"SDL_AUDIODRIVER=nosuchdriver"});
    EXPECT_EQ(player->Wait(), 0) << player->Error();
    const std::string log = player->Error();
    EXPECT_NE(log.find("dovuplay: warning: " + kSamples + "cvid-pcm-64x48.avi: the sound cannot be played ("),
              std::string::npos)
        << log;
    std::size_t warnings = 0;
    for (std::size_t at = log.find("warning:"); at != std::string::npos; at = log.find("warning:", at + 1)) ++warnings;
    EXPECT_EQ(warnings, 1u) << log;
    const std::vector<LoggedFrame> frames = LoggedFrames(log);
    ASSERT_EQ(frames.size(), 10u) << log;
    EXPECT_EQ(frames.back().clockName, "system");
}

// A damaged movie plays as far as its frames are whole, then says so.
TEST_F(WindowPlay, ADamagedMoviePlaysToItsEndWithItsWarning) {
    std::ifstream in(kSamples + "cvid-162x118.avi", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = scratch_.Write("cut.avi", bytes.substr(0, bytes.size() * 2 / 3));
    std::unique_ptr<RunningProgram> player = Start({"-v", cut});
    EXPECT_EQ(player->Wait(), 0) << player->Error();
    const std::string log = player->Error();
    const std::vector<LoggedFrame> frames = LoggedFrames(log);
    ASSERT_GT(frames.size(), 2u) << log;
    EXPECT_LT(frames.size(), 12u);
    EXPECT_NE(log.find("dovuplay: warning: " + cut + " is damaged"), std::string::npos) << log;
}

// A stream whose module is not installed, and a display no window opens
// on: one line each, at once.
TEST_F(WindowPlay, AMissingModuleAndAWindowThatCannotOpenAreOneLineEach) {
    const std::string registry = scratch_.Write("codecs.ini",
                                                "# dovu codec registry 2\n\n[codec]\ncode = \"CVID\"\n"
                                                "module = \"DOVUGONE\"\nprocedure = \"dovuCVIDEntry\"\n"
                                                "capabilities = decompress\n\n# end 1\n");
    std::unique_ptr<RunningProgram> missing =
        Start({kSamples + "cvid-162x118.avi"}, {"DOVU_CODEC_REGISTRY=" + registry});
    EXPECT_EQ(missing->Wait(60s), 1);
    EXPECT_EQ(missing->Output(), "");
    const std::string error = missing->Error();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_NE(error.find("the module DOVUGONE is not installed"), std::string::npos) << error;

    // No server on the display named, or no display at all: decoded instead.
    const struct {
        const char *display;
        const char *reason;
    } rows[] = {{"DISPLAY=:4095", "a display is needed to watch it: SDL opens no video"},
                {"DISPLAY=", "a display is needed to watch it: no DISPLAY or WAYLAND_DISPLAY"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.display);
        std::unique_ptr<RunningProgram> decoded = Start({kSamples + "cvid-162x118.avi"}, {row.display});
        EXPECT_EQ(decoded->Wait(60s), 0) << decoded->Error();
        EXPECT_EQ(decoded->Error(), "");
        const std::string line = decoded->Output();
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_NE(line.find("cvid-162x118.avi: 12 frames of 162x118 decoded (" + std::string(row.reason)),
                  std::string::npos)
            << line;
    }
    // --check decodes even with a display.
    std::unique_ptr<RunningProgram> check = Start({"--check", kSamples + "cvid-162x118.avi"});
    EXPECT_EQ(check->Wait(10s), 0);
    EXPECT_EQ(check->Output(), kSamples +
                                   "cvid-162x118.avi: 12 frames of 162x118 decoded (give -o DIR, --raw or "
                                   "--sheet FILE to keep them)\n");
}

}  // namespace
}  // namespace dovu::test
