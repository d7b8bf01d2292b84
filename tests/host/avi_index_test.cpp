// SPDX-License-Identifier: BSD-2-Clause
// The AVI reader's chunks taken from idx1 against the walk of movi: the
// same file for every sample and for the ways real indexes go wrong, the
// walk where an index does not describe movi whole, and, trusted, not a
// page of the frames read.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "host/avi_builder.h"
#include "media/avi/avi_reader.h"

namespace dovu::test {
namespace {

using host::AviChunkSearch;
using host::AviFile;

// Compares ways of finding an AVI file's chunks, with the walk of movi as the reference. Read runs
// the reader over bytes in memory with a chosen search, and Difference names the first result in
// which two readings disagree. The inputs are sample files and files put together here, for which
// IndexOf, Swapped and OpenDmlFile make sound or faulty indexes. Key frames from OpenDML indexes
// are checked against fixed lists, and GuardedFile makes pages unreadable to show which bytes a
// trusted index leaves untouched.
const std::string kSamples = DOVU_SAMPLES_DIR;

// The span points into `bytes` without copying, so the string must stay alive for the whole call.
host::AviReadResult Read(const std::string &bytes, AviChunkSearch search) {
    return host::ReadAvi(host::ByteSpan(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), search);
}

// The first way in which two readings of a file differ, or "".
std::string Difference(const AviFile &a, const AviFile &b) {
    // chunksFromIndex is not compared here, because it tells how the chunks were found and rightly
    // differs between a walk and an indexed reading. The tests check it on their own.
    if (a.chunks != b.chunks) return "the frames and palette changes";
    if (a.frameCount != b.frameCount) return "the frame count";
    if (a.audioChunks != b.audioChunks) return "the audio chunks";
    if (a.passedOver != b.passedOver) return "the chunks passed over";
    if (a.keyFrames != b.keyFrames) return "the key frames";
    if (a.damage != b.damage) return "the damage: '" + a.damage + "' against '" + b.damage + "'";
    // This must come before the loop, which uses a's stream count to index b's streams as well.
    if (a.streams.size() != b.streams.size()) return "the stream count";
    for (std::size_t i = 0; i < a.streams.size(); ++i) {
        if (a.streams[i].chunkBytes != b.streams[i].chunkBytes || a.streams[i].chunkCount != b.streams[i].chunkCount) {
            return "stream " + std::to_string(i) + "'s chunks";
        }
    }
    return "";
}

std::string FileBytes(const std::filesystem::path &path) {
    // Binary mode keeps the bytes and offsets exact. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(AviIndex, EverySampleReadsAsTheWalkReadsIt) {
    int samples = 0;
    // The directory iterator does not go into subfolders, so "audio" is listed by name.
    for (const char *folder : {"", "audio"}) {
        for (const auto &entry : std::filesystem::directory_iterator(kSamples + "/" + folder)) {
            if (entry.path().extension() != ".avi") continue;
            SCOPED_TRACE(entry.path().filename().string());
            const std::string bytes = FileBytes(entry.path());
            const host::AviReadResult walked = Read(bytes, AviChunkSearch::WalkMovi);
            ASSERT_TRUE(walked.file) << walked.error;
            EXPECT_FALSE(walked.file->chunksFromIndex);
            for (AviChunkSearch search : {AviChunkSearch::IndexChecked, AviChunkSearch::IndexTrusted}) {
                const host::AviReadResult indexed = Read(bytes, search);
                ASSERT_TRUE(indexed.file) << indexed.error;
                // Every sample has an idx1 of all its chunks.
                EXPECT_TRUE(indexed.file->chunksFromIndex);
                EXPECT_EQ(Difference(*indexed.file, *walked.file), "");
            }
            ++samples;
        }
    }
    // Without a least count, a folder with no .avi files would pass with nothing compared.
    EXPECT_GE(samples, 30);
}

// An idx1 entry for each chunk of `movi` (a movi list's body), in file
// order, offsets from the 'movi' word plus `base`; lists are stepped into,
// unlisted ids left out.
std::string IndexOf(const std::string &movi, const std::vector<std::string> &unlisted = {"JUNK", "ix00"},
                    std::uint32_t base = 0) {
    std::string index;
    // Goes on only while a whole 8-byte chunk header still fits, so the id and size reads below
    // stay inside the string.
    for (std::size_t at = 0; at + 8 <= movi.size();) {
        const std::string id = movi.substr(at, 4);
        // A NUL cannot begin an id here, so it is stepped over one byte at a time. This also takes
        // care of pad bytes, which the advance at the loop's end does not count: "one" takes 8 + 3
        // bytes, and its pad at 11 is skipped to reach the next header at 12. Chunks without a pad
        // byte work the same way.
        if (id[0] == '\0') {
            ++at;
            continue;
        }
        // Reads just the low two bytes of the size, so chunks passed to this helper must stay
        // below 65536 bytes.
        const std::uint32_t size = static_cast<std::uint8_t>(movi[at + 4]) | static_cast<std::uint8_t>(movi[at + 5])
                                                                                 << 8;
        if (id == "LIST") {
            // Steps over the list's id, size and type, 12 bytes, and so lands on its first inner
            // chunk. The list itself gets no entry.
            at += 12;
            continue;
        }
        if (std::find(unlisted.begin(), unlisted.end(), id) == unlisted.end()) {
            // The 4 is the length of the 'movi' word, from which offsets count: with base 0 the
            // first chunk is at offset 4.
            index += IndexEntry(id, static_cast<std::uint32_t>(base + 4 + at), size);
        }
        at += 8 + size;
    }
    return index;
}

// An index whose entries `first` and `second` (16 bytes each) trade places.
std::string Swapped(std::string index, std::size_t first, std::size_t second) {
    // The first entry is saved before it is overwritten; without the copy both places would end up
    // holding the second entry.
    const std::string a = index.substr(first * 16, 16);
    index.replace(first * 16, 16, index.substr(second * 16, 16));
    index.replace(second * 16, 16, a);
    return index;
}

TEST(AviIndex, AnIndexThatDoesNotDescribeMoviWholeIsLeftToTheWalk) {
    StreamShape video;
    StreamShape audio;
    audio.type = "auds";
    const std::string hdrl = Hdrl({video, audio});
    // Makes seven index entries, numbered from 0: one, sound, frame 2, the empty frame, the
    // palette change, more sound, three. The cases below cut and swap by these numbers, so a chunk
    // added here shifts them all.
    const std::string frames = Frame("one") + Chunk("01wb", "sound") + Frame("frame 2") + Frame("") +
                               PaletteChange(0, 1, {0x102030}) + Chunk("01wb", "more sound") + Frame("three");
    const std::string withJunk = Frame("one") + Chunk("JUNK", "xx") + Chunk("01wb", "ab") + std::string(3, '\0') +
                                 Frame("two") + Chunk("ix00", "an index") + Frame("three") + Chunk("JUNK", "yyyy");
    const std::string unpadded = Frame("one", false) + Frame("frame 2", false) + Frame("odd", false);
    const std::string lists = List("rec ", Frame("one") + Chunk("01wb", "ab")) + List("rec ", Frame("two"));
    // The 'movi' word's place in the file: 12 bytes of RIFF header and type, then hdrl, then the 8
    // bytes of the list's id and size. Given to IndexOf as the base, it turns the offsets into
    // file offsets.
    const std::uint32_t moviWord = 12 + static_cast<std::uint32_t>(hdrl.size()) + 8;
    const auto file = [&](const std::string &movi, const std::string &index) {
        return Riff("AVI ", hdrl + List("movi", movi) + Chunk("idx1", index));
    };
    // A frame header that says 3 bytes where the index says 7: the walk
    // takes the header, an index trusted takes the index.
    std::string disagreeing = file(frames, IndexOf(frames));
    // The size field is the 4 bytes just before the payload. The index was built beforehand and
    // keeps its 7, so header and entry now disagree.
    disagreeing.replace(disagreeing.find("frame 2") - 4, 4, Le32(3));

    // Where fromIndex is false, the checked search must refuse the index and fall back to the
    // walk. A trusted reading may still equal the walk in such a case; the last case is the one
    // where it must not.
    const struct Case {
        const char *what;
        std::string bytes;
        bool fromIndex;        // the index is taken, checked
        bool trustedAsWalked;  // trusted, the file is the walk's
    } cases[] = {
        {"an index of every chunk", file(frames, IndexOf(frames)), true, true},
        {"offsets from the file's start", file(frames, IndexOf(frames, {}, moviWord)), true, true},
        {"JUNK, an ix00 and NUL bytes between the chunks listed", file(withJunk, IndexOf(withJunk)), true, true},
        {"other chunks listed too", file(withJunk, IndexOf(withJunk, {})), true, true},
        {"odd chunks without their pad byte", file(unpadded, IndexOf(unpadded)), true, true},
        {"entries out of order", file(frames, Swapped(IndexOf(frames), 1, 4)), true, true},
        {"a frame left out", file(frames, IndexOf(frames).substr(0, 2 * 16) + IndexOf(frames).substr(3 * 16)), false,
         true},
        {"a palette change left out", file(frames, IndexOf(frames).substr(0, 4 * 16) + IndexOf(frames).substr(5 * 16)),
         false, true},
        {"the last frame left out", file(frames, IndexOf(frames).substr(0, 6 * 16)), false, true},
        {"an entry twice", file(frames, IndexOf(frames) + IndexOf(frames).substr(2 * 16, 16)), false, true},
        {"an entry past the end of movi", file(frames, IndexOf(frames) + IndexEntry("01wb", 999999, 2)), false, true},
        {"an entry of garbage", file(frames, IndexOf(frames) + IndexEntry("\x01\x02\x03\x04", 4, 3)), false, true},
        {"chunks in rec lists", file(lists, IndexOf(lists)), false, true},
        {"offsets that lead nowhere", file(frames, IndexOf(frames, {}, 3)), false, true},
        {"idx1 cut short", file(frames, IndexOf(frames)).substr(0, file(frames, IndexOf(frames)).size() - 5), false,
         true},
        {"a continuation RIFF", file(frames, IndexOf(frames)) + Riff("AVIX", List("movi", Frame("four"))), false, true},
        {"a header that disagrees with its entry", disagreeing, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const host::AviReadResult walked = Read(c.bytes, AviChunkSearch::WalkMovi);
        const host::AviReadResult checked = Read(c.bytes, AviChunkSearch::IndexChecked);
        const host::AviReadResult trusted = Read(c.bytes, AviChunkSearch::IndexTrusted);
        ASSERT_TRUE(walked.file && checked.file && trusted.file);
        // Keeps the comparisons from passing on readings that found next to nothing.
        EXPECT_GE(walked.file->frameCount, 2u);
        EXPECT_EQ(checked.file->chunksFromIndex, c.fromIndex);
        // Holds for every case, whether the index was taken or refused: checking must never change
        // the result.
        EXPECT_EQ(Difference(*checked.file, *walked.file), "");
        // Tests both directions, so the disagreeing header fails the test if the trusted reading
        // happens to equal the walk.
        EXPECT_EQ(Difference(*trusted.file, *walked.file) == "", c.trustedAsWalked);
        // Entries that point past the file, such as the one at 999999, must not turn into chunks
        // there, even when the index is trusted.
        for (const host::AviChunk &chunk : trusted.file->chunks) EXPECT_LE(chunk.offset + chunk.size, c.bytes.size());
    }
    const host::AviReadResult trusted = Read(disagreeing, AviChunkSearch::IndexTrusted);
    EXPECT_TRUE(trusted.file->chunksFromIndex);
    // Sound chunks are kept apart from this list, so chunks[1] is "frame 2", with the entry's 7
    // bytes and not the header's 3.
    EXPECT_EQ(trusted.file->chunks[1].size, 7u);
}

// A file of one RIFF whose video stream has OpenDML's indexes (a super
// index in its strl leading to one ix00 after the frames) and no idx1 but
// `idx1` (which may list fewer frames than there are), its frames' key flags
// in ix00 as `keys` gives them; `listed` frames are in ix00.
std::string OpenDmlFile(const std::vector<bool> &keys, std::size_t listed, const std::string &idx1 = "") {
    StreamShape shape;
    std::string movi;
    std::vector<std::uint32_t> payloads;  // from the movi list's body
    // Notes where each payload starts, 8 bytes past its chunk header. The 7-byte frames take 16
    // bytes with header and pad, so the first payloads are at 8, 24 and 40.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        payloads.push_back(static_cast<std::uint32_t>(movi.size() + 8));
        movi += Frame("frame " + std::to_string(i));
    }
    // One entry leading to the ix00 at the given file offset. Its length does not depend on that
    // offset, which the two-step build of hdrl below relies on.
    const auto superIndex = [](std::uint64_t ix00) {
        return Chunk("indx", Le16(4) + std::string(1, '\0') + std::string(1, '\0') + Le32(1) + "00db" +
                                 std::string(12, '\0') + Le32(static_cast<std::uint32_t>(ix00)) + Le32(0) + Le32(0) +
                                 Le32(0));
    };
    // Built with offset 0 just to learn its size, since the real offset depends on how long hdrl
    // is.
    const std::string hdrl =
        List("hdrl", Avih() + List("strl", Strh(shape) + Chunk("strf", StrfPayload(shape)) + superIndex(0)));
    const std::uint64_t moviBody = 12 + hdrl.size() + 12;
    std::string entries;
    // `listed` must not exceed the number of keys, as both vectors are indexed unchecked. Offsets
    // are file offsets because the ix00 base is 0. The size is 7, or 8 once the frame number has
    // two digits, and the top bit marks a frame that is not a key frame: 0x80000007 for frame 1
    // when its key is false.
    for (std::size_t i = 0; i < listed; ++i) {
        entries += Le32(static_cast<std::uint32_t>(moviBody + payloads[i])) +
                   Le32(static_cast<std::uint32_t>(7 + (i >= 10)) | (keys[i] ? 0 : 0x80000000u));
    }
    // Must be taken before the ix00 chunk is appended, while the end of movi is still the place
    // where that chunk will start.
    const std::uint64_t ix00 = moviBody + movi.size();
    movi +=
        Chunk("ix00", Le16(2) + std::string(1, '\0') + std::string(1, '\1') + Le32(static_cast<std::uint32_t>(listed)) +
                          "00db" + Le32(0) + Le32(0) + Le32(0) + entries);
    const std::string placed =
        List("hdrl", Avih() + List("strl", Strh(shape) + Chunk("strf", StrfPayload(shape)) + superIndex(ix00)));
    return Riff("AVI ", placed + List("movi", movi) + idx1);
}

TEST(AviIndex, KeyFramesComeFromOpenDmlIndexesWhereIdx1DoesNotListEveryFrame) {
    const std::vector<bool> keys = {true, false, false, true, false};
    std::string firstTwo;
    {
        // Built without an idx1 to find the frame headers. An idx1 goes after movi and moves
        // nothing before it, so the offsets also hold for the file that has one.
        const std::string bytes = OpenDmlFile(keys, keys.size());
        const std::size_t moviWord = bytes.find("movi");
        for (int i = 0; i < 2; ++i) {
            // The search starts at 'movi' because the super index in hdrl contains "00db" too. The
            // two headers lie 4 and 20 bytes from the 'movi' word.
            const std::size_t header = bytes.find("00db", i == 0 ? moviWord : bytes.find("00db", moviWord) + 4);
            firstTwo += IndexEntry("00db", static_cast<std::uint32_t>(header - moviWord), 7, i == 0 ? 0x10 : 0);
        }
    }
    const struct Case {
        const char *what;
        std::string bytes;
        // Frames are numbered from 1, so keys at positions 0 and 3 become 1 and 4. When neither
        // index covers all five frames, no list is expected, not a partial one.
        std::optional<std::vector<std::uint32_t>> keyFrames;
    } cases[] = {
        {"no idx1", OpenDmlFile(keys, keys.size()), std::vector<std::uint32_t>{1, 4}},
        {"an idx1 of the first two frames", OpenDmlFile(keys, keys.size(), Chunk("idx1", firstTwo)),
         std::vector<std::uint32_t>{1, 4}},
        {"an ix00 of fewer frames than there are", OpenDmlFile(keys, 3), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (AviChunkSearch search :
             {AviChunkSearch::WalkMovi, AviChunkSearch::IndexChecked, AviChunkSearch::IndexTrusted}) {
            const host::AviReadResult read = Read(c.bytes, search);
            ASSERT_TRUE(read.file) << read.error;
            // Five frames must be found even where idx1 lists two or ix00 three.
            EXPECT_EQ(read.file->frameCount, keys.size());
            EXPECT_EQ(read.file->keyFrames, c.keyFrames);
        }
    }
}

// The file in memory of its own, whose pages from `from` up to `to` can be
// made unreadable: a reader that touches one ends the test.
class GuardedFile {
public:
    explicit GuardedFile(const std::string &bytes) : size_(bytes.size()) {
        // A mapping starts on a page boundary, which mprotect needs and an ordinary string buffer
        // does not promise. An empty file makes mmap fail, and ok() then returns false.
        memory_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory_ != MAP_FAILED) std::copy(bytes.begin(), bytes.end(), static_cast<char *>(memory_));
    }
    ~GuardedFile() {
        if (memory_ != MAP_FAILED) munmap(memory_, size_);
    }
    bool ok() const { return memory_ != MAP_FAILED; }
    // Pages wholly after `from` and wholly before `to`.
    bool Guard(std::size_t from, std::size_t to) {
        // Rounds the start up and the end down, so bytes outside the range stay readable. With
        // 4096-byte pages, 5000 to 20000 guards 8192 to 16384. A range without a whole page
        // returns false, which also keeps the unsigned length from wrapping round.
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t first = (from + page - 1) / page * page;
        const std::size_t end = to / page * page;
        return end > first && mprotect(static_cast<char *>(memory_) + first, end - first, PROT_NONE) == 0;
    }
    // The span borrows the mapping and must not be used after this object is gone.
    host::ByteSpan bytes() const { return host::ByteSpan(static_cast<const std::uint8_t *>(memory_), size_); }

private:
    std::size_t size_;
    void *memory_;
};

TEST(AviIndex, TrustedReadsNoPageOfTheFrames) {
    StreamShape shape;
    std::string movi;
    // 10000 is even, so no pad bytes are added and each chunk takes 10008 bytes. It also fits the
    // two size bytes that IndexOf reads.
    for (int i = 0; i < 40; ++i) movi += Frame(std::string(10000, static_cast<char>('a' + i % 26)));
    const std::string bytes = Avi(shape, movi, Chunk("idx1", IndexOf(movi)));
    const std::size_t moviBody = bytes.find("movi") + 4;
    // The last chunk's header: the end of movi less 8 header bytes and 10000 of payload.
    const std::size_t lastFrame = moviBody + movi.size() - 8 - 10000;

    // The walk reads the ordinary string, since it has to visit the chunk headers that lie inside
    // the guarded pages.
    const host::AviReadResult walked = Read(bytes, AviChunkSearch::WalkMovi);
    ASSERT_TRUE(walked.file);
    GuardedFile guarded(bytes);
    ASSERT_TRUE(guarded.ok());
    // Every page from the first frame's payload to the last frame's header.
    ASSERT_TRUE(guarded.Guard(moviBody + 8, lastFrame));
    const host::AviReadResult trusted = host::ReadAvi(guarded.bytes(), AviChunkSearch::IndexTrusted);
    ASSERT_TRUE(trusted.file);
    EXPECT_TRUE(trusted.file->chunksFromIndex);
    EXPECT_EQ(Difference(*trusted.file, *walked.file), "");
    EXPECT_EQ(trusted.file->frameCount, 40u);
}

}  // namespace
}  // namespace dovu::test
