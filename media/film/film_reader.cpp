// SPDX-License-Identifier: BSD-2-Clause
#include "media/film/film_reader.h"

#include <algorithm>

#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

// Parses the header of a FILM file held in memory into a FilmFile. ReadFilm turns away empty and
// foreign files and runs a FilmParser, which walks the header's chunks and hands the description
// and the sample table to a method of their own. A fault that leaves either of them unread ends in
// an error; a lesser one is noted as damage and the parser keeps what it could read.
constexpr std::uint32_t kFilm = FourCharacterCode("FILM").littleEndian();
constexpr std::uint32_t kFdsc = FourCharacterCode("FDSC").littleEndian();
constexpr std::uint32_t kStab = FourCharacterCode("STAB").littleEndian();

// 'FILM', the header's length, the version, 4 bytes not read.
constexpr std::uint64_t kFilmHeadBytes = 16;
// A chunk's type and its length, which counts them.
constexpr std::uint64_t kChunkHeadBytes = 8;
// FDSC: code, height, width and depth; then channels, bits, compression and rate.
constexpr std::uint64_t kVideoFieldBytes = 13;
// The 13 bytes of video fields (4 + 4 + 4 + 1) and 5 of sound: three single bytes and a 16-bit
// rate.
constexpr std::uint64_t kSoundFieldBytes = 18;
// STAB: the time base and the count, then the entries.
constexpr std::uint64_t kTableHeadBytes = 8;
constexpr std::uint64_t kEntryBytes = 16;

std::string Offset(std::uint64_t at) { return std::to_string(at); }

// The version's characters, those that are not printable as '?'.
std::string VersionText(const std::uint8_t *bytes) {
    std::string text;
    for (int i = 0; i < 4; ++i) text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
    return text;
}

// Good for one run: Run moves file_ into its result at the end.
class FilmParser {
public:
    explicit FilmParser(ByteSpan bytes) : bytes_(bytes) {}
    FilmReadResult Run();

private:
    // The first fault is kept and later ones are dropped. A file cut inside its header also makes
    // a chunk run past the end, and the earlier message names the cause.
    void NoteDamage(const std::string &what) {
        if (file_.damage.empty()) file_.damage = what;
    }
    void ReadDescription(ByteReader64 chunk, std::uint64_t room);
    void ReadTable(ByteReader64 chunk, std::uint64_t room, std::uint64_t at);

    ByteSpan bytes_;
    FilmFile file_;
    // Set by ReadDescription, as haveTable_ is by ReadTable, only once the chunk proves long
    // enough. A chunk that is too short leaves its flag unset, and a later one of the same type
    // gets its turn.
    bool haveDescription_ = false;
    bool haveTable_ = false;
};

FilmReadResult FilmParser::Run() {
    if (!bytes_.Has(0, kFilmHeadBytes)) {
        return {std::nullopt, "the file is cut short in its FILM header (" + std::to_string(bytes_.size()) + " bytes)"};
    }
    ByteReader64 head = bytes_.ReaderAt(4);
    file_.headerLength = head.be32();
    file_.version = VersionText(bytes_.At(8));
    // The chunks begin at byte 16 and sample offsets are counted from this length, so a smaller
    // value cannot be used.
    if (file_.headerLength < kFilmHeadBytes) {
        return {std::nullopt, "the FILM header says it is " + std::to_string(file_.headerLength) +
                                  " bytes long, less than its own first 16"};
    }
    // This copy may be clipped to the file's size, while file_.headerLength keeps the stated value
    // that ReadTable adds to the offsets. In 64 bits, at + length cannot wrap.
    std::uint64_t headerEnd = file_.headerLength;
    if (headerEnd > bytes_.size()) {
        NoteDamage("the file is cut short: it has " + std::to_string(bytes_.size()) + " bytes, its FILM header says " +
                   std::to_string(file_.headerLength));
        headerEnd = bytes_.size();
    }
    // The header holds the sample table, read whole.
    bytes_.WillRead(0, headerEnd);
    for (std::uint64_t at = kFilmHeadBytes; at + kChunkHeadBytes <= headerEnd;) {
        // Some writers leave bytes of their own after the two chunks, to
        // the header's length.
        if (haveDescription_ && haveTable_) {
            file_.passedOver.push_back("passed over the " + std::to_string(headerEnd - at) +
                                       " bytes after the header's chunks, at byte " + Offset(at));
            break;
        }
        ByteReader64 chunk = bytes_.ReaderAt(at);
        // Read with the first character in the lowest byte, to match the constants above, although
        // the file's numbers are big-endian.
        const std::uint32_t type = chunk.le32();
        const std::uint64_t length = chunk.be32();
        // The length counts the 8-byte head. A smaller one would make the subtraction for `room`
        // wrap round, and 0 would keep the loop at the same chunk for ever.
        if (length < kChunkHeadBytes) {
            NoteDamage("the header chunk " + FourCharacterCode::FromLittleEndian(type).Quoted() + " at byte " +
                       Offset(at) + " has the impossible length " + std::to_string(length));
            break;
        }
        // The bytes of content that really lie in the header: a chunk that says 1000 bytes with
        // 500 left has 492 of them.
        const std::uint64_t room = std::min(length, headerEnd - at) - kChunkHeadBytes;
        if (room + kChunkHeadBytes < length) {
            NoteDamage("the header chunk " + FourCharacterCode::FromLittleEndian(type).Quoted() + " at byte " +
                       Offset(at) + " runs past the end of the header");
        }
        // Once a description has been read, a second one that comes before the table falls through
        // to the last branch and is only noted.
        if (type == kFdsc && !haveDescription_) {
            ReadDescription(chunk, room);
        } else if (type == kStab && !haveTable_) {
            ReadTable(chunk, room, at);
        } else {
            file_.passedOver.push_back("passed over the header chunk " +
                                       FourCharacterCode::FromLittleEndian(type).Quoted() + " at byte " + Offset(at) +
                                       " (" + std::to_string(length) + " bytes)");
        }
        // Steps by the stated length, so after a chunk that was clipped `at` lies past headerEnd
        // and the loop ends.
        at += length;
    }
    if (!haveDescription_) {
        std::string error = "the FILM header has no whole description of its streams ('FDSC')";
        // file_ is not returned on this path, so the damage has to travel in the error text.
        if (!file_.damage.empty()) error = "damaged (" + file_.damage + "): " + error;
        return {std::nullopt, error};
    }
    if (!haveTable_) {
        std::string error = "the FILM header has no sample table ('STAB')";
        if (!file_.damage.empty()) error = "damaged (" + file_.damage + "): " + error;
        return {std::nullopt, error};
    }
    return {std::move(file_), ""};
}

