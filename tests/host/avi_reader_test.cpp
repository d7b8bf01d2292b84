// SPDX-License-Identifier: BSD-2-Clause
// The AVI reader on good files, on the known ways real files break the
// rules, and on cut, corrupted and hostile ones.
#include <gtest/gtest.h>

#include <random>

#include "host/avi_builder.h"
#include "media/avi/avi_reader.h"
#include "platform/four_character_code.h"

namespace dovu::test {
namespace {

using host::AviChunkKind;
using host::AviFile;
using host::AviReadResult;

// The cast is needed because the builders make strings of char while the reader takes unsigned
// bytes. NUL bytes in the data count, since the length comes from size() and not from a
// terminator. Offsets in the result count from the start of this string, so a test must hand the
// same string to FramePayloads.
AviReadResult Read(const std::string &bytes) {
    return host::ReadAvi(host::ByteSpan(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

// The payloads of the frames that the reader found, in play order.
std::vector<std::string> FramePayloads(const std::string &bytes, const AviFile &file) {
    std::vector<std::string> out;
    for (const host::AviChunk &chunk : file.chunks) {
        // Each chunk is checked before its kind is looked at, so a palette change that runs past
        // the end fails the test too, though it is not returned. The check is not fatal: for a
        // size too large substr gives what is left, and for an offset past the end it throws
        // std::out_of_range.
        EXPECT_LE(chunk.offset + chunk.size, bytes.size());
        if (chunk.kind == AviChunkKind::Frame) out.push_back(bytes.substr(chunk.offset, chunk.size));
    }
    return out;
}

// The lengths are 7, 9 and 2 bytes. The first two are odd, so they are the ones whose pad byte can
// be there or missing; the last is even and needs none.
const std::vector<std::string> kThree = {"frame-1", "frame-two", "f3"};

std::string ThreeFrames(bool pad = true) {
    return Frame(kThree[0], pad) + Frame(kThree[1], pad) + Frame(kThree[2], pad);
}

TEST(AviReader, ReadsTheVideoFormatAndItsPalette) {
    StreamShape shape;
    shape.width = 37;
    // A negative height in a bitmap header means that the rows are stored from the top down. The
    // reader keeps the sign in height and tells the direction through topDown().
    shape.height = -23;
    shape.rate = 30000;
    shape.scale = 1001;
    shape.handler = "DIB ";
    const std::string bytes = Avi(shape, ThreeFrames());
    const AviReadResult read = Read(bytes);
    ASSERT_TRUE(read.file) << read.error;
    const host::AviVideoFormat &video = read.file->video;
    EXPECT_EQ(video.width, 37);
    EXPECT_EQ(video.height, -23);
    EXPECT_TRUE(video.topDown());
    EXPECT_TRUE(video.uncompressed());
    EXPECT_EQ(video.bitCount, 8);
    EXPECT_EQ(video.handler, dovu::FourCharacterCode("DIB ").littleEndian());
    // 30000 / 1001 is 29.970, so the rate is the numerator and the scale the divisor.
    EXPECT_NEAR(video.framesPerSecond(), 29.97, 0.01);
    ASSERT_EQ(video.paletteEntries, 4u);
    // strf stores blue, green, red, reserved: the player's order, reserved cleared.
    EXPECT_EQ(video.palette[1].blue, 0x13);
    EXPECT_EQ(video.palette[1].green, 0x12);
    EXPECT_EQ(video.palette[1].red, 0x11);
    // Entry 4 is the first one past the 4 entries counted. It can be read because the palette
    // array is longer than paletteEntries, and it must be zero rather than hold bytes that follow
    // the palette.
    EXPECT_EQ(video.palette[4].red, 0);
    EXPECT_EQ(read.file->frameCount, 3u);
    EXPECT_EQ(FramePayloads(bytes, *read.file), kThree);
    EXPECT_TRUE(read.file->damage.empty());
}

TEST(AviReader, PicksTheFirstVideoStreamAndItsChunksOnly) {
    StreamShape audio;
    audio.type = "auds";
    StreamShape video;
    video.width = 5;
    // The two digits of a chunk's id are its stream number. The audio stream comes first in hdrl,
    // so the video is stream 01, and "00dc" is left out although its letters are those of a video
    // chunk. The frame in the rec list counts like one directly in movi, and the empty "01dc"
    // counts as a frame with no bytes.
    const std::string movi = Chunk("00wb", "sound") + Chunk("01dc", "one") + Chunk("00dc", "not ours") +
                             List("rec ", Chunk("01db", "two") + Chunk("01pc", std::string(8, '\1'))) +
                             Chunk("JUNK", "xx") + Chunk("ix01", "index") + Chunk("01ix", "index") + Chunk("01dc", "");
    const std::string bytes = Riff("AVI ", Hdrl({audio, video}) + List("movi", movi));
    const AviReadResult read = Read(bytes);
    ASSERT_TRUE(read.file) << read.error;
    EXPECT_EQ(read.file->video.streamNumber, 1u);
    EXPECT_EQ(read.file->video.width, 5);
    EXPECT_EQ(FramePayloads(bytes, *read.file), (std::vector<std::string>{"one", "two", ""}));
    // The four are "one", "two", the palette change and the empty frame, so the palette change
    // sits at index 2, in its place among the frames.
    ASSERT_EQ(read.file->chunks.size(), 4u);
    EXPECT_EQ(read.file->chunks[2].kind, AviChunkKind::PaletteChange);
    EXPECT_TRUE(read.file->damage.empty()) << read.file->damage;
}

// An audio strl: strh, and strf holding a WAVEFORMATEX (IMA ADPCM, mono,
// 11025 Hz, blocks of 1024 bytes) with 2 extra bytes.
std::string AudioStrl() {
    // The 12 zero bytes fill the flags, priority, language and initial frames. Scale 1017 and rate
    // 11025 follow, then start 0, a length of 3, the buffer size, the quality and the sample size
    // 1024, and 8 bytes for the rectangle: 56 bytes in all.
    const std::string strh = "auds" + Le32(1) + std::string(12, '\0') + Le32(1017) + Le32(11025) + Le32(0) + Le32(3) +
                             Le32(1024) + Le32(0xFFFFFFFF) + Le32(1024) + std::string(8, '\0');
    // The fields add up to 20 bytes: 18 for the WAVEFORMATEX, whose last field says that 2 more
    // follow, and then those 2. This is the 20 that formatSize must give below.
    const std::string strf =
        Le16(0x11) + Le16(1) + Le32(11025) + Le32(5567) + Le16(1024) + Le16(4) + Le16(2) + Le16(1017);
    return List("strl", Chunk("strh", strh) + Chunk("strf", strf));
}

TEST(AviReader, ListsEveryStreamAndKeepsTheAudioChunksInFileOrder) {
    StreamShape video;
    // The order of the strl lists gives the stream numbers: video 0, audio 1, text 2. The chunk
    // ids in movi below rely on it.
    const std::string hdrl = List("hdrl", Avih() + Strl(video) + AudioStrl() + Strl(StreamShape{.type = "txts"}));
    const std::string movi = Chunk("01wb", "abc") + Frame("f1") + Chunk("01wb", "de") + Chunk("02tx", "text") +
                             Frame("f2") + Chunk("JUNK", "xx") + Chunk("JUNK", "yyyy") + Chunk("01wb", "");
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "found through idx1 behind damage" : "walked");
        // Garbage inside movi ends the walk after the first audio chunk; idx1 finds the rest.
        const std::string body = damaged ? Chunk("01wb", "abc") + "\x01garbage" + movi.substr(12) : movi;
        std::string index;
        // Index offsets count here from the word "movi" itself, which takes 4 bytes, so the first
        // chunk is at 4. That keeps at equal to p + 4 throughout the loop.
        std::size_t at = 4;
        for (std::size_t p = 0; p < body.size();) {
            const std::string id = body.substr(p, 4);
            // Only the lowest byte of the size field is read. This is enough because the chunks
            // built here hold fewer than 256 bytes; a longer payload would need all four bytes.
            const std::uint32_t size = static_cast<std::uint8_t>(body[p + 4]);
            // The garbage is 8 bytes long, the byte 1 and the word "garbage". It gets no index
            // entry, but both positions must move past it, or the later entries would point 8
            // bytes too early.
            if (id[0] == '\x01') {
                p += 8;
                at += 8;
                continue;
            }
            index += IndexEntry(id, static_cast<std::uint32_t>(at), size);
            // A chunk takes 8 bytes of header, its data, and a pad byte if the size is odd: "abc"
            // takes 8 + 3 + 1 = 12 bytes and "de" takes 8 + 2 = 10. The 12 is also what
            // movi.substr(12) cuts off above.
            const std::size_t step = 8 + size + (size & 1);
            p += step;
            at += step;
        }
        const std::string bytes = Riff("AVI ", hdrl + List("movi", body) + Chunk("idx1", index));
        const AviReadResult read = Read(bytes);
        ASSERT_TRUE(read.file) << read.error;
        const AviFile &file = *read.file;
        EXPECT_EQ(file.damage.empty(), !damaged) << file.damage;
        ASSERT_EQ(file.streams.size(), 3u);
        EXPECT_TRUE(file.streams[0].isVideo());
        EXPECT_TRUE(file.streams[2].type == dovu::FourCharacterCode("txts").littleEndian());
        const host::AviStreamInfo &audio = file.streams[1];
        EXPECT_TRUE(audio.isAudio());
        EXPECT_TRUE(audio.hasAudioFormat);
        EXPECT_EQ(audio.formatTag, 0x11);
        EXPECT_EQ(audio.channels, 1);
        EXPECT_EQ(audio.samplesPerSecond, 11025u);
        EXPECT_EQ(audio.bytesPerSecond, 5567u);
        EXPECT_EQ(audio.blockAlign, 1024);
        EXPECT_EQ(audio.bitsPerSample, 4);
        EXPECT_EQ(audio.scale, 1017u);
        EXPECT_EQ(audio.rate, 11025u);
        EXPECT_EQ(audio.sampleSize, 1024u);
        EXPECT_EQ(audio.formatSize, 20u);
        // formatOffset counts from the start of the file and points at the format's own bytes,
        // past the chunk header, so the first two bytes there are the format tag.
        EXPECT_EQ(bytes.substr(audio.formatOffset, 2), Le16(0x11));
        EXPECT_EQ(audio.chunkCount, 3u);
        EXPECT_EQ(audio.chunkBytes, 5u);

        ASSERT_EQ(file.audioChunks.size(), 3u);
        // The second number is how many frames come before the sound in the file: "abc" precedes
        // f1, "de" follows f1, and the empty chunk follows f2. An empty sound chunk is listed too,
        // so it is counted in chunkCount but adds nothing to the 5 of chunkBytes.
        const std::vector<std::pair<std::string, std::size_t>> expected = {{"abc", 0}, {"de", 1}, {"", 2}};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(file.audioChunks[i].stream, 1u);
            EXPECT_EQ(bytes.substr(file.audioChunks[i].offset, file.audioChunks[i].size), expected[i].first);
            EXPECT_EQ(file.audioChunks[i].before, expected[i].second) << "chunk " << i;
        }
        EXPECT_EQ(FramePayloads(bytes, file), (std::vector<std::string>{"f1", "f2"}));
        // Chunks of one id share one entry. The two JUNK chunks hold 2 and 4 bytes, so their entry
        // has count 2 and 6 bytes, which leaves out the headers.
        if (!damaged) {
            ASSERT_EQ(file.passedOver.size(), 2u);
            EXPECT_EQ(file.passedOver[0].id, dovu::FourCharacterCode("02tx").littleEndian());
            EXPECT_EQ(file.passedOver[1].id, dovu::FourCharacterCode("JUNK").littleEndian());
            EXPECT_EQ(file.passedOver[1].count, 2u);
            EXPECT_EQ(file.passedOver[1].bytes, 6u);
        }
    }
}

TEST(AviReader, TakesTheKnownRuleBreaksOfRealFiles) {
    struct Case {
        const char *what;
        std::string bytes;
    };
    StreamShape shape;
    // This index lists nothing, so it cannot supply the frames; the cases that carry it depend on
    // the walk through movi.
    const std::string idx = Chunk("idx1", "");
    const Case cases[] = {
        {"odd chunks with their pad byte", Avi(shape, ThreeFrames(true), idx)},
        {"odd chunks without their pad byte", Avi(shape, ThreeFrames(false), idx)},
        {"NUL bytes between top-level chunks",
         Riff("AVI ", std::string(3, '\0') + Hdrl({shape}) + std::string(5, '\0') + List("movi", ThreeFrames()) +
                          std::string(2, '\0') + idx)},
        {"NUL bytes between frames",
         Avi(shape, Frame(kThree[0]) + std::string(4, '\0') + Frame(kThree[1]) + Frame(kThree[2]))},
        {"a RIFF size of 0", Riff("AVI ", Hdrl({shape}) + List("movi", ThreeFrames()) + idx, 0)},
        {"a movi size of 0", Riff("AVI ", Hdrl({shape}) + List("movi", ThreeFrames(), 0))},
        {"frames in rec lists",
         Avi(shape, List("rec ", Frame(kThree[0])) + List("rec ", Frame(kThree[1]) + Frame(kThree[2])))},
        {"a continuation RIFF",
         Avi(shape, Frame(kThree[0]), idx) + Riff("AVIX", List("movi", Frame(kThree[1]) + Frame(kThree[2])))},
    };
    // However the bytes are laid out, the outcome must be the same three payloads and no damage
    // text: these habits are accepted silently and not merely survived. A stray pad or NUL byte
    // taken into a frame would show in the comparison.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AviReadResult read = Read(c.bytes);
        ASSERT_TRUE(read.file) << read.error;
        EXPECT_EQ(FramePayloads(c.bytes, *read.file), kThree);
        EXPECT_TRUE(read.file->damage.empty()) << read.file->damage;
    }
}

TEST(AviReader, PaletteSizeFollowsColorsUsedWithinTheBytesPresent) {
    struct Case {
        std::uint32_t colorsUsed;
        std::size_t entriesStored;
        std::uint32_t headerSize;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, 256, 40, 256},                      // 0 means all 256 for 8 bits
        {0, 10, 40, 10},                        // ... but no more than are stored
        {300, 256, 40, 256},                    // more than 256 is clamped
        {200, 20, 40, 20},                      // more than the bytes present
        {2, 20, 40, 2},         {4, 4, 44, 4},  // a longer header: the palette follows biSize
        {4, 4, 0xFFFFFFF0u, 0},                 // a header size past the chunk leaves no palette
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.colorsUsed << " used, " << c.entriesStored << " stored");
        StreamShape shape;
        shape.colorsUsed = c.colorsUsed;
        shape.headerSize = c.headerSize;
        // Green is the middle byte of the value, 0xB0, which is what the check at the end of the
        // loop looks for.
        shape.palette.assign(c.entriesStored, 0x00A0B0C0);
        if (c.headerSize > 1000) shape.headerSize = 40;  // build a normal strf, then patch biSize
        std::string bytes = Avi(shape, Frame("abcdef"));
        // The chunk's id and size take 8 bytes, so 8 past "strf" is the first field of the bitmap
        // header, its own size. Patching it after the build leaves the chunk size true, so only
        // the header's claim is wrong.
        if (c.headerSize > 1000) bytes.replace(bytes.find("strf") + 8, 4, Le32(c.headerSize));
        const AviReadResult read = Read(bytes);
        ASSERT_TRUE(read.file) << read.error;
        EXPECT_EQ(read.file->video.paletteEntries, c.expected);
        // With no entries, expected - 1 would wrap round to 4294967295 and index far outside the
        // palette. Otherwise the last entry counted is checked, to show that it was filled and not
        // just counted.
        if (c.expected > 0) {
            EXPECT_EQ(read.file->video.palette[c.expected - 1].green, 0xB0);
        }
    }
}

