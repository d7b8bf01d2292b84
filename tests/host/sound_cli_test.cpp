// SPDX-License-Identifier: BSD-2-Clause
// dovuplay's sound against ffmpeg's: every sample of samples/audio (made
// by tools/samples.d/80-sound.sh) written by --wav is ffmpeg's PCM byte
// for byte and reads back in ffprobe as the source's sound; a movie's sound
// survives --avi; damaged sound keeps its length, in silence where the
// decoder refuses, with one damage line; and the options that choose what
// --wav writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "conformance/run_command.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

const std::string kPlayer = DOVU_DOVUPLAY;
const std::string kSamples = DOVU_SAMPLES_DIR;
const std::string kAudio = kSamples + "/audio/";

std::size_t Lines(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

std::uint32_t Le(const std::string &bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// A WAV file's format and data, as far as its chunks hold together.
struct Wav {
    bool whole = false;
    std::uint16_t tag = 0;  // WAVE_FORMAT_EXTENSIBLE's sub-format in `subTag`
    std::uint16_t subTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    bool fact = false;
    std::string data;
};

Wav ReadWav(const std::string &bytes) {
    Wav wav;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return wav;
    if (Le(bytes, 4, 4) != bytes.size() - 8) return wav;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = Le(bytes, at + 4, 4);
        if (at + 8 + size > bytes.size()) return wav;
        if (id == "fmt " && size >= 16) {
            wav.tag = static_cast<std::uint16_t>(Le(bytes, at + 8, 2));
            wav.channels = static_cast<std::uint16_t>(Le(bytes, at + 10, 2));
            wav.rate = Le(bytes, at + 12, 4);
            wav.bits = static_cast<std::uint16_t>(Le(bytes, at + 22, 2));
            if (wav.tag == 0xFFFE && size >= 40) wav.subTag = static_cast<std::uint16_t>(Le(bytes, at + 32, 2));
        } else if (id == "fact") {
            wav.fact = true;
        } else if (id == "data") {
            wav.data = bytes.substr(at + 8, size);
            wav.whole = wav.tag != 0;
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

// ffmpeg's PCM of a file's audio stream, in a raw format ("s16le", "u8", ...).
std::string FfmpegPcm(const std::string &path, const std::string &format, int stream = 0) {
    const CommandResult run = RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map",
                                          "0:a:" + std::to_string(stream), "-f", format, "-"});
    EXPECT_EQ(run.exitStatus, 0) << path << ": " << run.err;
    return run.out;
}

// What ffprobe says of a file's first audio stream: "codec_name=...\nsample_rate=...\n...".
std::string Probe(const std::string &path, const std::string &entries) {
    const CommandResult run = RunCommand({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                          "stream=" + entries, "-of", "default=noprint_wrappers=1", path});
    EXPECT_EQ(run.exitStatus, 0) << path << ": " << run.err;
    return run.out;
}

double ProbedDuration(const std::string &path) {
    const std::string line = Probe(path, "duration");
    return std::stod(line.substr(line.find('=') + 1));
}

class SoundCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ProgramInPath("ffmpeg") || !ProgramInPath("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
        folder_ = fs::temp_directory_path() / ("dovuplay-sound-" + std::to_string(getpid()) + "-" +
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

    // --wav to a pipe and to a file give the same bytes: the WAV.
    Wav WavOf(const std::string &input, std::vector<std::string> options = {}) {
        std::vector<std::string> piped = {kPlayer, input, "--wav", "-"};
        piped.insert(piped.end(), options.begin(), options.end());
        const CommandResult run = RunCommand(piped);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<std::string> filed = {kPlayer, input, "--wav", Path("out.wav"), "-y", "-q"};
        filed.insert(filed.end(), options.begin(), options.end());
        EXPECT_EQ(RunCommand(filed).exitStatus, 0);
        EXPECT_EQ(Read(Path("out.wav")), run.out) << "the file and the pipe differ";
        return ReadWav(run.out);
    }

    struct PcmRow {
        const char *sample;  // in samples/audio
        const char *raw;     // ffmpeg's raw format of the PCM --wav writes
    };
    // The sample's PCM is ffmpeg's, its WAV reads back in ffprobe as the
    // source's sound, and a movie's sound in --avi is the same PCM.
    void CheckRows(const std::vector<PcmRow> &rows);

    fs::path folder_;
};

void SoundCli::CheckRows(const std::vector<PcmRow> &rows) {
    for (const PcmRow &row : rows) {
        SCOPED_TRACE(row.sample);
        const std::string input = kAudio + row.sample;
        const std::string raw = row.raw;
        const std::string expected = FfmpegPcm(input, raw);
        ASSERT_GT(expected.size(), 1000u);
        const Wav wav = WavOf(input);
        ASSERT_TRUE(wav.whole);
        EXPECT_TRUE(wav.data == expected) << "ours " << wav.data.size() << " bytes, ffmpeg's " << expected.size();
        const bool isFloat = raw[0] == 'f';
        const std::uint16_t bits = raw == "u8" ? 8 : static_cast<std::uint16_t>(std::stoi(raw.substr(1, 2)));
        EXPECT_EQ(wav.bits, bits);
        const bool extensible = wav.channels > 2 || bits > 16 || wav.rate > 48000;
        EXPECT_EQ(wav.tag, extensible ? 0xFFFE : isFloat ? 3 : 1);
        EXPECT_EQ(wav.subTag, extensible ? (isFloat ? 3 : 1) : 0);
        EXPECT_EQ(wav.fact, isFloat);

        const std::string written = Path("out.wav");
        const std::string pcmName = raw == "u8" ? "pcm_u8" : "pcm_" + raw;
        EXPECT_EQ(Probe(written, "codec_name,sample_rate,channels"),
                  "codec_name=" + pcmName + "\n" + Probe(input, "sample_rate,channels"));
        const double frames = static_cast<double>(wav.data.size()) / (wav.channels * bits / 8);
        EXPECT_NEAR(ProbedDuration(written), frames / wav.rate, 0.0005);

        // Sound that is not an AVI file's is decoded into an AVI.
        if (!std::string(row.sample).ends_with(".avi")) {
            const CommandResult avi = RunCommand({kPlayer, input, "--avi", Path("out.avi"), "-y", "-q"});
            ASSERT_EQ(avi.exitStatus, 0) << avi.err;
            EXPECT_TRUE(FfmpegPcm(Path("out.avi"), raw) == expected) << "the AVI's sound";
        }
    }
}

TEST_F(SoundCli, AviSoundIsFfmpegsPcm) {
    CheckRows({
        {"avi-pcm-u8.avi", "u8"},
        {"avi-pcm-s16-stereo.avi", "s16le"},
        {"avi-pcm-s24.avi", "s24le"},
        {"avi-float.avi", "f32le"},
        {"avi-ima-adpcm-stereo.avi", "s16le"},
        {"avi-ms-adpcm.avi", "s16le"},
        {"avi-ms-adpcm-stereo.avi", "s16le"},
        {"avi-ulaw.avi", "s16le"},
        {"avi-alaw.avi", "s16le"},
        {"avi-gsm.avi", "s16le"},
        {"avi-mp3.avi", "s16le"},
        {"avi-mp2.avi", "s16le"},
        {"avi-ac3.avi", "s16le"},
        {"../cram-ima-adpcm-64x48.avi", "s16le"},
        {"../cvid-pcm-64x48.avi", "s16le"},
    });
}

TEST_F(SoundCli, QuickTimeSoundIsFfmpegsPcm) {
    CheckRows({
        {"qt-twos-16-stereo.mov", "s16le"},
        {"qt-sowt-16.mov", "s16le"},
        {"qt-sowt-8.mov", "u8"},
        {"qt-twos-8.mov", "u8"},
        {"qt-raw-8.mov", "u8"},
        {"qt-in24.mov", "s24le"},
        {"qt-in24-little.mov", "s24le"},
        {"qt-in32.mov", "s32le"},
        {"qt-fl32.mov", "f32le"},
        {"qt-fl64.mov", "f64le"},
        {"qt-ima4-stereo.mov", "s16le"},
        {"qt-ulaw.mov", "s16le"},
        {"qt-alaw.mov", "s16le"},
        {"qt-mp3.mov", "s16le"},
        {"qt-sowt-16-faststart.mov", "s16le"},
        {"qt-twos-16-co64.mov", "s16le"},
        {"qt-sowt-16-irregular.mov", "s16le"},
        {"qt-twos-16-frames.mov", "s16le"},
        {"qt-ima4-frames.mov", "s16le"},
    });
}

// Sega FILM's signed, planar PCM, 8 and 16 bits, and its ADX.
TEST_F(SoundCli, FilmSoundIsFfmpegsPcm) {
    CheckRows({
        {"../film-cvid-pcm8-48x32.cpk", "u8"},
        {"../film-cvid-pcm16-48x32.cpk", "s16le"},
        {"../film-cvid-adx-48x32.cpk", "s16le"},
    });
}
// The payload of the `index`th (from 0) audio chunk of stream 1 in an AVI file.
std::size_t AudioChunkAt(const std::string &file, int index) {
    std::size_t at = file.find("movi");
    for (int i = 0; i <= index; ++i) at = file.find("01wb", at + 4);
    return at;
}

TEST_F(SoundCli, DamagedSoundKeepsItsLength) {
    struct Case {
        const char *what;
        const char *sample;
        std::function<void(std::string &)> damage;
        std::uint32_t frameBytes;
        std::uint64_t frames;    // of the whole sound written
        std::uint64_t silentAt;  // the frames the decoder's silence stands in for
        std::uint64_t silence;
        const char *line;  // in the one warning
    };
    const Case cases[] = {
        // MS ADPCM, mono, blocks of 1024 bytes and 2036 frames: the third's
        // bytes 0xFF, a predictor past the format's 7.
        {"a packet of garbage", "avi-ms-adpcm.avi",
         [](std::string &file) {
             const std::size_t chunk = AudioChunkAt(file, 2);
             file.replace(chunk + 8, 1024, std::string(1024, '\xff'));
         },
         2, 6 * 2036, 2 * 2036, 2036, "the decoder refused 1 of stream 1's 6 packets"},
        // IMA ADPCM, stereo, blocks of 1024 bytes and 1017 frames: the third
        // cut to 512 bytes (505 frames), a JUNK chunk in the rest of its place.
        {"a packet cut in half", "avi-ima-adpcm-stereo.avi",
         [](std::string &file) {
             const std::size_t chunk = AudioChunkAt(file, 2);
             file.replace(chunk + 4, 4, std::string("\x00\x02\x00\x00", 4));
             file.replace(chunk + 8 + 512, 8, std::string("JUNK\xf8\x01\x00\x00", 8));
         },
         4, 11 * 1017, 2 * 1017 + 505, 512, "1 packet holds part of a block"},
        // 16-bit mono in chunks of 2048, 2048, 1024, 2048 and 832 frames: the
        // fourth chunk's offset past the end; the first three are the sound.
        {"a table that points past the file", "qt-sowt-16.mov",
         [](std::string &file) {
             const std::size_t stco = file.rfind("stco");
             file.replace(stco + 8 + 4 + 3 * 4, 4, std::string("\xff\xff\xff\x00", 4));
         },
         2, 5120, 0, 0, "chunk 4 (4096 bytes at byte 4294967040) lies past the end of the file"},
        // Sega FILM files cut inside a sound chunk: the sound of the chunks
        // before it.  16-bit stereo PCM in chunks of 1024 and 576 frames; ADX
        // in chunks of 32 (the first after ADX's header), cut in the tenth.
        {"FILM's PCM cut", "../film-cvid-pcm16-48x32.cpk", [](std::string &file) { file.resize(6894 + 1152); }, 4, 1024,
         0, 0, "entry 5 of the sample table (2304 bytes at byte 6894) lies past the end of the file"},
        {"FILM's ADX cut", "../film-cvid-adx-48x32.cpk", [](std::string &file) { file.resize(2145 + 18); }, 4, 9 * 32,
         0, 0, "entry 11 of the sample table (36 bytes at byte 2145) lies past the end of the file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Wav whole = WavOf(kAudio + c.sample);
        std::string bytes = Read(kAudio + c.sample);
        c.damage(bytes);
        const std::string damaged =
            Write("damaged" + std::string(c.sample).substr(std::string(c.sample).size() - 4), bytes);
        const CommandResult run = RunCommand({kPlayer, damaged, "--wav", "-"});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find("warning: " + damaged + " is damaged ("), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        const Wav wav = ReadWav(run.out);
        ASSERT_TRUE(wav.whole);
        ASSERT_EQ(wav.data.size(), c.frames * c.frameBytes);
        std::string expected = whole.data.substr(0, c.frames * c.frameBytes);
        expected.replace(c.silentAt * c.frameBytes, c.silence * c.frameBytes,
                         std::string(c.silence * c.frameBytes, '\0'));
        EXPECT_TRUE(wav.data == expected);
    }
}

TEST_F(SoundCli, WhatWavWrites) {
    // Float samples kept: MP3's decoder gives floats.
    const Wav floats = WavOf(kAudio + "avi-mp3.avi", {"--wav-float"});
    EXPECT_EQ(floats.tag, 0xFFFE);
    EXPECT_EQ(floats.subTag, 3);
    EXPECT_TRUE(floats.data == FfmpegPcm(kAudio + "avi-mp3.avi", "f32le"));
    // ADPCM's does not: 16-bit as without the option.
    EXPECT_TRUE(WavOf(kAudio + "avi-ms-adpcm.avi", {"--wav-float"}).data == WavOf(kAudio + "avi-ms-adpcm.avi").data);

    // A movie's track of a coding with a WAVE tag, copied: the data as the movie holds them.
    for (const char *movie : {"qt-sowt-16.mov", "qt-ulaw.mov"}) {
        SCOPED_TRACE(movie);
        const Wav copy = WavOf(kAudio + movie, {"--audio-copy"});
        EXPECT_EQ(copy.tag, std::string(movie) == "qt-ulaw.mov" ? 7 : 1);
        EXPECT_TRUE(FfmpegPcm(Path("out.wav"), "s16le") == FfmpegPcm(kAudio + movie, "s16le"));
    }

    // The second sound track of a movie, and the streams that are none.
    const std::string two = kAudio + "qt-two-sound-tracks.mov";
    EXPECT_TRUE(WavOf(two, {"--audio-stream", "2"}).data == FfmpegPcm(two, "s16le", 1));
    EXPECT_TRUE(WavOf(two).data == FfmpegPcm(two, "s16le", 0));

    struct Refusal {
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    const Refusal refusals[] = {
        {{kAudio + "qt-ima4-stereo.mov", "--wav", Path("refused.wav"), "--audio-copy"}, 1, "has no WAVE format tag"},
        {{two, "--wav", Path("refused.wav"), "--audio-stream", "0"}, 1, "stream 0 is not an audio stream"},
        {{two, "--wav", Path("refused.wav"), "--audio-stream", "3"}, 1, "the file has no stream 3"},
        {{two, "--audio-copy"}, 2, "--audio-copy goes with --wav"},
        {{two, "--wav-float", "--raw"}, 2, "--wav-float goes with --wav"},
        {{two, "--wav", Path("refused.wav"), "--audio-copy", "--wav-float"}, 2, "--wav-float does not apply"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.message);
        std::vector<std::string> argv = {kPlayer};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        const CommandResult run = RunCommand(argv);
        EXPECT_EQ(run.exitStatus, r.status);
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(Path("refused.wav")));
    }
}

// --info lists a movie's sound tracks with the same facts as an AVI file's.
TEST_F(SoundCli, InfoListsEverySoundTrack) {
    const CommandResult text = RunCommand({kPlayer, kAudio + "qt-mp3.mov", "--info"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("stream 1: audio, MPEG layer 3 ('.mp3'), 2 channels, 22050 Hz, 16 bits, block align 0, "
                            "1.05011 s, 1105 frames of priming skipped, decodes to pcm_s16le (mp3float)"),
              std::string::npos)
        << text.out;
    // FILM gives no bits a sample for ADX: the line leaves them out rather than saying 0.
    const CommandResult film = RunCommand({kPlayer, kSamples + "/film-cvid-adx-48x32.cpk", "--info"});
    ASSERT_EQ(film.exitStatus, 0) << film.err;
    EXPECT_NE(film.out.find("stream 1: audio, ADX, 2 channels, 4000 Hz, block align 36, 0.4 s, decodes to pcm_s16le"),
              std::string::npos)
        << film.out;
    const CommandResult json = RunCommand({kPlayer, kAudio + "qt-two-sound-tracks.mov", "--info", "--json"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    for (const char *fact : {R"("kind": "audio")", R"("format_code": "ulaw")", R"("format": "µ-law")",
                             R"("sample_rate": 11025)", R"("codec": "pcm_mulaw")", R"("decodes_to": "pcm_s16le")",
                             R"("decoder_refusal": null)", R"("priming_frames": 0)", R"("duration": 1.0)"}) {
        EXPECT_NE(json.out.find(fact), std::string::npos) << fact << " in " << json.out;
    }
}

}  // namespace
}  // namespace dovu::test