void FilmParser::ReadDescription(ByteReader64 chunk, std::uint64_t room) {
    if (room < kVideoFieldBytes) return;
    haveDescription_ = true;
    FilmDescription &description = file_.description;
    description.videoCode = chunk.le32();
    description.height = chunk.be32();
    description.width = chunk.be32();
    description.depth = chunk.u8();
    // A chunk of 8 + 13 = 21 bytes describes video alone, and hasSound stays false; the sound's
    // fields need 26.
    if (room < kSoundFieldBytes) return;
    description.channels = chunk.u8();
    description.bits = chunk.u8();
    description.compression = chunk.u8();
    description.rate = chunk.be16();
    description.hasSound = description.channels > 0;
}

void FilmParser::ReadTable(ByteReader64 chunk, std::uint64_t room, std::uint64_t at) {
    if (room < kTableHeadBytes) return;
    haveTable_ = true;
    file_.timeBase = chunk.be32();
    file_.declaredEntries = chunk.be32();
    // Only whole entries count: a room of 100 bytes gives (100 - 8) / 16 = 5, and the 12 bytes
    // left over are not read.
    const std::uint64_t present = (room - kTableHeadBytes) / kEntryBytes;
    std::uint64_t count = std::min<std::uint64_t>(file_.declaredEntries, present);
    if (file_.declaredEntries > present) {
        NoteDamage("the sample table ('STAB' at byte " + Offset(at) + ") says " +
                   std::to_string(file_.declaredEntries) + " entries but holds " + std::to_string(present));
    }
    // Checked against the entries really present, not the declared count; it bounds the loop and
    // the memory the entries take.
    if (count > kMaxFilmEntries) {
        NoteDamage("the sample table has " + std::to_string(count) + " entries, more than the " +
                   std::to_string(kMaxFilmEntries) + " dovuplay takes");
        count = kMaxFilmEntries;
    }
    // The entries up to the first that does not lie whole in the file; the
    // frames of all of them are counted.
    bool whole = true;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Added in 64 bits, as two 32-bit values can sum to more than 32 bits hold; the bounds
        // check below needs the true offset.
        const std::uint64_t offset = std::uint64_t{file_.headerLength} + chunk.be32();
        const std::uint32_t size = chunk.be32();
        const std::uint32_t info1 = chunk.be32();
        const std::uint32_t info2 = chunk.be32();
        if (info1 != kFilmSoundChunk) ++file_.declaredFrames;
        if (whole && !bytes_.Has(offset, size)) {
            NoteDamage("entry " + std::to_string(i + 1) + " of the sample table (" + std::to_string(size) +
                       " bytes at byte " + Offset(offset) + ") lies past the end of the file");
            // Never set back, so a later entry is left out even if it lies inside the file, and
            // `entries` stays an unbroken beginning of the table.
            whole = false;
        }
        if (whole) file_.entries.push_back({offset, size, info1, info2});
    }
}

}  // namespace

bool IsFilm(ByteSpan bytes) { return bytes.ReaderAt(0).le32() == kFilm; }

FilmReadResult ReadFilm(ByteSpan bytes) {
    // Asked first so that an empty file gets a message of its own.
    if (bytes.size() == 0) return {std::nullopt, "the file is empty"};
    if (!IsFilm(bytes)) return {std::nullopt, "not a Sega FILM file (no 'FILM' header)"};
    return FilmParser(bytes).Run();
}

}  // namespace dovu::host