TEST(AviReader, FindsFramesThroughIdx1BehindDamage) {
    StreamShape shape;
    // Garbage in the middle of movi stops the walk; idx1 still knows the frames.
    const std::string hdrl = Hdrl({shape});
    const std::string frames[3] = {Frame(kThree[0]), Frame(kThree[1]), Frame(kThree[2])};
    const std::string garbage = "\x01\x02\x03\x04garbage!";
    const std::string movi = frames[0] + garbage + frames[1] + frames[2];
    // This is where the word "movi" stands in the file: 12 bytes for "RIFF", its size and "AVI ",
    // then hdrl, then 8 bytes for "LIST" and its size.
    const std::uint32_t moviWord = 12 + static_cast<std::uint32_t>(hdrl.size()) + 8;
    // The garbage is 12 bytes. With odd data padded, the first two frames take 16 and 18 bytes, so
    // the offsets are 4, 32 and 50.
    const std::uint32_t at[3] = {4, static_cast<std::uint32_t>(4 + frames[0].size() + garbage.size()),
                                 static_cast<std::uint32_t>(4 + frames[0].size() + garbage.size() + frames[1].size())};
    // Files use either base for the offsets in idx1, and nothing in the index says which. The same
    // frames must come out of both, so the reader has to work out the base from what it finds
    // there.
    for (bool fromFileStart : {false, true}) {
        SCOPED_TRACE(fromFileStart ? "offsets from the file start" : "offsets from movi");
        const std::uint32_t base = fromFileStart ? moviWord : 0;
        std::string index;
        for (int i = 0; i < 3; ++i) {
            index += IndexEntry("00db", base + at[i], static_cast<std::uint32_t>(kThree[i].size()));
        }
        index += IndexEntry("00db", 999999, 4);  // an entry that leads nowhere is passed over
        const std::string bytes = Riff("AVI ", hdrl + List("movi", movi) + Chunk("idx1", index));
        const AviReadResult read = Read(bytes);
        ASSERT_TRUE(read.file) << read.error;
        EXPECT_EQ(FramePayloads(bytes, *read.file), kThree);
        // Finding all the frames through the index does not hide the fault: the damage is still
        // reported.
        EXPECT_FALSE(read.file->damage.empty());
    }
}

