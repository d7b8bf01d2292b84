// SPDX-License-Identifier: BSD-2-Clause
// The QuickTime reader on whole, damaged and hostile movies: every sample it
// reports lies inside the file, and what it cannot use is one clear reason.
#include <gtest/gtest.h>
#include <zlib.h>

#include <limits>

#include "host/quicktime_builder.h"
#include "media/avi/avi_input.h"
#include "media/inputs.h"
#include "media/quicktime/quicktime_input.h"
#include "media/quicktime/quicktime_reader.h"
#include "output/media_info.h"
#include "platform/four_character_code.h"

namespace dovu::test {
namespace {

using namespace qt;
using host::ByteSpan;
using host::QuickTimeReadResult;

// Builds QuickTime movies in memory, some of them patched or cut afterwards, and compares what the
// reader reports with the bytes that went in. Read hands the reader a pointer and a length;
// SampleBytes and PacketsOf then slice the same string at the reported offsets, so one string has
// to serve both steps. Later tests pass the result on to MovieFromQuickTime and check the track
// model: formats, refusals, palettes, sound packets, priming and notes. A result without a movie
// explains itself in its error, while a movie with a fault in it explains itself in its damage
// text.
QuickTimeReadResult Read(const std::string &bytes) {
    return host::ReadQuickTime(ByteSpan(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

// What --info says of a movie, as its text.
std::string InfoText(const host::Movie &movie) {
    char *text = nullptr;
    std::size_t size = 0;
    // The stream sets text and size when it is flushed or closed, so fclose must come before they
    // are read. The buffer then belongs to the caller, hence the free after the copy.
    std::FILE *out = open_memstream(&text, &size);
    host::PrintInfoText(out, "movie.mov", movie, {});
    std::fclose(out);
    std::string info(text, size);
    std::free(text);
    return info;
}

// The bytes of each sample the reader found.
std::vector<std::string> SampleBytes(const std::string &file, const QuickTimeReadResult &read) {
    // Needs a read that gave a movie. The bounds check doesn't stop the test, and substr shortens
    // a length that runs past the end, so a sample reaching too far shows up in the check as well
    // as in the bytes.
    std::vector<std::string> out;
    for (const host::QuickTimeSample &sample : read.movie->video.samples) {
        EXPECT_LE(sample.offset + sample.size, file.size());
        out.push_back(file.substr(sample.offset, sample.size));
    }
    return out;
}

// A layout or shape with some fields changed.
template <class Shape, class Change>
Shape With(Change change) {
    // Starts from the shape's defaults, so a case spells out just the fields that matter to it and
    // can still sit inside an initializer list.
    Shape shape;
    change(shape);
    return shape;
}
// Takes the order as a parameter so that EveryCutOfAMovie can run both orders through the same
// call.
MovieLayout HeaderFirst(bool first = true) {
    return With<MovieLayout>([&](MovieLayout &l) { l.headerFirst = first; });
}

// Twenty bytes in sizes 6, 6, 2 and 6. No letter comes twice, so a wrong offset gives wrong bytes,
// and the short third sample exposes a reader that takes all sizes to be equal.
const std::vector<std::string> kSamples = {"abcdef", "ghijkl", "mn", "opqrst"};

// Goes through the video builder, so the track says 'soun' but its description has the fields of a
// picture. Its one chunk is at offset 0, over the file's first atom; the movie must still come out
// without damage and with the other track as its video.
std::string VideoShapedSoundTrack() {
    TrackShape sound;
    sound.format = "twos";
    sound.handler = "soun";
    return Track(sound, {4}, {0});
}

TEST(QuickTimeReader, FindsTheVideoSamplesWhateverTheLayout) {
    struct Case {
        const char *what;
        MovieLayout layout;
    };
    const Case cases[] = {
        {"header after the media", {}},
        {"header first", HeaderFirst()},
        {"64-bit media size", With<MovieLayout>([](MovieLayout &l) { l.mediaSize64 = true; })},
        {"media of size 0 to the end of the file", With<MovieLayout>([](MovieLayout &l) { l.mediaToEnd = true; })},
        {"a sound track, free space and an unknown atom before the video track", With<MovieLayout>([](MovieLayout &l) {
             // The atom 'wide' is empty, a bare header of 8 bytes, so the walk has to step over an
             // atom without a payload.
             l.beforeTracks = VideoShapedSoundTrack() + Atom("free", "xx") + Atom("wide", "") + Atom("zzzz", "??");
         })},
        {"chunks of two samples", With<MovieLayout>([](MovieLayout &l) { l.samplesPerChunk = 2; })},
        {"one chunk of all the samples", With<MovieLayout>([](MovieLayout &l) {
             // One offset serves all four samples here; the reader finds the others by adding up
             // sizes, at 0, 6, 12 and 14 bytes into the chunk.
             l.headerFirst = true;
             l.samplesPerChunk = 4;
         })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = Movie(TrackShape{}, kSamples, c.layout);
        const QuickTimeReadResult read = Read(file);
        ASSERT_TRUE(read.movie) << read.error;
        EXPECT_EQ(read.movie->damage, "");
        EXPECT_EQ(SampleBytes(file, read), kSamples);
        // Movie puts the header before the media in two cases: when asked to, and when the media
        // has size 0, since such an atom must come last.
        EXPECT_EQ(read.movie->headerAfterMedia, !c.layout.headerFirst && !c.layout.mediaToEnd);
        const host::QuickTimeSampleDescription &description = read.movie->video.description;
        EXPECT_EQ(dovu::FourCharacterCode::FromLittleEndian(description.format).Quoted(), "'raw '");
        EXPECT_EQ(description.width, 3);
        EXPECT_EQ(description.height, 2);
        EXPECT_EQ(description.depth, 8);
        EXPECT_EQ(read.movie->video.timeScale, 600u);
    }
}

TEST(QuickTimeReader, FreeSpaceAndUnknownAtomsAnywhere) {
    std::string file = Movie(TrackShape{}, kSamples, HeaderFirst());
    // Free space at the top, inside stbl and at the end of the file; the
    // chunk offsets move with what goes in before the media.
    const std::string skip = Atom("skip", "12345678");
    // Inserted in front of 'stsd', the first atom in 'stbl', so the tables that follow all move
    // but none of the parents' own headers do.
    file.insert(AtomAt(file, "stsd"), Atom("free", "") + Atom("abcd", "x"));
    // The empty 'free' takes 8 bytes, and 'abcd' takes its 8-byte header and one byte of payload.
    const std::uint32_t grown = 8 + 9;
    for (const char *parent : {"moov", "trak", "mdia", "minf", "stbl"}) {
        const std::size_t at = AtomAt(file, parent);
        // Each atom around the insertion must grow by the same 17 bytes, or its last children
        // would run past its end.
        PutBe32(file, at, GetBe32(file, at) + grown);
    }
    // Looked up after the insertion, because 'stco' has moved. The first offset is 16 bytes in: 8
    // of header, 4 of version and flags, 4 of count.
    const std::size_t stco = AtomAt(file, "stco");
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = stco + 16 + 4 * i;
        // The media moves by 17 bytes for the atoms in 'stbl' and by 16 for the 'skip' atom that
        // goes in before 'moov' below, 33 in all.
        PutBe32(file, at, GetBe32(file, at) + grown + std::uint32_t(skip.size()));
    }
    file.insert(AtomAt(file, "moov"), skip);
    file += Atom("free", "");
    const QuickTimeReadResult read = Read(file);
    ASSERT_TRUE(read.movie) << read.error;
    EXPECT_EQ(read.movie->damage, "");
    EXPECT_EQ(SampleBytes(file, read), kSamples);
}

TEST(QuickTimeReader, SampleTablesOfEveryForm) {
    TrackShape shape;
    shape.co64 = true;
    // With one size for all samples the builder writes the count and no table, so the reader must
    // take each size from this field.
    shape.commonSize = 6;
    // The runs cover 1 + 2 + 1 = 4 samples and last 100 + 2 x 50 + 100 = 300 units, half a second
    // at 600 units a second.
    shape.durations = {{1, 100}, {2, 50}, {1, 100}};
    shape.sync = std::vector<std::uint32_t>{1, 3};
    shape.edits = 2;
    const std::vector<std::string> even = {"abcdef", "ghijkl", "mnopqr", "stuvwx"};
    // Three chunks: two samples, then one, then one (the run from chunk 2 on).
    shape.chunkRuns = {{1, 2}, {2, 1}, {9, 5}};
    std::vector<std::uint32_t> sizes(4, 6);
    std::string media;
    for (const std::string &sample : even) media += sample;
    const std::string head = Atom("ftyp", "qt  " + Be32(0) + "qt  ");
    // The samples begin after the 'ftyp' atom and the 8-byte header of 'mdat'. The second chunk
    // follows two samples of 6 bytes, the third follows one more, hence + 12 and + 18.
    const std::uint64_t start = head.size() + 8;
    const std::string file =
        head + Atom("mdat", media) + Atom("moov", Track(shape, sizes, {start, start + 12, start + 18}));
    const QuickTimeReadResult read = Read(file);
    ASSERT_TRUE(read.movie) << read.error;
    EXPECT_EQ(read.movie->damage, "");
    EXPECT_EQ(SampleBytes(file, read), even);
    const host::QuickTimeVideoTrack &video = read.movie->video;
    EXPECT_TRUE(video.chunkOffsets64);
    EXPECT_TRUE(video.hasSyncTable);
    EXPECT_EQ(video.syncSamples, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(video.editCount, 2u);
    ASSERT_EQ(video.durations.size(), 3u);
    EXPECT_EQ(video.durations[1].count, 2u);
    EXPECT_EQ(video.durations[1].duration, 50u);

    const std::string text = InfoText(host::MovieFromQuickTime(*read.movie));
    // Finds a label at the start of a line by the newline before it, so the text's very first line
    // can't be found. The 3 added to the label's length covers that newline, the colon and the
    // space.
    auto fact = [&](const std::string &label) {
        const std::size_t at = text.find("\n" + label + ": ");
        if (at == std::string::npos) return std::string("(none)");
        const std::size_t start = at + label.size() + 3;
        return text.substr(start, text.find('\n', start) - start);
    };
    // Four frames in 0.5 s make 8 a second; the rate is called variable because the durations
    // differ.
    EXPECT_EQ(fact("frame rate"), "variable, 8 fps on average");
    EXPECT_EQ(fact("frame durations"), "1 x 100, 2 x 50, 1 x 100 (time scale 600)");
    EXPECT_EQ(fact("duration"), "0.5 s");
    EXPECT_EQ(fact("key frames"), "2 (1, 3)");
    EXPECT_EQ(fact("edit list"), "2 edits (not applied)");
    EXPECT_EQ(fact("chunk offsets"), "64-bit (co64)");
}

// The declared size is separate from the real one so that cases can make it wrong. The data starts
// out at zlib's upper bound and is cut to the length compress reports; left uncut, it would carry
// zero bytes after the stream. The check is an EXPECT because a gtest ASSERT can't be used in a
// function that returns a value.
std::string Compressed(const std::string &moov, std::uint32_t declared, const std::string &method = "zlib") {
    uLongf length = compressBound(moov.size());
    std::string data(length, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef *>(data.data()), &length, reinterpret_cast<const Bytef *>(moov.data()),
                       moov.size()),
              Z_OK);
    data.resize(length);
    return Atom("moov", Atom("cmov", Atom("dcom", method) + Atom("cmvd", Be32(declared) + data)));
}

TEST(QuickTimeReader, CompressedMovieHeaders) {
    const std::string plain = Movie(TrackShape{}, kSamples);
    // By default the header follows the media, so it can be swapped for a compressed one of
    // another length without moving the samples its chunk offsets point to.
    const std::size_t moovAt = AtomAt(plain, "moov");
    const std::string moov = plain.substr(moovAt);
    const std::string media = plain.substr(0, moovAt);
    const std::uint32_t size = std::uint32_t(moov.size());
    {
        const std::string file = media + Compressed(moov, size);
        const QuickTimeReadResult read = Read(file);
        ASSERT_TRUE(read.movie) << read.error;
        EXPECT_EQ(read.movie->damage, "");
        EXPECT_TRUE(read.movie->compressedHeader);
        // The size counts the whole 'moov' atom with its own header, because that is what was
        // compressed.
        EXPECT_EQ(read.movie->inflatedHeaderSize, size);
        EXPECT_EQ(SampleBytes(file, read), kSamples);
    }
    struct Case {
        const char *what;
        std::string file;
        const char *message;  // in the error, or in the damage when there is a movie
    };
    // Each case keeps the media intact and spoils one thing in the header. In the last, the inner
    // atom is 12 bytes of 'dcom' in 8 of 'cmov' in 8 of 'moov', so the declared 28 is right and
    // the nesting is the fault under test.
    const Case cases[] = {
        {"inflates larger than it says", media + Compressed(moov, size - 8), "inflates to more than"},
        {"inflates smaller than it says", media + Compressed(moov, size + 100), "not the"},
        {"says more than the cap", media + Compressed(moov, 0xFFFFFFFF), "more than dovuplay takes"},
        {"says nothing", media + Compressed(moov, 0), "none at all"},
        {"another method", media + Compressed(moov, size, "lzss"), "'lzss', not zlib"},
        {"garbage data", media + Atom("moov", Atom("cmov", Atom("dcom", "zlib") + Atom("cmvd", Be32(size) + "xyzw"))),
         "damaged or cut short"},
        {"no data", media + Atom("moov", Atom("cmov", Atom("dcom", "zlib"))), "lacks"},
        {"a compressed header inside one", media + Compressed(Atom("moov", Atom("cmov", Atom("dcom", "zlib"))), 28),
         "holds another"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QuickTimeReadResult read = Read(c.file);
        // A case may end in an error or in a movie with damage; either text will do, as long as it
        // holds the expected words.
        const std::string said = read.movie ? read.movie->damage : read.error;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        // Called for its bounds checks alone; the samples found don't matter here.
        if (read.movie) SampleBytes(c.file, read);
    }
}

// Damaged and hostile tables: each gives an error or the samples that lie
// whole, with the first fault named.
TEST(QuickTimeReader, HostileTables) {
    // The header comes first, so cutting the file's end removes media and leaves the tables whole.
    const std::string good = Movie(TrackShape{}, kSamples, HeaderFirst());
    // The field counts from the atom's size, so 0 is the size itself and 12 the first number after
    // version and flags. In 'stsz', 12 is the common size and 16 the count; in 'stsc', 20 is the
    // first run's samples a chunk; in 'stco', 16, 20 and 24 are the first three offsets.
    auto patched = [&](const char *type, std::size_t field, std::uint32_t value) {
        std::string file = good;
        PutBe32(file, AtomAt(file, type) + field, value);
        return file;
    };
    std::string deep;
    // Wraps 5000 headers around each other, 40,000 bytes in all, with 'trak' innermost and 'moov'
    // outermost. The reader must come back with an ordinary error however deep the nesting goes.
    for (int i = 0; i < 5000; ++i) deep = Atom(i % 2 ? "moov" : "trak", deep);
    std::string sizeZeroInside = good;
    PutBe32(sizeZeroInside, AtomAt(good, "stsd"), 0);  // runs to the end of stbl, over the other tables
    struct Case {
        const char *what;
        std::string file;
        std::size_t samples;  // found, when there is a movie
        const char *message;  // in the damage or the error; nullptr: a whole movie
    };
    // The sample counts follow from the patches. A bad third offset leaves the 2 samples before
    // it, though the fourth would still lie inside the file. Cutting 3 bytes off the end spoils
    // the last sample of 6 and leaves 3. An atom size of 5 can't even cover the 8-byte header.
    const Case cases[] = {
        {"an atom past its parent", patched("stsz", 0, 4000), 0, "runs past its parent"},
        {"size 0 deep inside", sizeZeroInside, 0, "no sample sizes"},
        {"an impossible atom size", patched("stts", 0, 5), 0, "impossible size 5"},
        {"a sample count larger than the table", patched("stsz", 16, 0xFFFFFFFF), 4,
         "says 4294967295 entries but holds 4"},
        {"one size for a huge count",
         [&] {
             // A common size does away with the table, so nothing in 'stsz' contradicts the count.
             // At 2 bytes each it claims 8589934590 bytes, yet four chunks of one sample place 4.
             std::string file = patched("stsz", 12, 2);
             PutBe32(file, AtomAt(file, "stsz") + 16, 0xFFFFFFFF);
             return file;
         }(),
         4, "more than the"},
        // Chunks that claim more samples than the track has still place
        // each of its samples once: the movie is whole.
        {"a chunk run of huge sample counts", patched("stsc", 20, 0xFFFFFFFF), 4, nullptr},
        {"chunk runs past the chunk count",
         [&] {
             // The second run starts at chunk 100, but there are four chunks, so the first run
             // covers them all and nothing is damaged.
             TrackShape shape;
             shape.chunkRuns = {{1, 1}, {100, 7}};
             return Movie(shape, kSamples);
         }(),
         4, nullptr},
        {"chunks that hold too few samples",
         [&] {
             TrackShape shape;
             // Chunk 1 holds one sample and chunks 2 to 4 hold none, so 1 of 4 is placed.
             shape.chunkRuns = {{1, 1}, {2, 0}};
             return Movie(shape, kSamples);
         }(),
         1, "place 1 of the track's 4"},
        {"chunk runs out of order",
         [&] {
             TrackShape shape;
             // Both runs begin at chunk 1, and a run's first chunk must be higher than the one
             // before. The fault is named, but four samples still come out.
             shape.chunkRuns = {{1, 1}, {1, 2}};
             return Movie(shape, kSamples);
         }(),
         4, "out of order at entry 2"},
        {"an offset past the end", patched("stco", 24, 0xFFFFFFF0), 2,
         "sample 3 (2 bytes at byte 4294967280) lies past"},
        {"the file cut in the media", good.substr(0, good.size() - 3), 3, "cut short in the atom 'mdat'"},
        {"no video track", Movie(With<TrackShape>([](TrackShape &t) { t.handler = "soun"; }), kSamples), 0,
         "no video track"},
        {"nesting far deeper than any movie", Atom("moov", deep), 0, "no video track"},
        {"no movie header", Atom("ftyp", "qt  ") + Atom("mdat", "x"), 0, "no movie header"},
        {"an empty file", "", 0, "empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QuickTimeReadResult read = Read(c.file);
        if (read.movie) {
            EXPECT_EQ(SampleBytes(c.file, read).size(), c.samples);
            if (c.message == nullptr) {
                EXPECT_EQ(read.movie->damage, "");
            } else {
                EXPECT_NE(read.movie->damage.find(c.message), std::string::npos) << read.movie->damage;
            }
        } else {
            // A file that gives no movie must be listed with 0 samples; otherwise a reader that
            // gave up too early would pass.
            EXPECT_EQ(c.samples, 0u);
            // A null message means the movie should have been whole, so an error here is a
            // failure. Stopping also keeps the null pointer out of find below.
            ASSERT_NE(c.message, nullptr) << read.error;
            EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
        }
    }
}

// A movie cut at every length: an error or whole samples, never more.
TEST(QuickTimeReader, EveryCutOfAMovie) {
    for (bool headerFirst : {false, true}) {
        const std::string file = Movie(TrackShape{}, kSamples, HeaderFirst(headerFirst));
        // The full length is left out, so each file tried lacks at least one byte and a movie
        // without damage is wrong at any length.
        for (std::size_t length = 0; length < file.size(); ++length) {
            const std::string cut = file.substr(0, length);
            const QuickTimeReadResult read = Read(cut);
            if (!read.movie) {
                EXPECT_FALSE(read.error.empty()) << length;
                continue;
            }
            EXPECT_FALSE(read.movie->damage.empty()) << length;
            const std::vector<std::string> found = SampleBytes(cut, read);
            // Must stop the test when it fails, because the loop below indexes kSamples by the
            // number of samples found.
            ASSERT_LE(found.size(), kSamples.size());
            // Comparing by position demands the movie's first samples in their order, so a sample
            // that is skipped or cut short fails too.
            for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], kSamples[i]) << length;
        }
    }
}

TEST(QuickTimeReader, ColourTables) {
    TrackShape inline_;
    // Id 0 makes the builder write the table into the sample description; the default of -1 writes
    // none and stands for the standard palette.
    inline_.colourTableId = 0;
    inline_.colourTable = {{255, 0, 0}, {0, 128, 0}, {1, 2, 3}};
    const QuickTimeReadResult read = Read(Movie(inline_, kSamples));
    ASSERT_TRUE(read.movie) << read.error;
    const host::QuickTimeSampleDescription &description = read.movie->video.description;
    EXPECT_EQ(description.colourTableEntries, 3u);
    EXPECT_EQ(description.colourTable[0].red, 255);
    EXPECT_EQ(description.colourTable[1].green, 128);
    EXPECT_EQ(description.colourTable[2].blue, 3);
    EXPECT_EQ(description.colourTable[2].red, 1);
    const host::VideoTrack track = host::MovieFromQuickTime(*read.movie).video;
    // The same colours must survive the step from the reader's description to the palette of the
    // track model.
    EXPECT_EQ(track.format.palette[2].green, 2);

    // A table that says 256 entries and holds 3 is damage, the 3 are kept.
    std::string cut = Movie(inline_, kSamples);
    const std::size_t stsd = AtomAt(cut, "stsd");
    // The offset adds up from the builder's layout: 16 bytes of atom header, version and entry
    // count, 86 of picture description up to and including the table id, then 6 of seed and flags.
    // The field holds the last index, not the count, so 255 means 256 entries.
    cut.replace(stsd + 16 + 86 + 6, 2, Be16(255));
    const QuickTimeReadResult short_ = Read(cut);
    ASSERT_TRUE(short_.movie) << short_.error;
    EXPECT_NE(short_.movie->damage.find("holds 3 of its 256"), std::string::npos) << short_.movie->damage;

    // The first 215 entries are a colour cube of six levels from FF down to 00, with blue changing
    // fastest: entry 214 is 5 x 36 + 5 x 6 + 4, so red and green are 00 and blue is 33. Ramps of
    // ten follow for red, green, blue and grey, checked at their first entries and, for red and
    // grey, at their last. Black comes at 255 rather than at 215, where the cube would have it.
    const std::array<PaletteEntry, 256> &standard = host::QuickTimeStandardPalette8();
    auto rgb = [&](int i) { return std::array<int, 3>{standard[i].red, standard[i].green, standard[i].blue}; };
    EXPECT_EQ(rgb(0), (std::array<int, 3>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(rgb(1), (std::array<int, 3>{0xFF, 0xFF, 0xCC}));
    EXPECT_EQ(rgb(6), (std::array<int, 3>{0xFF, 0xCC, 0xFF}));
    EXPECT_EQ(rgb(36), (std::array<int, 3>{0xCC, 0xFF, 0xFF}));
    EXPECT_EQ(rgb(214), (std::array<int, 3>{0x00, 0x00, 0x33}));
    EXPECT_EQ(rgb(215), (std::array<int, 3>{0xEE, 0x00, 0x00}));
    EXPECT_EQ(rgb(224), (std::array<int, 3>{0x11, 0x00, 0x00}));
    EXPECT_EQ(rgb(225), (std::array<int, 3>{0x00, 0xEE, 0x00}));
    EXPECT_EQ(rgb(235), (std::array<int, 3>{0x00, 0x00, 0xEE}));
    EXPECT_EQ(rgb(245), (std::array<int, 3>{0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(rgb(254), (std::array<int, 3>{0x11, 0x11, 0x11}));
    EXPECT_EQ(rgb(255), (std::array<int, 3>{0x00, 0x00, 0x00}));
}

TEST(QuickTimeTrack, WhatPlaysAndWhatIsRefused) {
    using host::DirectPixels;
    // The defaults describe a refused track, so those rows stop after the refusal text. They also
    // set direct to None, which is checked for refused tracks too.
    struct Case {
        const char *format;
        std::uint16_t depth;
        const char *refusal;            // empty when it plays
        std::uint16_t bitCount = 0;     // what the module is opened with
        std::uint32_t compression = 0;  // what the registry is asked about
        DirectPixels direct = DirectPixels::None;
        std::uint32_t stride = 0;  // of colours, 37 pixels a row padded to even
    };
    const std::uint32_t cinepak = FourCharacterCode("cvid").littleEndian();
    const std::uint32_t msvc = FourCharacterCode("MSVC").littleEndian();
    const std::uint32_t cram = FourCharacterCode("CRAM").littleEndian();
    // Depths 34, 36 and 40 are the grey forms; Cinepak is still opened at 24 bits for them. Raw
    // pixels need no module, so their compression is 0. The strides are whole bytes rounded up to
    // even: 37 x 2 = 74 stays, 37 x 3 = 111 becomes 112, 37 x 4 = 148 stays.
    const Case cases[] = {
        {"cvid", 24, "", 24, cinepak},
        {"cvid", 40, "", 24, cinepak},
        {"cvid", 36, "", 24, cinepak},
        {"cvid", 34, "", 24, cinepak},
        {"MSVC", 16, "", 16, msvc},
        {"CRAM", 16, "", 16, cram},
        {"MSVC", 8, "", 8, msvc},
        {"CRAM", 8, "", 8, cram},
        {"raw ", 8, "", 8, 0},
        {"raw ", 16, "", 16, 0, DirectPixels::Rgb555Big, 74},
        {"raw ", 24, "", 24, 0, DirectPixels::Rgb24, 112},
        {"raw ", 32, "", 32, 0, DirectPixels::Xrgb32, 148},
        {"cvid", 32, "'cvid' at depth 32, which dovuplay does not play"},
        {"cvid", 8, "'cvid' at depth 8,"},
        {"MSVC", 24, "'MSVC' at depth 24,"},
        {"CRAM", 40, "'CRAM' at depth 40 (8-bit grey),"},
        {"raw ", 4, "'raw ' at depth 4,"},
        {"raw ", 40, "'raw ' at depth 40 (8-bit grey),"},
        {"avc1", 24, "'avc1' at depth 24,"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.depth));
        TrackShape shape;
        shape.format = c.format;
        shape.depth = c.depth;
        // An odd width makes the row padding visible; with an even one, padded and unpadded rows
        // could be equally long. The samples are far too small for such pictures, but here the
        // description decides, not the samples.
        shape.width = 37;
        const QuickTimeReadResult read = Read(Movie(shape, kSamples));
        ASSERT_TRUE(read.movie) << read.error;
        const host::VideoTrack track = host::MovieFromQuickTime(*read.movie).video;
        EXPECT_EQ(track.format.direct, c.direct);
        if (c.direct != DirectPixels::None) {
            EXPECT_EQ(track.format.rows.stride, c.stride);
            EXPECT_TRUE(track.format.rows.topDown);
        }
        if (*c.refusal == '\0') {
            EXPECT_EQ(track.refusal, "");
            EXPECT_EQ(track.format.bitCount, c.bitCount);
            EXPECT_EQ(track.format.compression, c.compression);
            // Uncompressed is kept for 8-bit raw pictures. Raw pixels of 16, 24 and 32 bits also
            // have compression 0, but they go by the direct field instead.
            EXPECT_EQ(track.format.uncompressed, c.compression == 0 && c.direct == DirectPixels::None);
            EXPECT_EQ(track.paletteEntries, c.bitCount == 8 ? 256u : 0u) << "colour table id -1: the standard palette";
        } else {
            EXPECT_NE(track.refusal.find(c.refusal), std::string::npos) << track.refusal;
        }
    }
    // Video 1 at depth 8 with its colour table.
    TrackShape video1;
    // The depth stays at the builder's default of 8, and the entry count must be the table's 2,
    // not the 256 of the standard palette.
    video1.format = "MSVC";
    video1.colourTableId = 0;
    video1.colourTable = {{10, 20, 30}, {40, 50, 60}};
    const host::VideoTrack paletted = host::MovieFromQuickTime(*Read(Movie(video1, kSamples)).movie).video;
    EXPECT_EQ(paletted.paletteEntries, 2u);
    EXPECT_EQ(paletted.format.palette[1].red, 40);
    EXPECT_EQ(paletted.format.palette[1].blue, 60);
    EXPECT_FALSE(paletted.format.uncompressed);
    TrackShape raw;
    raw.width = 37;
    const host::VideoTrack track = host::MovieFromQuickTime(*Read(Movie(raw, kSamples)).movie).video;
    EXPECT_TRUE(track.format.uncompressed);
    EXPECT_EQ(track.format.compression, 0u);
    // One byte a pixel gives 37 bytes, padded to 38.
    EXPECT_EQ(track.format.rows.stride, 38u);
    EXPECT_TRUE(track.format.rows.topDown);
    EXPECT_FALSE(track.format.rows.unpaddedWhenExact);
    EXPECT_EQ(track.format.palette[0].red, 0xFF) << "colour table id -1: the standard palette";
    EXPECT_EQ(track.frameCount, 4u);
    // The builder gives each sample 60 units at 600 a second, so a frame lasts a tenth of a
    // second.
    EXPECT_DOUBLE_EQ(track.framesPerSecond, 10.0);
}

TEST(Container, ToldByTheFirstBytes) {
    // The pointers are compared as addresses, so the result must be the very format object and not
    // an equal one.
    struct Case {
        std::string bytes;
        const host::InputFormat *input;  // none: no container takes it
    };
    // Sizes 0 and 1 are the special forms of an atom's size and must be accepted, while 3 is
    // shorter than any header and rules the file out despite its known type. A RIFF file of WAVE
    // goes to the same input as AVI. The explicit length of 16 keeps the zero bytes that would
    // otherwise end the string.
    const Case cases[] = {
        {"", nullptr},
        {std::string("RIFF\x10\0\0\0AVI LIST", 16), &host::kAviInput},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), &host::kAviInput},
        {Atom("ftyp", "qt  "), &host::kQuickTimeInput},
        {Atom("moov", ""), &host::kQuickTimeInput},
        {AtomToEnd("mdat", "xx"), &host::kQuickTimeInput},
        {Atom64("wide", ""), &host::kQuickTimeInput},
        {Be32(3) + "ftyp", nullptr},
        {"just some text", nullptr},
        {"RIF", nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(host::DetectInput(ByteSpan(reinterpret_cast<const std::uint8_t *>(c.bytes.data()), c.bytes.size())),
                  c.input)
            << c.bytes;
    }
}

}  // namespace
}  // namespace dovu::test

namespace dovu::test {
namespace {

using namespace qt;

// A sound track's packets as the model has them: their bytes and durations.
struct SoundPacket {
    // Holding the bytes instead of the offset lets the expected packets be written down without
    // knowing where the movie puts its chunks.
    std::string bytes;
    std::uint64_t duration;
    bool operator==(const SoundPacket &) const = default;
};

// Keeps the track's order, so comparing the result also checks the order of the packets.
std::vector<SoundPacket> PacketsOf(const std::string &file, const host::AudioTrack &track) {
    std::vector<SoundPacket> packets;
    for (const host::AudioPacket &packet : track.packets) {
        EXPECT_LE(packet.offset + packet.size, file.size());
        packets.push_back({file.substr(packet.offset, packet.size), packet.duration});
    }
    return packets;
}

// The pattern repeats after 26 bytes. The first character lets an expected packet continue a
// chunk: Bytes(12) is Bytes(5) followed by Bytes(7, 'f').
std::string Bytes(std::size_t count, char first = 'a') {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += char(first + i % 26);
    return bytes;
}

// Two samples, so each sound packet should report 2 samples before it, as the builder puts the
// sound's media last.
const std::vector<std::string> kFrames = {"abcdef", "ghijkl"};

// A description's WAVEFORMATEX for an 'ms' code: IMA ADPCM, mono, 11025 Hz,
// blocks of 256 bytes, 4 bits, 2 extra bytes.
std::string WaveFormatAtom() {
    // The explicit lengths are needed because both the format and the code hold zero bytes. The
    // format lies in an atom named by the code itself, and an atom of size 8 and type 0 closes the
    // list.
    const std::string format = std::string("\x11\0\x01\0\x11\x2b\0\0\x00\x16\0\0\0\x01\x04\0\x02\0\xf9\x01", 20);
    return Atom("wave", Atom("frma", std::string("ms\0\x11", 4)) + Atom(std::string("ms\0\x11", 4), format) + Be32(8) +
                            Be32(0));
}

// Every way a sound track's tables count, and what its description says:
// the packets lie where the tables put them, each lasting its samples.
TEST(QuickTimeSound, TablesCountAsTheirFormatSays) {
    // pcm is empty for compressed formats. blockAlign is the bytes of one frame or one packet
    // across all channels, and 0 where packets vary in size.
    struct Case {
        const char *what;
        SoundShape shape;
        std::vector<std::string> chunks;
        std::vector<SoundPacket> packets;
        std::optional<host::PcmLayout> pcm;
        std::uint16_t blockAlign;
    };
    auto shape = [](auto change) {
        SoundShape s;
        change(s);
        return s;
    };
    // In order: bits, float, signed, big-endian.
    const host::PcmLayout s16be{16, false, true, true};
    const Case cases[] = {
        {"'twos' counted in frames of their size (ffmpeg)",
         shape([](SoundShape &s) {
             // Chunk 1 holds 4 frames of 2 bytes and chunk 2 holds 2, so the packets have 8 and 4
             // bytes.
             s.samples = 6;
             s.chunkRuns = {{1, 4}, {2, 2}};
         }),
         {Bytes(8), Bytes(4, 'k')},
         {{Bytes(8), 4}, {Bytes(4, 'k'), 2}},
         s16be,
         2},
        {"'twos' counted in frames of size 1 (QuickTime)",
         shape([](SoundShape &s) {
             // The size of 1 is no byte count here. Multiplying by it would give the first chunk 4
             // bytes; the frame's 2 bytes from channels and bits give the right 8.
             s.commonSize = 1;
             s.samples = 6;
             s.chunkRuns = {{1, 4}, {2, 2}};
         }),
         {Bytes(8), Bytes(4, 'k')},
         {{Bytes(8), 4}, {Bytes(4, 'k'), 2}},
         s16be,
         2},
        {"8-bit 'sowt' in stereo",
         shape([](SoundShape &s) {
             // A frame is one byte for each of two channels, so 5 frames take 10 bytes. No chunk
             // runs are given, so the builder puts all of them in chunk 1.
             s.format = "sowt";
             s.channels = 2;
             s.sampleSize = 8;
             s.commonSize = 1;
             s.samples = 5;
         }),
         {Bytes(10)},
         {{Bytes(10), 5}},
         host::PcmLayout{8, false, true, false},
         2},
        {"8-bit 'raw ', offset binary",
         shape([](SoundShape &s) {
             s.format = "raw ";
             s.sampleSize = 8;
             s.commonSize = 1;
             s.samples = 3;
         }),
         {Bytes(3)},
         {{Bytes(3), 3}},
         host::PcmLayout{8, false, false, false},
         1},
        {"'ima4' counted in packets of their size (ffmpeg)",
         shape([](SoundShape &s) {
             // Here a sample is a packet of 34 bytes lasting 64 frames: the first chunk's 2 make
             // 68 bytes and 128 frames.
             s.format = "ima4";
             s.commonSize = 34;
             s.samples = 3;
             s.durations = {{3, 64}};
             s.chunkRuns = {{1, 2}, {2, 1}};
         }),
         {Bytes(68), Bytes(34, 'x')},
         {{Bytes(68), 128}, {Bytes(34, 'x'), 64}},
         std::nullopt,
         34},
        {"'ima4' counted in frames of size 1 (QuickTime), version 0's fixed packets",
         shape([](SoundShape &s) {
             // Now a sample is a frame, so the reader must divide by the packet's 64: 128 frames
             // are 2 packets, 68 bytes.
             s.format = "ima4";
             s.commonSize = 1;
             s.samples = 192;
             s.chunkRuns = {{1, 128}, {2, 64}};
         }),
         {Bytes(68), Bytes(34, 'x')},
         {{Bytes(68), 128}, {Bytes(34, 'x'), 64}},
         std::nullopt,
         34},
        {"'ima4' in stereo with version 1's sizes",
         shape([](SoundShape &s) {
             s.format = "ima4";
             s.version = 1;
             s.channels = 2;
             // For stereo the third number counts, 68 bytes for both channels: 128 / 64 x 68 =
             // 136. The second, 34, is for one channel.
             s.version1 = {64, 34, 68, 2};
             s.commonSize = 1;
             s.samples = 128;
         }),
         {Bytes(136)},
         {{Bytes(136), 128}},
         std::nullopt,
         68},
        {"MACE 3:1, 6 frames in 2 bytes",
         shape([](SoundShape &s) {
             // 60 frames / 6 x 2 bytes = 20.
             s.format = "MAC3";
             s.sampleSize = 8;
             s.commonSize = 1;
             s.samples = 60;
         }),
         {Bytes(20)},
         {{Bytes(20), 60}},
         std::nullopt,
         2},
        {"MACE 6:1, 6 frames in 1 byte",
         shape([](SoundShape &s) {
             // 60 frames / 6 x 1 byte = 10.
             s.format = "MAC6";
             s.sampleSize = 8;
             s.commonSize = 1;
             s.samples = 60;
         }),
         {Bytes(10)},
         {{Bytes(10), 60}},
         std::nullopt,
         1},
        {"'.mp3', a packet a sample",
         shape([](SoundShape &s) {
             s.format = ".mp3";
             s.commonSize = 0;
             s.samples = 3;
             // Varying sizes make each sample a packet of its own, so the first chunk's 12 bytes
             // split into 5 and 7 instead of forming one packet.
             s.sizes = {5, 7, 6};
             s.durations = {{3, 1152}};
             s.chunkRuns = {{1, 2}, {2, 1}};
         }),
         {Bytes(12), Bytes(6, 'q')},
         {{Bytes(5), 1152}, {Bytes(7, 'f'), 1152}, {Bytes(6, 'q'), 1152}},
         std::nullopt,
         0},
        {"'in24' that 'enda' inside 'wave' makes little-endian",
         shape([](SoundShape &s) {
             // The description's sample size is left at 16, so the 24 bits must come from the
             // format code, and the byte order from the nested 'enda'.
             s.format = "in24";
             s.atoms = Atom("wave", Atom("frma", "in24") + Atom("enda", Be16(1)) + Be32(8) + Be32(0));
             s.commonSize = 3;
             s.samples = 2;
         }),
         {Bytes(6)},
         {{Bytes(6), 2}},
         host::PcmLayout{24, false, true, false},
         3},
        {"version 2 'lpcm' of little-endian floats",
         shape([](SoundShape &s) {
             s.format = "lpcm";
             s.version = 2;
             s.channels = 2;
             s.rate64 = 44100;
             // Flag 1 means float and 8 packed; the big-endian flag, 2, is absent. A packet is one
             // frame of 8 bytes, so two frames take 16.
             s.version2 = {32, 1 | 8, 8, 1};
             s.commonSize = 8;
             s.samples = 2;
         }),
         {Bytes(16)},
         {{Bytes(16), 2}},
         host::PcmLayout{32, true, true, false},
         8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = MovieWithSound(kFrames, c.shape, c.chunks);
        const QuickTimeReadResult read = Read(file);
        ASSERT_TRUE(read.movie) << read.error;
        EXPECT_EQ(read.movie->damage, "");
        const host::Movie movie = host::MovieFromQuickTime(*read.movie);
        ASSERT_EQ(movie.audio.size(), 1u);
        const host::AudioTrack &track = movie.audio[0];
        EXPECT_EQ(PacketsOf(file, track), c.packets);
        EXPECT_TRUE(track.hasFormat);
        EXPECT_EQ(track.channels, c.shape.channels);
        // Version 2 keeps its rate in a 64-bit float. The shape's integer rate is still 8000
        // there, so the expected value is written out.
        EXPECT_EQ(track.sampleRate, c.shape.version == 2 ? 44100u : c.shape.rate);
        EXPECT_EQ(track.blockAlign, c.blockAlign);
        // Must stop on a mismatch, since both optionals are dereferenced below.
        ASSERT_EQ(track.pcm.has_value(), c.pcm.has_value());
        if (c.pcm) {
            EXPECT_EQ(track.pcm->bits, c.pcm->bits);
            EXPECT_EQ(track.pcm->isFloat, c.pcm->isFloat);
            EXPECT_EQ(track.pcm->isSigned, c.pcm->isSigned);
            EXPECT_EQ(track.pcm->bigEndian, c.pcm->bigEndian);
        }
        EXPECT_EQ(FourCharacterCode::FromLittleEndian(track.code).Text(), c.shape.format);
        // The video's samples come first in the file.
        for (const host::AudioPacket &packet : track.packets) EXPECT_EQ(packet.before, kFrames.size());
        ASSERT_EQ(movie.streams.size(), 2u);
        // The builder puts the sound track ahead of the video in the header, so stream 0 is the
        // sound.
        EXPECT_EQ(movie.streams[0].audioTrack, std::optional<std::size_t>(0));
    }
}

// An 'ms' code's own WAVEFORMATEX gives the WAVE tag, the block and the
// decoder's extra bytes; the first edit with media gives the priming, the
// others are notes.
TEST(QuickTimeSound, WaveFormatsAndEdits) {
    SoundShape ms;
    ms.format = std::string("ms\0\x11", 4);
    ms.sampleSize = 4;
    ms.rate = 11025;
    ms.atoms = WaveFormatAtom();
    // A common size of 0 makes the builder write the table, here a single packet of one 256-byte
    // block.
    ms.commonSize = 0;
    ms.samples = 1;
    ms.sizes = {256};
    {
        // The movie needs a name of its own: track refers into it, and a temporary would be gone
        // after this statement.
        const host::Movie movie = host::MovieFromQuickTime(*Read(MovieWithSound(kFrames, ms, {Bytes(256)})).movie);
        const host::AudioTrack &track = movie.audio.at(0);
        EXPECT_EQ(track.formatTag, 0x11);
        EXPECT_EQ(track.formatName, "IMA ADPCM");
        EXPECT_EQ(track.blockAlign, 256);
        EXPECT_EQ(track.bitsPerSample, 4);
        EXPECT_EQ(track.extradata, (std::vector<std::uint8_t>{0xf9, 0x01}));
    }
    struct Case {
        std::vector<std::int32_t> edits;
        std::uint64_t priming;
        std::vector<std::string> notes;
    };
    // A media time of -1 marks an empty edit, which is skipped, so 1105 still gives the priming in
    // the third case. In the last, the first edit starts at 0, and 500 and 9 are merely counted in
    // the note.
    const Case cases[] = {
        {{}, 0, {}},
        {{1105}, 1105, {}},
        {{-1, 1105}, 1105, {"stream 0 (sound): 1 empty edit before its media, not applied"}},
        {{0, 500, 9}, 0, {"stream 0 (sound): 2 edits after the first, not applied"}},
    };
    for (const Case &c : cases) {
        // The number of edits tells the cases apart, as they have 0, 1, 2 and 3.
        SCOPED_TRACE(c.edits.size());
        SoundShape shape;
        shape.samples = 4;
        shape.editMediaTimes = c.edits;
        const host::Movie movie = host::MovieFromQuickTime(*Read(MovieWithSound(kFrames, shape, {Bytes(8)})).movie);
        EXPECT_EQ(movie.audio.at(0).primingFrames, c.priming);
        EXPECT_EQ(movie.notes, c.notes);
    }
}

// Damaged and hostile sound tracks: the movie is read, its video whole,
// and the sound has the packets that lie whole, with the first fault named.
TEST(QuickTimeSound, HostileTables) {
    // The same 16-bit track as the first case of the table test: 4 frames in chunk 1 and 2 in
    // chunk 2, or two packets when nothing is wrong.
    SoundShape pcm;
    pcm.samples = 6;
    pcm.chunkRuns = {{1, 4}, {2, 2}};
    const std::vector<std::string> chunks = {Bytes(8), Bytes(4, 'k')};
    const std::string good = MovieWithSound(kFrames, pcm, chunks);
    // The sound track comes first in the movie header: its atoms are the first of their types.
    auto patched = [&](const char *type, std::size_t field, std::uint32_t value) {
        std::string file = good;
        PutBe32(file, AtomAt(file, type) + field, value);
        return file;
    };
    // Changing the type but not the size leaves the atom walk intact; the table becomes an unknown
    // atom. The video's table of the same type comes later and is not touched.
    auto renamed = [&](const char *type) {
        std::string file = good;
        file.replace(AtomAt(file, type) + 4, 4, "xxxx");
        return file;
    };
    // Builds the movie anew instead of patching it, so atom sizes and chunk offsets stay right and
    // the changed field is the one fault.
    auto with = [&](auto change) {
        SoundShape shape = pcm;
        change(shape);
        return MovieWithSound(kFrames, shape, chunks);
    };
    struct Case {
        const char *what;
        std::string file;
        std::size_t packets;
        const char *damage;
    };
    const Case cases[] = {
        {"a chunk past the end", patched("stco", 20, 0xFFFFFF00), 1,
         "stream 0 (sound): chunk 2 (4 bytes at byte 4294967040) lies past"},
        {"a chunk of 2^32 frames", with([](SoundShape &s) {
             // 4294967295 frames of 2 bytes are 8589934590 bytes. That doesn't fit in 32 bits, and
             // a product cut to 32 bits would give a wrong size.
             s.commonSize = 1;
             s.samples = 0xFFFFFFFF;
             s.chunkRuns = {{1, 0xFFFFFFFF}};
         }),
         0, "chunk 1 (8589934590 bytes"},
        {"a table that places too few samples", with([](SoundShape &s) {
             // The runs place 4 + 1 = 5 frames of 6. The second packet is shorter, but it still
             // counts.
             s.chunkRuns = {{1, 4}, {2, 1}};
         }),
         2, "stream 0 (sound): the chunk tables place 5 of its 6 samples"},
        {"a packet table shorter than its count", with([](SoundShape &s) {
             s.format = ".mp3";
             s.commonSize = 0;
             s.samples = 1000;
             // Two sizes stand behind a count of 1000. Both packets fall in chunk 1, whose run
             // claims 4, and the reader must stop where the table does.
             s.sizes = {5, 7};
         }),
         2, "says 1000 entries but holds 2"},
        {"no sample sizes", renamed("stsz"), 0, "stream 0 (sound) has no sample sizes ('stsz')"},
        {"no chunk offsets", renamed("stco"), 0, "stream 0 (sound) has no chunk offsets"},
        {"no sample description", renamed("stsd"), 0, "stream 0 (sound) has no sample description"},
        {"an empty sample description", patched("stsd", 12, 0), 0, "'s sample description ('stsd') is empty"},
        {"a sample description cut short", patched("stsd", 16, 20), 0, "'s sample description ('stsd') is cut short"},
        {"a description's atoms of impossible sizes",
         with([](SoundShape &s) { s.atoms = Be32(3) + "wave" + Be32(0xFFFFFF) + "enda"; }), 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QuickTimeReadResult read = Read(c.file);
        ASSERT_TRUE(read.movie) << read.error;
        // Faults in the sound must not cost the video any of its samples.
        EXPECT_EQ(SampleBytes(c.file, read), kFrames);
        if (*c.damage == '\0') {
            EXPECT_EQ(read.movie->damage, "");
        } else {
            EXPECT_NE(read.movie->damage.find(c.damage), std::string::npos) << read.movie->damage;
        }
        const host::Movie movie = host::MovieFromQuickTime(*read.movie);
        // The track is kept even when its description or tables are lacking; it then has no
        // packets.
        ASSERT_EQ(movie.audio.size(), 1u);
        EXPECT_EQ(PacketsOf(c.file, movie.audio[0]).size(), c.packets);
    }
    // A rate that is no number leaves the track without a whole format.
    SoundShape nan;
    nan.version = 2;
    nan.rate64 = std::numeric_limits<double>::quiet_NaN();
    // Signed 16-bit big-endian, one frame of 2 bytes a packet, so everything but the rate is
    // usable.
    nan.version2 = {16, 4 | 2, 2, 1};
    nan.format = "lpcm";
    nan.samples = 4;
    const host::Movie movie = host::MovieFromQuickTime(*Read(MovieWithSound(kFrames, nan, {Bytes(8)})).movie);
    // Turning a NaN into an integer is undefined in C++, so the rate has to be checked before the
    // conversion; 0 stands for unknown.
    EXPECT_EQ(movie.audio.at(0).sampleRate, 0u);
    EXPECT_FALSE(movie.audio.at(0).hasFormat);
}

}  // namespace
}  // namespace dovu::test
