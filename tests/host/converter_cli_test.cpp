// SPDX-License-Identifier: BSD-2-Clause
// dovuplay as a converter: facts for scripts, several files in one run, the
// sound kept (--wav), a lossless self-describing output (--avi) and frame
// checksums (--md5); outputs are read back by ffmpeg where it is installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "conformance/run_command.h"
#include "host/avi_builder.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

// Both paths arrive as compile-time macros. The two clip paths below are built from kSamples while
// the program starts, and globals in one source file are initialised in the order they are
// written, so kSamples has to stay above them.
const std::string kPlayer = DOVU_DOVUPLAY;
const std::string kSamples = DOVU_SAMPLES_DIR;
// The tests below rely on exact facts of this clip: 64x48 pixels, 10 frames at 10 a second, and
// 32000 bytes of 16-bit stereo PCM at 8000 Hz. Replacing the sample means changing those numbers
// too.
const std::string kPcmClip = kSamples + "/cvid-pcm-64x48.avi";
const std::string kAdpcmClip = kSamples + "/cram-ima-adpcm-64x48.avi";

// Counts newline characters, so a last line without one is not counted. A check for one line of
// errors therefore also demands that the message ends its line.
std::size_t Lines(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

// Returns the digest as lower-case hex, two digits a byte with a leading zero kept, so that MD5's
// 16 bytes give 32 characters.
std::string Md5(const std::string &bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    char hex[2 * EVP_MAX_MD_SIZE + 1];
    // Each call writes two digits and a terminating zero, and the next call overwrites that zero.
    // The last one needs the extra byte in the size of hex.
    for (unsigned int i = 0; i < length; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 2 * length);
}

// What ffmpeg reads from a file: the sound's packets as they stand, or the
// pictures as BGR24.
std::string FfmpegSound(const std::string &path) {
    // With -c copy the packets are not decoded, so compressed sound is compared byte for byte and
    // not merely by how it sounds.
    const CommandResult run =
        RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "data", "-"});
    // The check is an EXPECT because gtest's ASSERT macros return without a value and so cannot be
    // used in a function that returns a string.
    EXPECT_EQ(run.exitStatus, 0) << path << ": " << run.err;
    return run.out;
}
std::string FfmpegPictures(const std::string &path) {
    const CommandResult run =
        RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    EXPECT_EQ(run.exitStatus, 0) << path << ": " << run.err;
    return run.out;
}

// What ffmpeg decodes from an AVI file as the pictures of `frames` frames
// of `frameBytes` each: every picture stands until the next one's time, so
// that a dropped frame (an empty chunk, which ffmpeg passes over) shows the
// picture before it.
std::string FfmpegPicturesHeld(const std::string &path, std::size_t frameBytes, std::size_t frames) {
    // csv=p=0 leaves out the section name, so each line starts with the bare number that the
    // stream extraction below reads. In an AVI file's video stream one tick of this time is one
    // frame.
    const CommandResult times = RunCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                            "packet=pts", "-of", "csv=p=0", path});
    EXPECT_EQ(times.exitStatus, 0) << times.err;
    // Passthrough stops ffmpeg from repeating or leaving out pictures to even out the frame rate.
    // The number of pictures must equal the number of packets for the pairing below to work.
    const CommandResult run = RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-fps_mode",
                                          "passthrough", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    EXPECT_EQ(run.exitStatus, 0) << path << ": " << run.err;
    std::vector<std::size_t> starts;
    std::istringstream lines(times.out);
    for (std::size_t pts; lines >> pts;) starts.push_back(pts);
    EXPECT_EQ(run.out.size(), starts.size() * frameBytes) << path;
    std::string held;
    // The size check above does not stop the function, so the loop also ends where whole pictures
    // run out. Short output then gives a short result and a failed comparison, not an exception
    // from substr.
    for (std::size_t i = 0; i < starts.size() && (i + 1) * frameBytes <= run.out.size(); ++i) {
        // A picture lasts until the next start, and the last one until the end of the clip. With
        // starts 0, 1, 3 and 4 frames, the pictures are written once, twice and once, which makes
        // 4 in all.
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : frames;
        for (std::size_t t = starts[i]; t < end; ++t) held += run.out.substr(i * frameBytes, frameBytes);
    }
    return held;
}