// idx1's key flags number the frames, palette changes passed over; an
// index that does not list every frame found gives no key frames at all.
TEST(AviReader, KeyFramesComeFromIdx1WhenItListsEveryFrame) {
    StreamShape shape;
    const std::string movi = Frame(kThree[0]) + PaletteChange(0, 1, {0x102030}) + Frame(kThree[1]) + Frame(kThree[2]);
    const std::string palette = IndexEntry("00pc", 0, 8, 0);
    // The offsets are all 0 and lead to no frame, and one row below gives the second frame the
    // size 7 instead of 9. The flags can therefore be matched to the frames only by the order of
    // the entries.
    const std::string key1 = IndexEntry("00db", 0, 7), inter2 = IndexEntry("00db", 0, 9, 0),
                      key3 = IndexEntry("00db", 0, 2);
    const struct {
        const char *name;
        std::string tail;
        // No value means that the key frames are unknown, which is different from an empty list.
        // Frames are numbered from 1. In the first row the palette entry takes no number, so the
        // third frame is 3 and not 4.
        std::optional<std::vector<std::uint32_t>> keys;
    } rows[] = {
        {"frames 1 and 3 flagged", Chunk("idx1", key1 + palette + inter2 + key3), std::vector<std::uint32_t>{1, 3}},
        {"every frame flagged", Chunk("idx1", key1 + palette + key1 + key3), std::vector<std::uint32_t>{1, 2, 3}},
        {"an index of two frames", Chunk("idx1", key1 + inter2), std::nullopt},
        {"no index", "", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const AviReadResult read = Read(Avi(shape, movi, row.tail));
        ASSERT_TRUE(read.file) << read.error;
        EXPECT_EQ(read.file->keyFrames, row.keys);
    }
}

TEST(AviReader, RefusesFilesThatAreNoPlayableAvi) {
    StreamShape text;
    text.type = "txts";
    StreamShape shortFormat;
    const std::string whole = Avi(StreamShape{}, ThreeFrames());
    // A bitmap header has 40 bytes and this strf has 20, so the width and height would be there
    // but later fields would not. The reader must refuse it rather than read on into what follows.
    std::string shortStrf =
        Riff("AVI ", List("hdrl", Avih() + List("strl", Strh(shortFormat) + Chunk("strf", std::string(20, 'x')))));
    struct Case {
        const char *what;
        std::string bytes;
        const char *message;
    };
    const Case cases[] = {
        {"an empty file", "", "empty"},
        {"text", "hello, this is not a movie", "not an AVI"},
        {"a WAVE file", Riff("WAVE", Chunk("fmt ", "1234")), "'WAVE'"},
        {"no hdrl", Riff("AVI ", List("movi", Frame("x"))), "no stream headers"},
        {"neither video nor audio", Riff("AVI ", Hdrl({text}) + List("movi", "")), "no video stream"},
        {"a strf shorter than a bitmap header", shortStrf, "cut short"},
        // Cut inside the stream list: what is missing is for the cut to explain.
        {"the first 100 bytes of a file", whole.substr(0, 100), "damaged (the file is cut short: it has 100 bytes"},
        {"the first 12 bytes of a file", whole.substr(0, 12), "damaged (the file is cut short: it has 12 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AviReadResult read = Read(c.bytes);
        EXPECT_FALSE(read.file);
        // The messages are only parts of the error text, so its wording may change around them. In
        // the cut cases the part includes the byte count, which ties the error to the cut and not
        // to the headers that are absent because of it.
        EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
    }
}

// Sound alone: no video to play, but its streams and its sound's chunks.
TEST(AviReader, AFileOfSoundAloneHasItsAudioAndNoVideo) {
    StreamShape audio;
    audio.type = "auds";
    const AviReadResult read =
        Read(Riff("AVI ", Hdrl({audio}) + List("movi", Chunk("00wb", "sound") + Chunk("00wb", "more"))));
    // A file without video is accepted as long as it has sound, whereas the one with only a text
    // stream is refused above. Callers must therefore look at hasVideo before they use the video
    // format.
    ASSERT_TRUE(read.file) << read.error;
    EXPECT_FALSE(read.file->hasVideo);
    EXPECT_EQ(read.file->frameCount, 0u);
    ASSERT_EQ(read.file->streams.size(), 1u);
    EXPECT_TRUE(read.file->streams[0].isAudio());
    ASSERT_EQ(read.file->audioChunks.size(), 2u);
    EXPECT_EQ(read.file->audioChunks[1].size, 4u);
    EXPECT_EQ(read.file->damage, "");
}

TEST(AviReader, HostileSizesStayInsideTheFile) {
    StreamShape shape;
    struct Case {
        const char *what;
        std::string bytes;
        std::size_t frames;
        bool damaged = true;
    };
    std::string deep = Frame("ok");
    // Each round adds a 12-byte list header, so the file grows to only about 24 KB while its depth
    // reaches 2000. One frame is expected, the one outside the lists: the reader gives up on the
    // nesting and reports it instead of following it to the bottom.
    for (int i = 0; i < 2000; ++i) deep = List("rec ", deep);
    StreamShape hugeStrf;
    std::string hugeStrfFile = Avi(hugeStrf, Frame("ok"));
    // Sizes close to 2^32 catch sums made in 32 bits: an offset of 0x100 plus 0xFFFFFFF0 would
    // wrap to 0xF0 and seem to lie inside the file. The size field is 4 bytes past the id.
    hugeStrfFile.replace(hugeStrfFile.find("strf") + 4, 4, Le32(0xFFFFFFF0u));
    const Case cases[] = {
        {"a frame size past the end", Avi(shape, Frame("ok") + Chunk("00db", "short", true, 0xFFFFFFF0u)), 1},
        {"a movi size past the end", Riff("AVI ", Hdrl({shape}) + List("movi", Frame("ok"), 0x7FFFFFFF)), 1},
        {"a RIFF size past the end", Riff("AVI ", Hdrl({shape}) + List("movi", Frame("ok")), 0x7FFFFFFF), 1},
        {"lists nested 2000 deep", Avi(shape, Frame("ok") + deep), 1},
        {"a strf size past the end", hugeStrfFile, 1},
        {"a list too short for its type", Avi(shape, Frame("ok") + Chunk("LIST", "ab")), 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AviReadResult read = Read(c.bytes);
        ASSERT_TRUE(read.file) << read.error;
        // The expected count is that of the whole frames. In the first case the frame with the
        // false size is left out rather than shortened to the bytes present. The call also checks
        // that each chunk lies inside the file.
        EXPECT_EQ(FramePayloads(c.bytes, *read.file).size(), c.frames);
        EXPECT_EQ(!read.file->damage.empty(), c.damaged) << read.file->damage;
    }
}

// Every cut of a good file, and many corrupted copies: the reader never
// steps outside the bytes (checked here and by the sanitizers), and a cut
// inside movi keeps the frames before it and names the damage.
TEST(AviReader, CutAndCorruptedFilesGiveWholeFramesOnly) {
    StreamShape shape;
    // There are four frames and a palette change, so a cut can also fall inside a chunk that is
    // not a frame.
    const std::string movi = ThreeFrames() + PaletteChange(0, 1, {0x102030}) + Frame("last frame");
    const std::string good = Avi(shape, movi, Chunk("idx1", IndexEntry("00db", 4, 7)));
    const std::size_t moviStart = good.find("movi");
    for (std::size_t length = 0; length < good.size(); ++length) {
        const std::string cut = good.substr(0, length);
        const AviReadResult read = Read(cut);
        // Cuts that leave too little of the headers are refused, and there is nothing more to
        // check for them.
        if (!read.file) continue;
        const std::vector<std::string> frames = FramePayloads(cut, *read.file);
        EXPECT_LE(frames.size(), 4u);
        // A frame that was cut but still listed would differ from its original here. The fourth
        // frame has no entry in kThree, hence the limit of 3.
        for (std::size_t i = 0; i < frames.size() && i < 3; ++i) EXPECT_EQ(frames[i], kThree[i]) << length;
        // A cut exactly at "idx1" leaves movi complete, so that length is not among those that
        // must report damage.
        if (length > moviStart && length < good.find("idx1")) {
            EXPECT_FALSE(read.file->damage.empty()) << length;
        }
    }
    // The fixed seed makes the same copies on each run, so a round that fails can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string bad = good;
        for (int flips = 1 + round % 4; flips > 0; --flips) {
            bad[random() % bad.size()] = static_cast<char>(random());
        }
        const AviReadResult read = Read(bad);
        // The payloads are not used: a corrupted byte may lie in a frame, so their content proves
        // nothing. The call is made for its bounds check.
        if (read.file) FramePayloads(bad, *read.file);
    }
}

}  // namespace
}  // namespace dovu::test
