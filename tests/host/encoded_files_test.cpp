// SPDX-License-Identifier: BSD-2-Clause
// --to's encoded files, read back by ffprobe and ffmpeg: the lossless
// master (.mkv) holds exactly our pictures at their times and the decoded
// sound, and its check finds a byte changed; the shared file (.mp4) is as
// good as ffmpeg's own libx264 from the same pictures, padded to even
// sizes, its AAC sound as long as the source's; both follow the rules
// every output file does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "conformance/run_command.h"
#include "host/quicktime_builder.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

const std::string kPlayer = DOVU_DOVUPLAY;
const std::string kSamples = DOVU_SAMPLES_DIR;

std::size_t Lines(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CommandResult Dovuplay(std::vector<std::string> argv) {
    argv.insert(argv.begin(), kPlayer);
    return RunCommand(argv);
}

// What --info --json says of a file: its picture size, frames and times,
// and the audio streams a decoder takes.
struct Sound {
    int stream;
    std::string decodesTo;  // "pcm_s16le", ...
    double duration;
    int rate;
};
struct Facts {
    int width;
    int height;
    int frames;
    std::string rate;
    double duration;
    std::vector<Sound> sounds;
};
Facts FactsOf(const std::string &path) {
    const CommandResult run = Dovuplay({path, "--info", "--json"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const nlohmann::json info = nlohmann::json::parse(run.out);
    Facts facts{info["width"], info["height"], info["frames"], info["frame_rate"], info["duration"], {}};
    for (const nlohmann::json &stream : info["streams"]) {
        if (stream["kind"] != "audio" || !stream["decoder_refusal"].is_null()) continue;
        facts.sounds.push_back({stream["index"], stream["decodes_to"], stream["duration"], stream["sample_rate"]});
    }
    return facts;
}

// "verified: 10 frames and 1 audio track identical"
std::string VerifiedLine(const Facts &facts) {
    std::string line = "verified: " + std::to_string(facts.frames) + (facts.frames == 1 ? " frame" : " frames");
    if (!facts.sounds.empty()) {
        line += " and " + std::to_string(facts.sounds.size()) +
                (facts.sounds.size() == 1 ? " audio track" : " audio tracks");
    }
    return line + " identical";
}

// ffmpeg's decoding of audio stream `stream` of a file, as raw `format`.
std::string DecodedSound(const std::string &path, int stream, const std::string &format) {
    const CommandResult run =
        RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:" + std::to_string(stream), "-f", format, "-"});
    EXPECT_EQ(run.exitStatus, 0) << path << ": " << run.err;
    return run.out;
}

// ffprobe's account of a file, its frames counted.
nlohmann::json Probe(const std::string &path) {
    const CommandResult run =
        RunCommand({"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json", path});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return nlohmann::json::parse(run.out.empty() ? "{}" : run.out);
}

// ffmpeg's decoding of a file's video, as raw pictures of `format`.
std::string Decoded(const std::string &path, const std::string &format = "bgr24") {
    const CommandResult run =
        RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", format, "-"});
    EXPECT_EQ(run.exitStatus, 0) << path << ": " << run.err;
    return run.out;
}

// Mean squared error a byte of `decoded` (pictures of `width` x `height`,
// of which the first `shownWidth` x `shownHeight` are compared) against
// `ours`, as PSNR; the lowest of any frame in `lowest`.
double Psnr(const std::string &ours, const std::string &decoded, int shownWidth, int shownHeight, int width, int height,
            double &lowest) {
    const std::size_t ourFrame = std::size_t(shownWidth) * shownHeight * 3;
    const std::size_t theirFrame = std::size_t(width) * height * 3;
    EXPECT_EQ(ours.size() / ourFrame, decoded.size() / theirFrame);
    const std::size_t frames = std::min(ours.size() / ourFrame, decoded.size() / theirFrame);
    double total = 0;
    lowest = INFINITY;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        double sum = 0;
        for (int y = 0; y < shownHeight; ++y) {
            const char *mine = ours.data() + frame * ourFrame + std::size_t(y) * shownWidth * 3;
            const char *theirs = decoded.data() + frame * theirFrame + std::size_t(y) * width * 3;
            for (int x = 0; x < shownWidth * 3; ++x) {
                const double difference = double(std::uint8_t(mine[x])) - std::uint8_t(theirs[x]);
                sum += difference * difference;
            }
        }
        lowest = std::min(lowest, 10 * std::log10(255.0 * 255.0 * ourFrame / std::max(sum, 1e-9)));
        total += sum;
    }
    return 10 * std::log10(255.0 * 255.0 * ourFrame * frames / std::max(total, 1e-9));
}

// The samples, and those of sound in samples/audio/.
std::vector<std::string> AllSamples() {
    std::vector<std::string> names;
    for (const char *folder : {"", "audio/"}) {
        for (const fs::directory_entry &entry : fs::directory_iterator(kSamples + "/" + folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".avi" || extension == ".mov" || extension == ".cpk") {
                names.push_back(folder + entry.path().filename().string());
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string TestName(const ::testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    for (char &c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class EncodedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.ok());
        if (!ProgramInPath("ffmpeg") || !ProgramInPath("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    }
    std::string Path(const std::string &name) const { return scratch_.Path(name); }
    std::size_t FilesLeft() const {
        return std::distance(fs::directory_iterator(scratch_.path()), fs::directory_iterator());
    }

    TemporaryFolder scratch_{"dovuplay-encoded"};
};

class MasterOfEverySample : public EncodedFiles, public ::testing::WithParamInterface<std::string> {};

// Every sample's master: FFV1 version 3 coding RGB, every frame a key frame
// with slice CRCs; ffmpeg decodes it to --raw's pictures byte for byte, at
// the source's size, count and duration, and each audio track's FLAC to
// --wav's PCM of it (8-bit widened to 16 bits, floats as 16-bit); the
// check says so; the source is in the tags.
TEST_P(MasterOfEverySample, HoldsOurPicturesAndSoundExactly) {
    const std::string sample = kSamples + "/" + GetParam();
    const Facts facts = FactsOf(sample);
    const std::string master = Path("master.mkv");
    const CommandResult made = Dovuplay({sample, "--to", master});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    EXPECT_NE(made.err.find(VerifiedLine(facts)), std::string::npos) << made.err;

    const nlohmann::json probe = Probe(master);
    ASSERT_EQ(probe["streams"].size(), 1 + facts.sounds.size());
    double longest = facts.duration;
    for (std::size_t i = 0; i < facts.sounds.size(); ++i) {
        const Sound &sound = facts.sounds[i];
        SCOPED_TRACE("audio stream " + std::to_string(sound.stream));
        const bool wide = sound.decodesTo == "pcm_s24le" || sound.decodesTo == "pcm_s32le";
        EXPECT_EQ(probe["streams"][1 + i]["codec_name"], sound.decodesTo == "pcm_s32le" ? "pcm_s32le" : "flac");
        const CommandResult wav =
            Dovuplay({sample, "--wav", Path("sound.wav"), "-y", "-q", "--audio-stream", std::to_string(sound.stream)});
        ASSERT_EQ(wav.exitStatus, 0) << wav.err;
        // The sound decoded, an encoder's priming skipped.
        longest = std::max(longest, std::stod(Probe(Path("sound.wav"))["format"]["duration"].get<std::string>()));
        const std::string format = wide ? "s32le" : "s16le";
        const std::string ours = DecodedSound(Path("sound.wav"), 0, format);
        EXPECT_GT(ours.size(), 0u);
        EXPECT_TRUE(DecodedSound(master, static_cast<int>(i), format) == ours);
    }
    const nlohmann::json &video = probe["streams"][0];
    EXPECT_EQ(video["codec_name"], "ffv1");
    EXPECT_EQ(video["pix_fmt"], "bgr0");
    EXPECT_EQ(video["width"], facts.width);
    EXPECT_EQ(video["height"], facts.height);
    EXPECT_EQ(video["nb_read_frames"], std::to_string(facts.frames));
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), longest, 0.0015);
    const nlohmann::json &tags = probe["format"]["tags"];
    EXPECT_EQ(tags["title"], fs::path(sample).stem().string());
    EXPECT_EQ(tags["SOURCE_FILE"], fs::path(sample).filename().string());
    EXPECT_EQ(tags["SOURCE_DIMENSIONS"], std::to_string(facts.width) + "x" + std::to_string(facts.height));

    const CommandResult header =
        RunCommand({"ffmpeg", "-debug", "pict", "-i", master, "-frames:v", "1", "-f", "null", "-"});
    EXPECT_TRUE(std::regex_search(header.err,
                                  std::regex("ver:3\\.[0-9]+, coder:[0-9]+, colorspace: 1 .* ec:1 intra:1")))
        << header.err;
    const CommandResult packets = RunCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                              "packet=flags", "-of", "csv=p=0", master});
    EXPECT_EQ(std::count(packets.out.begin(), packets.out.end(), 'K'), facts.frames) << packets.out;

    const CommandResult raw = Dovuplay({sample, "--raw"});
    ASSERT_EQ(raw.exitStatus, 0) << raw.err;
    EXPECT_TRUE(Decoded(master) == raw.out);
}

INSTANTIATE_TEST_SUITE_P(Samples, MasterOfEverySample, ::testing::ValuesIn(AllSamples()), TestName);

// --audio pcm: the master's sound as the decoder gives it, in each of its
// forms, decoding to --wav's PCM byte for byte; the check says so.
TEST_F(EncodedFiles, PcmSoundIsTheDecodersOwn) {
    for (const char *name : {"audio/avi-pcm-u8.avi", "audio/avi-pcm-s16-stereo.avi", "audio/avi-pcm-s24.avi",
                             "audio/qt-in32.mov", "audio/qt-fl32.mov", "audio/qt-fl64.mov", "audio/avi-ms-adpcm.avi"}) {
        SCOPED_TRACE(name);
        const std::string sample = kSamples + "/" + name;
        const Facts facts = FactsOf(sample);
        ASSERT_EQ(facts.sounds.size(), 1u);
        const CommandResult made = Dovuplay({sample, "--to", Path("pcm.mkv"), "--audio", "pcm", "-y"});
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        EXPECT_NE(made.err.find(VerifiedLine(facts)), std::string::npos) << made.err;
        const std::string codec = facts.sounds[0].decodesTo;
        EXPECT_EQ(Probe(Path("pcm.mkv"))["streams"][1]["codec_name"], codec);
        ASSERT_EQ(Dovuplay({sample, "--wav", Path("sound.wav"), "-y", "-q"}).exitStatus, 0);
        const std::string format = codec.substr(4);  // "pcm_s16le" -> "s16le"
        const std::string ours = DecodedSound(Path("sound.wav"), 0, format);
        EXPECT_GT(ours.size(), 0u);
        EXPECT_TRUE(DecodedSound(Path("pcm.mkv"), 0, format) == ours);
    }
}

// The shared file's sound: AAC, every track, as long as the decoded sound
// to within one AAC frame (1024 samples).
TEST_F(EncodedFiles, Mp4SoundKeepsItsLength) {
    for (const char *name :
         {"cvid-pcm-64x48.avi", "audio/qt-two-sound-tracks.mov", "audio/avi-mp3.avi", "audio/avi-pcm-u8.avi"}) {
        SCOPED_TRACE(name);
        const std::string sample = kSamples + "/" + name;
        const Facts facts = FactsOf(sample);
        const CommandResult made = Dovuplay({sample, "--to", Path("sound.mp4"), "-y", "-q"});
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        const nlohmann::json probe = Probe(Path("sound.mp4"));
        ASSERT_EQ(probe["streams"].size(), 1 + facts.sounds.size());
        for (std::size_t i = 0; i < facts.sounds.size(); ++i) {
            const Sound &sound = facts.sounds[i];
            const nlohmann::json &stream = probe["streams"][1 + i];
            EXPECT_EQ(stream["codec_name"], "aac");
            ASSERT_EQ(Dovuplay({sample, "--wav", Path("sound.wav"), "-y", "-q", "--audio-stream",
                                std::to_string(sound.stream)})
                          .exitStatus,
                      0);
            const double length = std::stod(Probe(Path("sound.wav"))["format"]["duration"].get<std::string>());
            EXPECT_NEAR(std::stod(stream["duration"].get<std::string>()), length, 1024.0 / sound.rate);
        }
    }
}

// Frames coded side by side by several encoders (one a core), written in
// their order: the packets are those one encoder on one core makes.
TEST_F(EncodedFiles, FramesCodedSideBySideAreThoseOfOneEncoder) {
    if (!ProgramInPath("taskset")) GTEST_SKIP() << "taskset is not installed";
    const std::string sample = kSamples + "/cram-320x240.avi";
    const CommandResult cores = RunCommand({"nproc"});
    if (std::stoi(cores.out) < 2) GTEST_SKIP() << "one core";
    const auto packets = [](const std::string &path) {
        const CommandResult run =
            RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return run.out;
    };
    ASSERT_EQ(RunCommand({"taskset", "-c", "0", kPlayer, sample, "--to", Path("one.mkv"), "-q"}).exitStatus, 0);
    ASSERT_EQ(Dovuplay({sample, "--to", Path("many.mkv"), "-q"}).exitStatus, 0);
    const std::string one = packets(Path("one.mkv"));
    std::size_t frames = 0;
    for (std::size_t at = 0; (at = one.find("\n0,", at)) != std::string::npos; ++at) ++frames;
    EXPECT_EQ(frames, 30u) << one;
    EXPECT_EQ(packets(Path("many.mkv")), one);
}

// A byte of the master changed as it is written (a disk that damages what
// it keeps), in a picture or in the sound: the check names what differs,
// the run fails, the master is kept.  ffmpeg's decoder finds the slice
// whose CRC no longer matches.
TEST_F(EncodedFiles, AMasterChangedOnItsWayFailsItsCheck) {
    struct Case {
        const char *sample;
        const char *audio;    // --audio's value
        const char *differs;  // what the check names
        bool slices;          // the byte lands in a picture's slices, whose CRC ffmpeg checks
    };
    // A picture's slices fill the middle of the first; PCM sound, of the second.
    const Case cases[] = {
        {"cvid-320x240.avi", "flac", "frame [0-9]+ differs", true},
        {"audio/avi-pcm-s16-stereo.avi", "pcm", "audio track 1 differs", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample);
        const std::string sample = kSamples + "/" + c.sample;
        const std::string master = Path("master.mkv");
        ASSERT_EQ(Dovuplay({sample, "--to", master, "--audio", c.audio, "--no-verify", "-q", "-y"}).exitStatus, 0);
        const std::string flip = std::to_string(fs::file_size(master) * 3 / 5);
        fs::remove(master);
        const CommandResult damaged =
            RunCommand({"env", "ASAN_OPTIONS=verify_asan_link_order=0", "LD_PRELOAD=" DOVU_WRITE_FAULT_SHIM,
                        "DOVU_FAULT_FLIP_BYTE=" + flip, kPlayer, sample, "--to", master, "--audio", c.audio});
        EXPECT_EQ(damaged.exitStatus, 1);
        EXPECT_EQ(Lines(damaged.err), 1u) << damaged.err;
        EXPECT_TRUE(std::regex_search(damaged.err,
                                      std::regex(std::string("verification failed: .*master\\.mkv ") + c.differs)))
            << damaged.err;
        EXPECT_NE(damaged.err.find("kept"), std::string::npos) << damaged.err;
        ASSERT_TRUE(fs::exists(master));
        if (!c.slices) continue;
        const CommandResult decoded = RunCommand({"ffmpeg", "-v", "error", "-i", master, "-f", "null", "-"});
        EXPECT_NE(decoded.err.find("CRC mismatch"), std::string::npos) << decoded.err;
    }
}

// The shared file: H.264 in yuv420p tagged BT.601 limited range, the index
// first; its PSNR against our pictures is no lower than that of ffmpeg's own
// libx264 at CRF 18 from the same BGR24 pictures at the same rate.  ffmpeg
// converts them to 4:2:0 on one filter thread here: on several, its scale
// filter converts slices apart, and its PSNR goes with the core count
// (cvid-320x240: 40.82 dB on 15 cores, 41.14 on 6 and on one).
TEST_F(EncodedFiles, Mp4IsAsGoodAsFfmpegsOwnFromOurPictures) {
    for (const char *name : {"cvid-320x240.avi", "cram-160x120.avi", "rle-testsrc.avi", "qt-cvid-320x240.mov"}) {
        SCOPED_TRACE(name);
        const std::string sample = kSamples + "/" + name;
        const Facts facts = FactsOf(sample);
        const std::string ours = Path("ours.mp4");
        const CommandResult made = Dovuplay({sample, "--to", ours, "--verify", "-y"});
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        EXPECT_NE(made.err.find("PSNR against our pictures over " + std::to_string(facts.frames) + " frames: min "),
                  std::string::npos)
            << made.err;

        const nlohmann::json probe = Probe(ours);
        ASSERT_EQ(probe["streams"].size(), 1u);
        const nlohmann::json &video = probe["streams"][0];
        EXPECT_EQ(video["codec_name"], "h264");
        EXPECT_EQ(video["pix_fmt"], "yuv420p");
        EXPECT_EQ(video["color_range"], "tv");
        EXPECT_EQ(video["color_space"], "smpte170m");
        EXPECT_EQ(video["width"], facts.width);
        EXPECT_EQ(video["height"], facts.height);
        EXPECT_EQ(video["nb_read_frames"], std::to_string(facts.frames));
        EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), facts.duration, 0.0015);
        const std::string bytes = Read(ours);
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));

        const CommandResult raw = Dovuplay({sample, "--raw"});
        const std::string pictures = Path("pictures.bgr");
        std::ofstream(pictures, std::ios::binary) << raw.out;
        const std::string theirs = Path("theirs.mp4");
        const std::string size = std::to_string(facts.width) + "x" + std::to_string(facts.height);
        std::vector<std::string> encode = {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pixel_format", "bgr24"};
        encode.insert(encode.end(), {"-video_size", size, "-framerate", facts.rate, "-i", pictures});
        encode.insert(encode.end(), {"-filter_threads", "1", "-c:v", "libx264", "-crf", "18", "-pix_fmt", "yuv420p"});
        encode.push_back(theirs);
        const CommandResult encoded = RunCommand(encode);
        ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
        double ourLowest = 0;
        double theirLowest = 0;
        const double ourMean =
            Psnr(raw.out, Decoded(ours), facts.width, facts.height, facts.width, facts.height, ourLowest);
        const double theirMean =
            Psnr(raw.out, Decoded(theirs), facts.width, facts.height, facts.width, facts.height, theirLowest);
        std::printf("%s: PSNR ours mean %.2f dB (min %.2f), ffmpeg's libx264 mean %.2f dB (min %.2f)\n", name, ourMean,
                    ourLowest, theirMean, theirLowest);
        EXPECT_GE(ourMean, theirMean);
    }
}

// An odd width or height is padded by repeating the last column and row:
// at CRF 0 (lossless) the luma of the padding equals the luma beside it.
// --scale enlarges first.
TEST_F(EncodedFiles, Mp4PadsOddSizesWithTheLastColumnAndRow) {
    const std::string sample = kSamples + "/rgb-odd-37x23.avi";
    struct Case {
        const char *scale;
        int width;
        int height;
    };
    for (const Case &c : {Case{"1", 38, 24}, Case{"3", 112, 70}}) {
        SCOPED_TRACE(c.scale);
        const std::string out = Path("odd.mp4");
        const CommandResult made = Dovuplay({sample, "--to", out, "--crf", "0", "--scale", c.scale, "-y", "-q"});
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        const nlohmann::json probe = Probe(out);
        EXPECT_EQ(probe["streams"][0]["width"], c.width);
        EXPECT_EQ(probe["streams"][0]["height"], c.height);
        const std::string yuv = Decoded(out, "yuv420p");
        const std::size_t frame = std::size_t(c.width) * c.height * 3 / 2;
        ASSERT_EQ(yuv.size(), 10 * frame);
        for (std::size_t at = 0; at < yuv.size(); at += frame) {
            const char *luma = yuv.data() + at;
            for (int y = 0; y < c.height; ++y) {
                EXPECT_EQ(luma[y * c.width + c.width - 1], luma[y * c.width + c.width - 2]) << "row " << y;
            }
            EXPECT_EQ(std::string(luma + (c.height - 1) * c.width, c.width),
                      std::string(luma + (c.height - 2) * c.width, c.width));
        }
    }
}

// --scale N: each pixel as an N x N square, as ffmpeg's nearest-neighbour
// scaling of our pictures gives it, in the master byte for byte.
TEST_F(EncodedFiles, ScaleEnlargesByWholePixels) {
    const std::string sample = kSamples + "/rgb-odd-37x23.avi";
    const CommandResult made = Dovuplay({sample, "--to", Path("big.mkv"), "--scale", "3", "-q"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const nlohmann::json probe = Probe(Path("big.mkv"));
    EXPECT_EQ(probe["streams"][0]["width"], 111);
    EXPECT_EQ(probe["streams"][0]["height"], 69);
    const CommandResult raw = Dovuplay({sample, "--raw"});
    std::ofstream(Path("pictures.bgr"), std::ios::binary) << raw.out;
    const CommandResult scaled =
        RunCommand({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pixel_format", "bgr24", "-video_size", "37x23", "-i",
                    Path("pictures.bgr"), "-vf", "scale=iw*3:ih*3:flags=neighbor", "-f", "rawvideo", "-pix_fmt",
                    "bgr24", "-"});
    ASSERT_EQ(scaled.exitStatus, 0) << scaled.err;
    EXPECT_TRUE(Decoded(Path("big.mkv")) == scaled.out);
}

// Durations that vary (QuickTime's sample table) are each frame's own
// time, in milliseconds in the master and in the media's units in the MP4.
// The pictures are 2 rows high, which libavcodec's FFV1 codes whole only
// as one slice (the check catches it otherwise).
TEST_F(EncodedFiles, EveryFrameKeepsItsOwnTime) {
    qt::TrackShape shape;
    shape.width = 4;
    shape.height = 2;
    shape.timeScale = 600;
    shape.durations = {{1, 60}, {2, 150}, {1, 30}};
    const std::vector<std::string> frames = {std::string(8, '\1'), std::string(8, '\2'), std::string(8, '\3'),
                                             std::string(8, '\4')};
    const std::string movie = Path("times.mov");
    std::ofstream(movie, std::ios::binary) << qt::Movie(shape, frames);
    for (const char *kind : {"mkv", "mp4"}) {
        SCOPED_TRACE(kind);
        const std::string out = Path(std::string("times.") + kind);
        const CommandResult made = Dovuplay({movie, "--to", out, "-q"});
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        const CommandResult times =
            RunCommand({"ffprobe", "-v", "error", "-show_entries", "packet=pts_time", "-of", "csv=p=0", out});
        std::vector<double> pts;
        for (std::size_t at = 0; at < times.out.size();) {
            const std::size_t end = times.out.find('\n', at);
            pts.push_back(std::stod(times.out.substr(at, end - at)));
            at = end + 1;
        }
        std::sort(pts.begin(), pts.end());
        ASSERT_EQ(pts.size(), 4u) << times.out;
        const double expected[] = {0, 0.1, 0.35, 0.6};
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(pts[i], expected[i], 0.0005) << i;
        EXPECT_NEAR(std::stod(Probe(out)["format"]["duration"].get<std::string>()), 0.65, 0.0015);
    }
}

// Refusals are usage errors (status 2) that write nothing; a file in the
// way is kept without -y; a full disk and an interruption leave nothing.
TEST_F(EncodedFiles, RefusalsAndTheFileRules) {
    const std::string sample = kSamples + "/cvid-pcm-64x48.avi";
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{sample, "--to", Path("x.ogv")}, "give a file name ending in .mkv, .mp4, .avi or .wav"},
        {{sample, "--to", Path("x.mkv"), "--scale", "9"}, "--scale 9: give a whole number from 1 to 8"},
        {{sample, "--to", Path("x.mp4"), "--crf", "52"}, "--crf 52: give a whole number from 0 to 51"},
        {{sample, "--to", Path("x.mkv"), "--crf", "20"}, "--crf goes with --to FILE.mp4"},
        {{sample, "--verify"}, "--verify and --no-verify go with --to"},
        {{sample, "-o", Path("frames"), "--scale", "2"}, "--scale goes with --to"},
        {{sample, "--to", Path("x.mkv"), "--frames", "2:3"}, "--frames does not apply"},
        {{sample, sample, "--to", Path("x.mkv")}, "one input"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const CommandResult run = Dovuplay(c.args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(FilesLeft(), 0u);
    }

    // A picture 1 pixel high, which FFV1 does not keep whole, unless enlarged.
    qt::TrackShape thin;
    thin.width = 4;
    thin.height = 1;
    const std::string line = scratch_.Write("line.mov", qt::Movie(thin, {std::string(4, '\1')}));
    const CommandResult narrow = Dovuplay({line, "--to", Path("line.mkv")});
    EXPECT_EQ(narrow.exitStatus, 1);
    EXPECT_NE(narrow.err.find("does not keep a picture 4x1 whole (give --scale 2)"), std::string::npos) << narrow.err;
    EXPECT_EQ(FilesLeft(), 1u);
    EXPECT_EQ(Dovuplay({line, "--to", Path("line.mkv"), "--scale", "2", "-q"}).exitStatus, 0);
    fs::remove(line);
    fs::remove(Path("line.mkv"));

    for (const char *name : {"kept.mkv", "kept.mp4"}) {
        SCOPED_TRACE(name);
        const std::string kept = scratch_.Write(name, "mine");
        const CommandResult refused = Dovuplay({sample, "--to", kept});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find("exists; give -y to overwrite"), std::string::npos) << refused.err;
        EXPECT_EQ(Read(kept), "mine");
        EXPECT_EQ(Dovuplay({sample, "--to", kept, "-y", "-q"}).exitStatus, 0);
        EXPECT_NE(Read(kept), "mine");
        fs::remove(kept);
    }

    for (const char *name : {"full.mkv", "full.mp4"}) {
        SCOPED_TRACE(name);
        const CommandResult full =
            RunCommand({"env", "ASAN_OPTIONS=verify_asan_link_order=0", "LD_PRELOAD=" DOVU_WRITE_FAULT_SHIM,
                        "DOVU_FAULT_WRITE_BUDGET=3000", kPlayer, sample, "--to", Path(name)});
        EXPECT_EQ(full.exitStatus, 1);
        EXPECT_EQ(Lines(full.err), 1u) << full.err;
        EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
        EXPECT_EQ(FilesLeft(), 0u);
        const CommandResult interrupted =
            RunCommand({"env", "ASAN_OPTIONS=verify_asan_link_order=0", "LD_PRELOAD=" DOVU_WRITE_FAULT_SHIM,
                        "DOVU_FAULT_SIGNAL=15", "DOVU_FAULT_SIGNAL_AFTER=3000", kPlayer, sample, "--to", Path(name)});
        EXPECT_EQ(interrupted.exitStatus, 143);
        EXPECT_NE(interrupted.err.find("interrupted"), std::string::npos) << interrupted.err;
        EXPECT_EQ(FilesLeft(), 0u);
    }
}

}  // namespace
}  // namespace dovu::test