// gtest builds a new fixture object for each test, so each test has its own scratch folder and may
// reuse names such as out.avi. If the folder cannot be made, the assertion in SetUp keeps the test
// body from running.
class ConverterCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

    std::string Path(const std::string &name) const { return scratch_.Path(name); }
    std::string Write(const std::string &name, const std::string &bytes) { return scratch_.Write(name, bytes); }
    // Reads in binary mode, byte for byte. A file that cannot be opened gives an empty string and
    // no error, so a caller has to check the exit status or the size if it must tell a missing
    // file from an empty one.
    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Members are initialised in the order they are declared, and folder_ is a reference taken
    // from scratch_, so scratch_ must come first.
    TemporaryFolder scratch_{"dovuplay-converter"};
    const fs::path &folder_ = scratch_.path();
};

TEST_F(ConverterCli, VersionOnBothTools) {
    const CommandResult version = RunCommand({kPlayer, "--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with this prefix. Other tests here use the same idiom.
    EXPECT_EQ(version.out.rfind("dovuplay ", 0), 0u) << version.out;
    EXPECT_EQ(RunCommand({kPlayer, "-V"}).out, version.out);
    const CommandResult codecs = RunCommand({DOVU_BINARY_DIR "/bin/dovu-codecs", "-V"});
    EXPECT_EQ(codecs.exitStatus, 0);
    // dovuplay's second line says whether it has its window.
    const std::string first = version.out.substr(0, version.out.find('\n') + 1);
    // Compares what follows the first space, newline included, so the two tools may differ in name
    // but not in version. The codecs tool must print nothing after that one line.
    EXPECT_EQ(codecs.out.substr(codecs.out.find(' ')), first.substr(first.find(' ')));
#ifdef DOVU_WINDOW_BUILT
    // Twelve characters cover exactly "window: SDL ", so the version after it may be anything. The
    // other branch compares the whole rest of the output, so there nothing may follow the window
    // line.
    EXPECT_EQ(version.out.substr(first.size(), 12), "window: SDL ") << version.out;
#else
    EXPECT_EQ(version.out.substr(first.size()), "window: none (built without SDL2)\n");
#endif
}

TEST_F(ConverterCli, InfoListsEveryStreamAsTextAndAsJson) {
    // Text output is searched for whole stream lines, while the JSON below is checked field by
    // field. The two use different clips, so a compressed and a plain sound format are both
    // covered.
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
    EXPECT_EQ(info["container"], "avi");
    EXPECT_EQ(info["format"], "cvid");
    EXPECT_EQ(info["width"], 64);
    EXPECT_EQ(info["height"], 48);
    EXPECT_EQ(info["frames"], 10);
    // The rate is given twice, as an exact fraction in a string and as a number. Ten frames at
    // 10/1 make the duration of 1.0 second checked below.
    EXPECT_EQ(info["frame_rate"], "10/1");
    EXPECT_EQ(info["frames_per_second"], 10.0);
    EXPECT_EQ(info["duration"], 1.0);
    EXPECT_EQ(info["module"], "DOVUCVID");
    // The object is const, so reading a key does not add it. The key is expected to be there with
    // a null value for an undamaged file, not to be left out.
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
    // This agrees with the fields above: 8000 sample frames a second, times 4 bytes a block, for 1
    // second, is 32000.
    EXPECT_EQ(audio["bytes"], 32000);
}

// -v adds notes of what the reader passed over; without it there are none.
TEST_F(ConverterCli, VerboseNotesWhatTheReaderPassedOver) {
    // The two JUNK chunks hold 3 bytes and none. The expected note shows that chunks of one kind
    // are gathered into one line, that an empty chunk still counts as a chunk, and that the bytes
    // are summed as 3 + 0.
    const std::string clip =
        Write("junk.avi", Avi(StreamShape{}, Frame(std::string(8, '\1')) + Chunk("JUNK", "xyz") + Chunk("JUNK", "")));
    const CommandResult verbose = RunCommand({kPlayer, clip, "-v"});
    EXPECT_EQ(verbose.exitStatus, 0) << verbose.err;
    EXPECT_NE(verbose.err.find("note: " + clip + ": passed over 2 'JUNK' chunks (3 bytes)"), std::string::npos)
        << verbose.err;
    const CommandResult plain = RunCommand({kPlayer, clip});
    EXPECT_EQ(plain.err, "");
}

// Several inputs, one of them unreadable: it is reported in its line, the
// others still run, and the exit status is 1.
TEST_F(ConverterCli, SeveralFilesOneFailing) {
    // The first four bytes are those of a real RIFF file, but the form type at offset 8 is not
    // "AVI ", so the reader has to look past the opening tag to refuse it.
    const std::string broken = Write("broken.avi", "RIFF, but no more");
    fs::create_directories(Path("other"));
    // The copy has the same file name in another folder, so both inputs ask for the same output
    // folder name. The second is expected to get "-2" added and not to overwrite the first one's
    // frames.
    fs::copy_file(kPcmClip, Path("other/cvid-pcm-64x48.avi"));

    // The broken file stands in the middle, so the run must go on after a failure. Its entry keeps
    // its place in the array, with an error in it, so that a script can match results to inputs by
    // position.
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
    // Frames are numbered from 1, so number 10 is the last of the ten and its presence shows that
    // the file was converted to its end.
    EXPECT_TRUE(fs::exists(Path("out/cvid-pcm-64x48/frame-000010.png")));
    EXPECT_TRUE(fs::exists(Path("out/cvid-pcm-64x48-2/frame-000010.png")));
    EXPECT_FALSE(fs::exists(Path("out/broken")));

    // -q leaves only the error.
    const CommandResult quiet = RunCommand({kPlayer, kPcmClip, broken, "-q"});
    EXPECT_EQ(quiet.exitStatus, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(Lines(quiet.err), 1u) << quiet.err;
}

// --avi and --wav --audio-copy keep an AVI file's sound byte for byte and
// the pictures as dovuplay decodes them, through ffmpeg, for PCM and a
// compressed format; a dropped frame repeats the picture before it, as a
// dropped frame of the AVI.
TEST_F(ConverterCli, WavAndAviRoundTripThroughFfmpeg) {
    if (!ProgramInPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Clip {
        std::string path;
        std::size_t frameBytes;
        std::size_t frames;
    };
    // Frame sizes are for rows without padding. A 30-pixel row is 90 bytes in raw output, although
    // an AVI file stores it in 92, and 8 frames of 30 * 20 * 3 bytes come to 14400.
    for (const Clip &clip : {Clip{kPcmClip, 64 * 48 * 3, 10}, Clip{kAdpcmClip, 64 * 48 * 3, 10},
                             Clip{kSamples + "/rgb-dropped-frame-30x20.avi", 30 * 20 * 3, 8}}) {
        SCOPED_TRACE(clip.path);
        const bool sound = clip.path != kSamples + "/rgb-dropped-frame-30x20.avi";
        const CommandResult raw = RunCommand({kPlayer, clip.path, "--raw"});
        ASSERT_EQ(raw.exitStatus, 0) << raw.err;
        ASSERT_EQ(raw.out.size(), clip.frameBytes * clip.frames);
        // The same names are written again on each pass of the loop, so -y is needed: without it
        // an existing output is kept and the run fails.
        const CommandResult avi = RunCommand({kPlayer, clip.path, "--avi", Path("out.avi"), "-y"});
        ASSERT_EQ(avi.exitStatus, 0) << avi.err;
        // Dropped frames have no packet of their own to decode, so the held pictures are compared.
        // Raw output has a picture for each frame, repeated ones included.
        EXPECT_EQ(FfmpegPicturesHeld(Path("out.avi"), clip.frameBytes, clip.frames), raw.out);
        // Standard output gets the same bytes.
        const CommandResult piped = RunCommand({kPlayer, clip.path, "--avi", "-"});
        EXPECT_EQ(piped.exitStatus, 0) << piped.err;
        EXPECT_EQ(piped.out, Read(Path("out.avi")));
        if (!sound) continue;
        const std::string source = FfmpegSound(clip.path);
        // Two empty strings would compare equal, so this makes sure there is sound to compare
        // before the copies are checked against it.
        EXPECT_GT(source.size(), 1000u);
        EXPECT_EQ(FfmpegSound(Path("out.avi")), source);
        const CommandResult wav = RunCommand({kPlayer, clip.path, "--wav", Path("out.wav"), "--audio-copy", "-y"});
        ASSERT_EQ(wav.exitStatus, 0) << wav.err;
        EXPECT_EQ(FfmpegSound(Path("out.wav")), source);
        // IMA ADPCM (6 blocks of 2041 sample frames) carries a fact chunk; PCM needs none.
        const std::string header = Read(Path("out.wav")).substr(0, 64);
        // 6 * 2041 is 12246, or 0x2FD6, stored low byte first as d6 2f 00 00 after the chunk's
        // size of 4. The length 12 must be passed because the pattern contains zero bytes, and the
        // search would otherwise stop at the first. The comparison works both ways: the chunk must
        // be there for ADPCM and absent for PCM.
        EXPECT_EQ(header.find("fact\x04\0\0\0\xd6\x2f\0\0", 0, 12) != std::string::npos, clip.path == kAdpcmClip);
        const CommandResult wavPiped = RunCommand({kPlayer, clip.path, "--wav", "-", "--audio-copy"});
        EXPECT_EQ(wavPiped.out, Read(Path("out.wav")));
    }
}

// To a pipe: a reader that closes ends the run quietly; a full disk is one
// line with the system's reason.
TEST_F(ConverterCli, StreamOutputsToAClosedPipeAndAFullDisk) {
    for (const char *output : {"--avi", "--wav"}) {
        SCOPED_TRACE(output);
        // After the script, bash takes its arguments as $0, $1 and $2: here the player, the clip
        // and the option. PIPESTATUS is a bash array whose first entry is the player's status;
        // without it the pipeline would report that of head.
        const CommandResult closed =
            RunCommand({"bash", "-c", "\"$0\" \"$1\" \"$2\" - | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}", kPlayer,
                        kPcmClip, output});
        EXPECT_EQ(closed.exitStatus, 0) << closed.err;
        EXPECT_EQ(closed.err, "");
        // On Linux /dev/full accepts being opened but fails each write as a full disk would, so
        // the error has to be noticed when writing and not when opening.
        const CommandResult full =
            RunCommand({"bash", "-c", "\"$0\" \"$1\" \"$2\" - >/dev/full", kPlayer, kPcmClip, output});
        EXPECT_EQ(full.exitStatus, 1);
        EXPECT_EQ(Lines(full.err), 1u) << full.err;
        EXPECT_NE(full.err.find("No space left"), std::string::npos) << full.err;
    }
}

// A QuickTime movie without sound: facts as JSON, checksums, and an AVI
// of its video; --wav refuses, there being no sound to write.
TEST_F(ConverterCli, QuickTimeMoviesConvertTheirVideo) {
    for (const std::string &movie : {kSamples + "/qt-cvid-320x240.mov", kSamples + "/qt-raw-37x23.mov"}) {
        SCOPED_TRACE(movie);
        const CommandResult json = RunCommand({kPlayer, movie, "--info", "--json"});
        ASSERT_EQ(json.exitStatus, 0) << json.err;
        EXPECT_EQ(nlohmann::json::parse(json.out)["container"], "quicktime");

        const CommandResult raw = RunCommand({kPlayer, movie, "--raw"});
        ASSERT_EQ(raw.exitStatus, 0) << raw.err;
        const CommandResult md5 = RunCommand({kPlayer, movie, "--md5", "--frames", "1"});
        ASSERT_EQ(md5.exitStatus, 0) << md5.err;
        const CommandResult firstRaw = RunCommand({kPlayer, movie, "--raw", "--frames", "1"});
        // With one frame chosen, the raw output is exactly that frame's bytes, so hashing it here
        // gives the expected line without knowing the picture's size.
        EXPECT_EQ(md5.out, "1 " + Md5(firstRaw.out) + "\n");

        const CommandResult avi = RunCommand({kPlayer, movie, "--avi", Path("movie.avi")});
        ASSERT_EQ(avi.exitStatus, 0) << avi.err;
        EXPECT_EQ(Lines(avi.err), 1u) << "only the line naming what was written: " << avi.err;
        if (ProgramInPath("ffmpeg")) {
            EXPECT_EQ(FfmpegPictures(Path("movie.avi")), raw.out);
        }
        // The AVI is written without -y, so the file must be gone before the next movie uses the
        // same name.
        fs::remove(Path("movie.avi"));

        const CommandResult wav = RunCommand({kPlayer, movie, "--wav", Path("movie.wav")});
        EXPECT_EQ(wav.exitStatus, 1);
        EXPECT_EQ(Lines(wav.err), 1u) << wav.err;
        EXPECT_NE(wav.err.find("no audio stream"), std::string::npos) << wav.err;
        EXPECT_FALSE(fs::exists(Path("movie.wav")));
    }
}

// Cuts the raw output into ten frames of 64 * 48 * 3 = 9216 bytes, hashes each one here and
// expects the same text from --md5, numbered from 1.
TEST_F(ConverterCli, Md5MatchesTheRawFrames) {
    const CommandResult raw = RunCommand({kPlayer, kPcmClip, "--raw"});
    const CommandResult md5 = RunCommand({kPlayer, kPcmClip, "--md5"});
    ASSERT_EQ(md5.exitStatus, 0) << md5.err;
    const std::size_t frame = 64 * 48 * 3;
    ASSERT_EQ(raw.out.size(), 10 * frame);
    std::string expected;
    for (std::size_t i = 0; i < 10; ++i) {
        expected += std::to_string(i + 1) + " " + Md5(raw.out.substr(i * frame, frame)) + "\n";
    }
    EXPECT_EQ(md5.out, expected);

    // Several files: each line starts with its file; --frames applies.
    const CommandResult both = RunCommand({kPlayer, kPcmClip, kAdpcmClip, "--md5", "--frames", "2:3"});
    ASSERT_EQ(both.exitStatus, 0) << both.err;
    EXPECT_EQ(Lines(both.out), 4u) << both.out;
    EXPECT_EQ(both.out.rfind(kPcmClip + ": 2 " + Md5(raw.out.substr(frame, frame)) + "\n", 0), 0u) << both.out;
    EXPECT_NE(both.out.find(kAdpcmClip + ": 3 "), std::string::npos) << both.out;
}

// A file of sound alone: --wav writes its sound, --info lists its streams
// and no video facts, and only the outputs that need pictures refuse.
TEST_F(ConverterCli, AFileOfSoundAloneGivesItsSoundAndItsStreams) {
    // AVI gives the stream's speed as rate divided by scale: 16000 / 2 is 8000 blocks a second,
    // which agrees with the 8000 Hz and 2-byte blocks in the format below.
    StreamShape audio;
    audio.type = "auds";
    audio.scale = 2;
    audio.rate = 16000;
    // The fields in order are format tag 1 for PCM, 1 channel, 8000 Hz, 16000 bytes a second,
    // blocks of 2 bytes and 16 bits a sample.
    const std::string wave = Le16(1) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) + Le16(16);
    std::string sound;
    // The byte pattern repeats after 256 bytes, and the first chunk of 1000 is no multiple of
    // that. Chunks joined in the wrong order would therefore not give the same bytes.
    for (int i = 0; i < 4000; ++i) sound += char(i * 7);
    const std::string file =
        Write("sound.avi",
              Riff("AVI ", List("hdrl", Avih() + List("strl", Strh(audio) + Chunk("strf", wave))) +
                               List("movi", Chunk("00wb", sound.substr(0, 1000)) + Chunk("00wb", sound.substr(1000)))));

    const CommandResult wav = RunCommand({kPlayer, file, "--wav", Path("out.wav")});
    ASSERT_EQ(wav.exitStatus, 0) << wav.err;
    EXPECT_EQ(wav.err, "dovuplay: wrote " + Path("out.wav") + "\n");
    const std::string written = Read(Path("out.wav"));
    // The size is asserted first because the subtraction below would wrap round for a shorter
    // file. The sound must be the very end of the file, after the header.
    ASSERT_GT(written.size(), sound.size());
    EXPECT_TRUE(written.substr(written.size() - sound.size()) == sound);

    const CommandResult info = RunCommand({kPlayer, file, "--info"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("not played: the file has no video stream\n"), std::string::npos) << info.out;
    // The length follows from the data: 4000 bytes in 2-byte blocks are 2000 samples, which last
    // 0.25 s at 8000 Hz.
    EXPECT_NE(info.out.find("stream 0: audio, PCM (0x0001), 1 channel, 8000 Hz, 16 bits, block align 2, 0.25 s, "
                            "decodes to pcm_s16le (pcm_s16le), 4000 bytes\n"),
              std::string::npos)
        << info.out;
    for (const char *videoFact : {"format:", "size:", "frames:", "frame rate:"}) {
        EXPECT_EQ(info.out.find(videoFact), std::string::npos) << videoFact << " in\n" << info.out;
    }
    const CommandResult json = RunCommand({kPlayer, file, "--info", "--json"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const nlohmann::json facts = nlohmann::json::parse(json.out);
    EXPECT_EQ(facts["refusal"], "the file has no video stream");
    EXPECT_TRUE(facts["frames"].is_null());
    EXPECT_TRUE(facts["format"].is_null());
    EXPECT_EQ(facts["streams"][0]["kind"], "audio");
    EXPECT_EQ(facts["streams"][0]["bytes"], 4000);

    const CommandResult both = RunCommand({kPlayer, file, "--info", "--wav", Path("both.wav")});
    EXPECT_EQ(both.exitStatus, 0) << both.err;
    EXPECT_TRUE(Read(Path("both.wav")) == written);

    // Each of these outputs needs pictures. They must all fail with the same single line and print
    // nothing, and the checks after the loop make sure that no file or folder was created before
    // the refusal.
    for (const std::vector<std::string> &output : std::vector<std::vector<std::string>>{
             {"-o", Path("frames")}, {"--avi", Path("out.avi")}, {"--md5"}, {"--raw"}, {"--sheet", Path("s.png")}}) {
        SCOPED_TRACE(output.front());
        std::vector<std::string> argv = {kPlayer, file};
        argv.insert(argv.end(), output.begin(), output.end());
        const CommandResult run = RunCommand(argv);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "dovuplay: " + file + ": the file has no video stream\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(Path("frames")));
    EXPECT_FALSE(fs::exists(Path("out.avi")));
    EXPECT_FALSE(fs::exists(Path("s.png")));
}

// A file cut short: every output that runs gives the same warning line,
// the sound among them.
TEST_F(ConverterCli, DamageIsToldByEveryOutput) {
    const std::string whole = Read(kPcmClip);
    const std::string cut = Write("cut.avi", whole.substr(0, whole.size() - 100));
    // The expected sizes come from the sample itself, so the whole clip must be exactly as long as
    // its header says. The text has no line end because only the start of the error output is
    // compared, and other messages may follow it.
    const std::string warning = "dovuplay: warning: " + cut + " is damaged (the file is cut short: it has " +
                                std::to_string(whole.size() - 100) + " bytes, its header says " +
                                std::to_string(whole.size()) + ")";
    for (const std::vector<std::string> &output : std::vector<std::vector<std::string>>{
             {"--wav", Path("out.wav")}, {"--avi", Path("out.avi")}, {"--md5"}, {"--info"}, {"-o", Path("frames")}}) {
        SCOPED_TRACE(output.front());
        std::vector<std::string> argv = {kPlayer, cut};
        argv.insert(argv.end(), output.begin(), output.end());
        const CommandResult run = RunCommand(argv);
        // Damage is a warning and not a failure: the outputs are still made from what is there,
        // and the status stays 0.
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err.rfind(warning, 0), 0u) << run.err;
    }
}

TEST_F(ConverterCli, ConversionRefusalsLeaveNothingBehind) {
    const std::string silent = kSamples + "/rgb-testsrc-64x48.avi";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    // Status 1 is for inputs that cannot give what was asked, such as a missing stream. Status 2
    // is for options that do not go together, such as two outputs that both want standard output.
    const Case cases[] = {
        {{silent, "--wav", Path("out.wav")}, 1, "no audio stream"},
        {{kPcmClip, "--wav", Path("out.wav"), "--audio-stream", "0"}, 1, "stream 0 is not an audio stream"},
        {{kPcmClip, "--wav", Path("out.wav"), "--audio-stream", "7"}, 1, "no stream 7"},
        {{kPcmClip, "--avi", Path("out.avi"), "--frames", "2:3"}, 2, "--frames does not apply"},
        {{kPcmClip, "--avi", "-", "--raw"}, 2, "standard output"},
        {{kPcmClip, "--wav", "-", "--md5"}, 2, "standard output"},
        {{kPcmClip, kAdpcmClip, "--avi", Path("out.avi")}, 2, "one input"},
        {{kPcmClip, kAdpcmClip, "--wav", Path("out.wav")}, 2, "one input"},
        {{kPcmClip, "--md5", "--audio-stream", "1"}, 2, "goes with --wav"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = {kPlayer};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandResult run = RunCommand(argv);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The folder must still be empty after each case, so this loop has to run before the files
        // below are written. A file left by one case would also fail the cases after it.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0);
    }

    // An output that exists is kept without -y.
    for (const auto &[option, name] : {std::pair{"--avi", "out.avi"}, std::pair{"--wav", "out.wav"}}) {
        const std::string kept = Write(name, "mine");
        const CommandResult run = RunCommand({kPlayer, kPcmClip, option, kept});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find("exists"), std::string::npos) << run.err;
        EXPECT_EQ(Read(kept), "mine");
    }
    // Only the two files written above may remain, so a refused run must not leave a temporary
    // file beside the one it kept.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace dovu::test

namespace dovu::test {
namespace {

// --framemd5 against ffmpeg's framemd5 of the same file: the whole text is
// the same where the two decodings agree; where they differ by design (the
// samples the conformance rows compare with expected pictures) every line
// but the hashes still is, dropped frames and times included.
TEST(FrameMd5, PrintsWhatFfmpegPrints) {
    struct Case {
        const char *sample;
        bool sameDecoding;
    };
    // The flag is checked both ways: a sample marked false must really differ from ffmpeg. If the
    // two decodings ever come to agree, that row fails and its flag has to change.
    const Case cases[] = {
        {"rgb-dropped-frame-30x20.avi", true}, {"cvid-pcm-64x48.avi", true},
        {"cram-ima-adpcm-64x48.avi", true},    {"rle-testsrc.avi", true},
        {"qt-cvid-320x240.mov", true},         {"qt-raw-37x23.mov", true},
        {"cram-161x122.avi", false},           {"rle-palette-inter.avi", false},
    };
    // Cuts each data line at its last comma, where the hash begins, and keeps lines starting with
    // # whole. Stream facts, times and sizes are thus still compared.
    auto withoutHashes = [](const std::string &text) {
        std::string out;
        for (std::size_t at = 0; at < text.size();) {
            // Without a final newline find returns npos, which min turns into the end of the text;
            // the next start then lies past the end and the loop stops. The result gets a newline
            // either way, so a missing last one shows only in the comparison of the full texts.
            const std::size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            out += (line[0] == '#' ? line : line.substr(0, line.rfind(','))) + "\n";
            at = end + 1;
        }
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample);
        const std::string path = kSamples + "/" + c.sample;
        const CommandResult theirs = RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-pix_fmt",
                                                 "bgr24", "-f", "framemd5", "-"});
        const CommandResult ours = RunCommand({DOVU_DOVUPLAY, path, "--framemd5", "-q"});
        ASSERT_EQ(theirs.exitStatus, 0) << theirs.err;
        ASSERT_EQ(ours.exitStatus, 0) << ours.err;
        EXPECT_EQ(withoutHashes(ours.out), withoutHashes(theirs.out));
        if (c.sameDecoding) {
            EXPECT_EQ(ours.out, theirs.out);
        } else {
            EXPECT_NE(ours.out, theirs.out);
        }
    }
}

}  // namespace
}  // namespace dovu::test

namespace dovu::test {
namespace {

// --info --json has one schema: the same keys, in the same order, for an
// AVI file, a QuickTime movie and a Sega FILM file, each stream's kind with
// the same keys too;
// and a file whose stream cannot be played still gives its object, with the
// refusal, and succeeds.
TEST(InfoJson, OneSchemaForEveryContainer) {
    // The ordered type keeps keys as they stand in the text. The plain json type sorts them by
    // name, which would hide a difference in order.
    auto info = [](const std::string &sample) {
        const CommandResult run = RunCommand({DOVU_DOVUPLAY, kSamples + "/" + sample, "--info", "--json"});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return nlohmann::ordered_json::parse(run.out);
    };
    // Returns the names in document order, so comparing two of these lists checks both which keys
    // there are and their order. Only the top level is listed, so the streams have to be compared
    // separately.
    auto keys = [](const nlohmann::ordered_json &object) {
        std::vector<std::string> names;
        for (const auto &item : object.items()) names.push_back(item.key());
        return names;
    };
    const nlohmann::ordered_json avi = info("rgb-testsrc-64x48.avi");
    const nlohmann::ordered_json movie = info("qt-raw-37x23.mov");
    EXPECT_EQ(keys(avi), keys(movie));
    EXPECT_EQ(keys(avi["streams"][0]), keys(movie["streams"][0]));
    EXPECT_EQ(avi["container"], "avi");
    EXPECT_EQ(movie["container"], "quicktime");
    EXPECT_EQ(movie["frame_rate"], "10/1");
    EXPECT_EQ(movie["key_frames"], "all");
    EXPECT_EQ(avi["key_frames"], "all");  // idx1 flags every frame
    EXPECT_TRUE(avi["header_after_media"].is_null());
    // In this movie the header comes after the media data. The AVI file has null for the same key,
    // because the key must be present even where the question does not apply.
    EXPECT_EQ(movie["header_after_media"], true);

    // A Sega FILM file, and its sound stream against an AVI file's.
    const nlohmann::ordered_json film = info("film-cvid-pcm8-48x32.cpk");
    const nlohmann::ordered_json aviWithSound = info("cvid-pcm-64x48.avi");
    EXPECT_EQ(keys(film), keys(avi));
    EXPECT_EQ(keys(film["streams"][0]), keys(avi["streams"][0]));
    // Video and audio streams have different keys, so each kind is compared with its own. The
    // silent AVI above has no sound stream, which is why a second AVI file is read.
    EXPECT_EQ(keys(film["streams"][1]), keys(aviWithSound["streams"][1]));
    EXPECT_EQ(film["container"], "film");
    EXPECT_EQ(film["container_version"], "1.09");
    EXPECT_EQ(film["streams"][1]["pcm_layout"], "signed 8-bit, planar (each chunk all of one channel, then the next)");
    EXPECT_TRUE(aviWithSound["streams"][1]["pcm_layout"].is_null());
}

}  // namespace
}  // namespace dovu::test
