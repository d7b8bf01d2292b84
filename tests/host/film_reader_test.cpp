// SPDX-License-Identifier: BSD-2-Clause
// The Sega FILM reader on hand-made files of the format's forms and faults,
// and on ffmpeg's: the frames the Cinepak module is handed, the pictures
// they decode to, the sound track's fields and layout.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "conformance/run_command.h"
#include "cvid/cinepak_frame_builder.h"
#include "host/film_builder.h"
#include "media/film/film_input.h"
#include "media/inputs.h"
#include "playback/stream_decoder.h"
#include "support/loaded_module.h"

namespace dovu::test {
namespace {

using namespace film;
using host::ByteSpan;

// The span points into the string and owns nothing, so the string must outlive the span and be
// left unchanged while the span is in use.
ByteSpan SpanOf(const std::string &bytes) {
    return ByteSpan(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

// A plain 4x4 Cinepak frame that paints the whole picture grey `y` (its
// one entry has zero chroma: Y in the stream's colours).
std::vector<std::uint8_t> PlainFrame(std::uint8_t y) {
    // A Cinepak block covers 4x4 pixels, so the whole picture is one block: the codebook holds one
    // entry and the vector list is the single index 0 that picks it. The frame needs nothing from
    // an earlier one, so a test can tell from the grey level alone which frame was decoded.
    return CinepakFrame().Strip(4, {V1Full({Grey(y)}), AllV1({0})}).Build();
}
// The same frame as a string, the form a FilmSample holds; FilmFrame takes the vector instead.
std::string Plain(std::uint8_t y) {
    const std::vector<std::uint8_t> frame = PlainFrame(y);
    return std::string(frame.begin(), frame.end());
}

// The grey level of every picture the movie's frames decode to through
// DOVUCVID in the stream's colours (-1 for a picture not all one level).
std::vector<int> Pictures(const std::string &file, const host::Movie &movie) {
    // Declared ahead of the decoder, and so destroyed after it: the decoder is opened on this
    // module's procedure.
    LoadedModule module("DOVUCVID", "dovuCVIDEntry");
    EXPECT_TRUE(module.ok()) << module.error();
    std::string error;
    auto decoder =
        host::StreamDecoder::Open(module.procedure(), "DOVUCVID", movie.video.format, error, CODEC_OPEN_STREAM_COLOUR);
    EXPECT_TRUE(decoder) << error;
    std::vector<int> levels;
    if (!decoder) return levels;
    std::vector<std::uint8_t> scratch;
    // One decoder takes all the samples in order, so its state carries over from frame to frame.
    // That is what lets a sample of size 0 show the picture before it again: grey levels 10,
    // empty, 30 give 10, 10, 30.
    for (const host::TrackSample &sample : movie.video.samples) {
        std::uint32_t size = 0;
        // `scratch` lives outside the loop, and `bytes` is used up by the decoding below before
        // the next call can change the buffer.
        const std::uint8_t *bytes = host::SampleBytes(SpanOf(file), sample, scratch, size);
        EXPECT_EQ(decoder->DecodeFrame(bytes, size).result, 0);
        const std::vector<std::uint8_t> &picture = decoder->picture();
        const bool uniform =
            std::all_of(picture.begin(), picture.end(), [&](std::uint8_t v) { return v == picture[0]; });
        levels.push_back(uniform ? picture[0] : -1);
    }
    return levels;
}

// An empty list gives an empty string, so a test for no notes can compare with "". The newline
// after each note keeps an expected text from matching across two of them.
std::string Joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

// Each case is read, decoded and compared in three respects: the pictures, the damage and the
// notes. Damage means the file is not whole but still gives a movie with the frames ahead of the
// fault; a note tells of an oddity that costs no frame.
TEST(FilmReader, FormsAndFaultsOfTheFormat) {
    struct Case {
        const char *name;
        std::string file;
        std::vector<int> pictures;  // the grey level of each frame's picture
        const char *damage;         // a part of the damage, or empty for a whole file
        const char *note;           // a part of the notes, or empty for none
    };
    const FilmShape shape;
    // The shape is taken by value and defaults to a plain one without sound, so a case names a
    // shape only when its header differs.
    const auto film = [&](const std::vector<FilmSample> &samples, FilmShape s = FilmShape()) {
        return Film(s, samples);
    };
    FilmShape extraHeader;
    // Read as a chunk header, these bytes would give a length of 0x55555555, far more than the 20
    // that are there, so they cannot pass for a chunk. Film counts them in the header's length,
    // which moves the samples from byte 96 to byte 116.
    extraHeader.afterTable = std::string(20, '\x55');
    FilmShape longTable;
    // The chunk's own length still fits the two entries that are written, so the count and the
    // length disagree.
    longTable.declaredEntries = 5;
    FilmShape otherChunk;
    // This chunk takes 12 bytes and moves STAB from byte 48 to byte 60, so the table has to be
    // found by walking the chunks, not at a fixed place.
    otherChunk.beforeTable = Chunk("XTRA", "abcd");
    FilmShape withSound;
    withSound.channels = 2;
    withSound.rate = 8000;
    // The second frame's first info word is time 1 with bit 31 set, marking it as not a key frame.
    // The two cases of a cut file below shorten this same string.
    const std::string twoFrames = film({{Plain(10)}, {Plain(20), 0x8000'0001u}});
    // The byte numbers expected below follow from the layout: 16 bytes of FILM header, 32 of FDSC,
    // then STAB at byte 48 with 16 bytes before its entries and 16 for each. Two entries end at 64
    // + 32 = 96. The cut at 84 leaves one whole entry, 64 to 80, and 4 bytes of the next, with no
    // samples at all. Where entry 2 points past the end, the frame of entry 3 is not expected
    // either, though its bytes are in the file.
    const std::vector<Case> cases = {
        {"plain frames", twoFrames, {10, 20}, "", ""},
        {"ffmpeg's form: 2 bytes, the length 8 below",
         film({{FilmFrame(PlainFrame(10), 2, 8)}, {FilmFrame(PlainFrame(20), 2, 8), 0x8000'0001u}}),
         {10, 20},
         "",
         "2 frames with 2 bytes after the frame header, 2 length fields"},
        {"6 extra bytes, the length the table's size",
         film({{FilmFrame(PlainFrame(30), 6, 0)}}),
         {30},
         "",
         "1 frame with 6 bytes after the frame header"},
        {"a plain frame whose length field is not its size",
         film({{FilmFrame(PlainFrame(40), 0, 4)}}),
         {40},
         "",
         "1 length field not the frame's own"},
        {"the header holding bytes after its table",
         film({{Plain(10)}, {FilmFrame(PlainFrame(20), 2, 8)}}, extraHeader),
         {10, 20},
         "",
         "passed over the 20 bytes after the header's chunks, at byte 96"},
        {"a header chunk of another type",
         film({{Plain(50)}}, otherChunk),
         {50},
         "",
         "passed over the header chunk 'XTRA'"},
        {"sound chunks between the frames",
         film({Sound("abcd"), {Plain(10)}, Sound("efgh"), {Plain(20)}}, withSound),
         {10, 20},
         "",
         ""},
        {"an entry of size 0: the picture repeats", film({{Plain(10)}, {""}, {Plain(30)}}), {10, 10, 30}, "", ""},
        {"a table that says more entries than it holds",
         film({{Plain(10)}, {Plain(20)}}, longTable),
         {10, 20},
         "the sample table ('STAB' at byte 48) says 5 entries but holds 2",
         ""},
        {"an entry past the end of the file",
         film({{Plain(10)}, {Plain(20), 0, 1, 5000}, {Plain(30)}}),
         {10},
         "entry 2 of the sample table (",
         ""},
        {"a file cut inside its second frame",
         twoFrames.substr(0, twoFrames.size() - 5),
         {10},
         "entry 2 of the sample table (",
         ""},
        {"a file cut inside its sample table",
         twoFrames.substr(0, 16 + 32 + 16 + 20),
         {},
         "the file is cut short: it has 84 bytes, its FILM header says 96",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const host::MovieReadResult read = host::ReadMovie(SpanOf(c.file));
        // A damaged file must still give a movie; `error` is for files that give none. A failure
        // here ends the whole test, so the later cases do not run.
        ASSERT_TRUE(read.movie) << read.error;
        const host::Movie &movie = *read.movie;
        EXPECT_EQ(movie.container, "Sega FILM");
        EXPECT_EQ(movie.video.refusal, "");
        EXPECT_EQ(Pictures(c.file, movie), c.pictures);
        // An empty text is found in any string, so a search would pass whatever the damage says; a
        // whole file has to be compared for equality instead. The notes below are handled the same
        // way.
        if (*c.damage == '\0') {
            EXPECT_EQ(movie.damage, "");
        } else {
            EXPECT_NE(movie.damage.find(c.damage), std::string::npos) << movie.damage;
        }
        const std::string notes = Joined(movie.notes);
        if (*c.note == '\0') {
            EXPECT_EQ(notes, "");
        } else {
            EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
        }
    }
}

// Here the fault leaves nothing to play, so no movie comes back and `error` gives the reason,
// unlike the damage of the test above.
TEST(FilmReader, FilesThatCannotBeReadGiveOneReason) {
    FilmShape noDescription;
    noDescription.description = false;
    FilmShape noTable;
    noTable.table = false;
    std::string shortHeader = Film(FilmShape(), {{Plain(10)}});
    // Film computes the header's length itself, so the wrong one is written over it afterwards: 12
    // at byte 4, below the 16 bytes that the fixed part takes.
    qt::PutBe32(shortHeader, 4, 12);
    struct Case {
        std::string file;
        const char *error;
    };
    // The first file stops after 8 bytes, short of the 16 of the fixed header. The last is 44
    // bytes long, so it is its first four letters that fail, not its length.
    const Case cases[] = {
        {"FILM" + Be32(100), "the file is cut short in its FILM header (8 bytes)"},
        {shortHeader, "the FILM header says it is 12 bytes long, less than its own first 16"},
        {Film(noDescription, {{Plain(10)}}), "no whole description of its streams ('FDSC')"},
        {Film(noTable, {{Plain(10)}}), "no sample table ('STAB')"},
        {"FILX" + std::string(40, '\0'), "neither an AVI file, a QuickTime movie nor a Sega FILM file"},
    };
    for (const Case &c : cases) {
        const host::MovieReadResult read = host::ReadMovie(SpanOf(c.file));
        ASSERT_FALSE(read.movie) << c.error;
        // The expected text may be just a part of the message, so the reader can say more around
        // it.
        EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
    }
}

// One file with sound between its frames checks that the two kinds of entry are told apart: the
// table has five entries, of which four are frames.
TEST(FilmReader, TimingKeyFramesAndStreams) {
    FilmShape shape;
    // The time base is ticks a second, and each frame lasts 40 of them: 600 / 40 = 15 frames a
    // second, and four frames last 160 / 600 of a second.
    shape.timeBase = 600;
    shape.channels = 1;
    shape.bits = 16;
    shape.rate = 22050;
    // The frames' times are 0, 40 (0x28), 80 and 120 (0x78). Bit 31 is set on the second and
    // fourth.
    const std::string file = Film(shape, {{Plain(1), 0, 40},
                                          Sound("ab"),
                                          {Plain(2), 0x8000'0028u, 40},
                                          {Plain(3), 80, 40},
                                          {Plain(4), 0x8000'0078u, 40}});
    const host::MovieReadResult read = host::ReadMovie(SpanOf(file));
    ASSERT_TRUE(read.movie) << read.error;
    const host::Movie &movie = *read.movie;
    const host::VideoTrack &video = movie.video;
    EXPECT_EQ(video.frameCount, 4u);
    EXPECT_EQ(video.declaredFrames, 4u);
    EXPECT_EQ(video.frameRate.numerator, 15u);
    EXPECT_EQ(video.frameRate.denominator, 1u);
    EXPECT_DOUBLE_EQ(video.durationSeconds, 160.0 / 600);
    // Key frames are numbered from 1 and among the frames alone: the sound entry does not shift
    // the third frame to 4.
    EXPECT_EQ(video.keyFrames, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(video.format.bitCount, 24);
    EXPECT_EQ(movie.layout.version, "1.09");
    ASSERT_EQ(movie.audio.size(), 1u);
    const host::AudioTrack &sound = movie.audio[0];
    // Format tag 1 is PCM in the WAVE numbering.
    EXPECT_EQ(sound.formatTag, 1);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.sampleRate, 22050u);
    EXPECT_EQ(sound.bitsPerSample, 16);
    ASSERT_TRUE(sound.pcm);
    EXPECT_EQ(sound.pcm->bits, 16);
    EXPECT_TRUE(sound.pcm->isSigned);
    EXPECT_TRUE(sound.pcm->bigEndian);
    // With one channel there is nothing to separate; the two-channel files of the next test are
    // expected to be planar.
    EXPECT_FALSE(sound.pcm->planar);
    ASSERT_EQ(sound.packets.size(), 1u);
    // One entry, the frame at time 0, stands ahead of the sound in the table.
    EXPECT_EQ(sound.packets[0].before, 1u);
    EXPECT_NE(sound.notCopied, "");
    ASSERT_EQ(movie.streams.size(), 2u);
    EXPECT_EQ(movie.streams[1].kind, "audio");

    FilmShape raw;
    raw.code = "raw ";
    // A code that is not played is no read error: the movie comes back, and the refusal sits on
    // its video track. The file is a temporary gone after this statement, so its sample bytes
    // cannot be looked up later.
    const host::MovieReadResult other = host::ReadMovie(SpanOf(Film(raw, {{Plain(1)}})));
    ASSERT_TRUE(other.movie);
    EXPECT_NE(other.movie->video.refusal.find("'raw ', which dovuplay does not play in a Sega FILM file"),
              std::string::npos);
}

// Binary mode keeps the bytes as they are on disk, which the packets' offsets rely on. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// ffmpeg's FILM files: the sound packets, laid out as the track says,
// are ffmpeg's decoding of the sound, interleaved.
TEST(FilmReader, FfmpegsFilesSoundAsTheTrackDescribesIt) {
    // Without ffmpeg the test fails rather than being skipped.
    ASSERT_TRUE(ProgramInPath("ffmpeg")) << "this test needs ffmpeg (Debian: apt-get install ffmpeg)";
    struct Case {
        const char *sample;
        const char *rawFormat;  // ffmpeg's name of the interleaved samples
        std::uint16_t bits;
    };
    // The raw format has the sample width, sign and byte order expected of the track, so the two
    // outputs can be compared byte for byte.
    for (const Case &c : {Case{"film-cvid-pcm8-48x32.cpk", "s8", 8}, Case{"film-cvid-pcm16-48x32.cpk", "s16be", 16}}) {
        SCOPED_TRACE(c.sample);
        const std::string path = std::string(DOVU_SOURCE_DIR) + "/samples/" + c.sample;
        const std::string file = ReadFile(path);
        const host::MovieReadResult read = host::ReadMovie(SpanOf(file));
        ASSERT_TRUE(read.movie) << read.error;
        ASSERT_EQ(read.movie->audio.size(), 1u);
        const host::AudioTrack &sound = read.movie->audio[0];
        EXPECT_EQ(sound.channels, 2);
        EXPECT_EQ(sound.sampleRate, 4000u);
        EXPECT_EQ(sound.bitsPerSample, c.bits);
        ASSERT_TRUE(sound.pcm);
        EXPECT_EQ(sound.pcm->bits, c.bits);
        EXPECT_TRUE(sound.pcm->isSigned);
        // Byte order matters only for samples wider than one byte, so the 8-bit track is not
        // marked big-endian.
        EXPECT_EQ(sound.pcm->bigEndian, c.bits == 16);
        ASSERT_TRUE(sound.pcm->planar);
        const std::size_t width = c.bits / 8;
        std::string interleaved;
        // Each packet holds all of its first channel, then all of its second, so it has to be
        // interleaved by itself, before the packets are joined. In an 8-byte packet of 16-bit
        // samples, `half` is 4 and `width` 2: bytes 0-1 and 4-5 are taken first, then 2-3 and 6-7.
        for (const host::AudioPacket &packet : sound.packets) {
            const std::string chunk = file.substr(packet.offset, packet.size);
            const std::size_t half = chunk.size() / 2;
            for (std::size_t at = 0; at < half; at += width) {
                interleaved += chunk.substr(at, width) + chunk.substr(half + at, width);
            }
        }
        // The decoded samples go to standard output without a file header. `-nostdin` keeps ffmpeg
        // from reading the test's input, and the log level leaves only errors in `err`.
        const CommandResult theirs =
            RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", c.rawFormat, "-"});
        ASSERT_EQ(theirs.exitStatus, 0) << theirs.err;
        EXPECT_EQ(interleaved, theirs.out);
    }
    // ADX: the header that begins the first chunk goes to the decoder as
    // its extra bytes, the packets hold the frames after it and last as
    // long as ffmpeg's decoding.
    const std::string path = std::string(DOVU_SOURCE_DIR) + "/samples/film-cvid-adx-48x32.cpk";
    const std::string adx = ReadFile(path);
    const host::MovieReadResult read = host::ReadMovie(SpanOf(adx));
    ASSERT_TRUE(read.movie) << read.error;
    const host::AudioTrack &sound = read.movie->audio.at(0);
    EXPECT_EQ(sound.formatName, "ADX");
    EXPECT_EQ(sound.codeFamily, host::AudioCodeFamily::FilmCompression);
    EXPECT_EQ(sound.code, host::kFilmSoundAdx);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.sampleRate, 4000u);
    // An ADX block of one channel is 18 bytes, so two channels make 36.
    EXPECT_EQ(sound.blockAlign, 36);
    const std::string header(sound.extradata.begin(), sound.extradata.end());
    ASSERT_EQ(header.size(), 36u);
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    EXPECT_EQ(header.substr(0, 4), std::string("\x80\x00\x00\x20", 4));
    EXPECT_EQ(header.substr(30), "(c)CRI");
    ASSERT_FALSE(sound.packets.empty());
    // The first packet starts right behind the header, so the decoder does not get those bytes
    // twice.
    EXPECT_EQ(adx.substr(sound.packets[0].offset - header.size(), header.size()), header);
    EXPECT_EQ(sound.packets[0].size, 36u);
    std::uint64_t frames = 0;
    for (const host::AudioPacket &packet : sound.packets) frames += packet.duration;
    const CommandResult theirs =
        RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", "s16le", "-"});
    ASSERT_EQ(theirs.exitStatus, 0) << theirs.err;
    // Durations count samples of one channel; ffmpeg writes two channels of 2 bytes each, so 4
    // bytes for each one counted.
    EXPECT_EQ(frames * 4, theirs.out.size());
    // At 4000 a second this is 1600 samples a channel, or 50 blocks of 32.
    EXPECT_DOUBLE_EQ(sound.durationSeconds, 0.4);
}

// The first ADX chunk of a hand-made file: its header is taken only when
// it begins with ADX's mark and lies whole in the chunk.
TEST(FilmReader, AdxHeaderOfTheFirstChunk) {
    // One block of one channel: 18 bytes that decode to 32 samples. It begins with 0x11, so it
    // cannot be taken for a header, which begins with 0x80.
    const std::string frame(18, '\x11');
    const std::string header =
        std::string("\x80\x00\x00\x08", 4) + std::string(8, '\x22');  // the offset counts the 8 after it
    struct Case {
        const char *name;
        std::string first;  // the first sound chunk
        std::size_t taken;  // bytes of header taken from it
    };
    // The header is 12 bytes, 4 + 8. Cut to 11 it no longer lies whole in the chunk, and cut to 3
    // it lacks the second byte of its length. The end mark differs from the header's mark in its
    // second byte, 0x01 for 0x00, and its 18 bytes stay in the packet as a block.
    const Case cases[] = {
        {"a header, then a frame", header + frame, header.size()},
        {"a header alone", header, header.size()},
        {"a header longer than its chunk", header.substr(0, 11), 0},
        {"a chunk too short for the header's length", header.substr(0, 3), 0},
        {"no mark: a frame", frame, 0},
        {"the end mark", std::string("\x80\x01\x00\x0e", 4) + std::string(14, '\0'), 0},
    };
    FilmShape shape;
    shape.channels = 1;
    shape.bits = 0;
    // The compression code is what makes the sound ADX here; the bit width is left at 0.
    shape.compression = host::kFilmSoundAdx;
    shape.rate = 8000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Film(shape, {{Plain(10)}, Sound(c.first), Sound(frame + frame)});
        const host::MovieReadResult read = host::ReadMovie(SpanOf(file));
        ASSERT_TRUE(read.movie) << read.error;
        const host::AudioTrack &sound = read.movie->audio.at(0);
        // A chunk that is nothing but a header still counts as a packet, of size 0, so the packets
        // keep matching the sound chunks one to one.
        ASSERT_EQ(sound.packets.size(), 2u);
        EXPECT_EQ(std::string(sound.extradata.begin(), sound.extradata.end()), c.first.substr(0, c.taken));
        EXPECT_EQ(file.substr(sound.packets[0].offset, sound.packets[0].size), c.first.substr(c.taken));
        // The division drops a part of a block: the 11-byte and 3-byte chunks last 0 samples,
        // while a header and a block give (30 - 12) / 18 * 32 = 32.
        EXPECT_EQ(sound.packets[0].duration, (c.first.size() - c.taken) / 18 * 32);
        EXPECT_EQ(sound.packets[1].duration, 64u);
        // The stream's byte count includes the header taken out of the first packet, and 36 for
        // the two blocks of the second chunk.
        EXPECT_EQ(read.movie->streams.at(1).bytes, c.first.size() + 36);
    }
}

}  // namespace
}  // namespace dovu::test
