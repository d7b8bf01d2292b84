// SPDX-License-Identifier: BSD-2-Clause
#include "media/quicktime/quicktime_reader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

// Atom types, read as AVI codes are (first character in the lowest byte).
constexpr std::uint32_t kMoov = FourCharacterCode("moov").littleEndian();
constexpr std::uint32_t kMdat = FourCharacterCode("mdat").littleEndian();
constexpr std::uint32_t kCmov = FourCharacterCode("cmov").littleEndian();
constexpr std::uint32_t kDcom = FourCharacterCode("dcom").littleEndian();
constexpr std::uint32_t kCmvd = FourCharacterCode("cmvd").littleEndian();
constexpr std::uint32_t kZlib = FourCharacterCode("zlib").littleEndian();
constexpr std::uint32_t kTrak = FourCharacterCode("trak").littleEndian();
constexpr std::uint32_t kEdts = FourCharacterCode("edts").littleEndian();
constexpr std::uint32_t kElst = FourCharacterCode("elst").littleEndian();
constexpr std::uint32_t kMdia = FourCharacterCode("mdia").littleEndian();
constexpr std::uint32_t kMdhd = FourCharacterCode("mdhd").littleEndian();
constexpr std::uint32_t kHdlr = FourCharacterCode("hdlr").littleEndian();
constexpr std::uint32_t kVide = FourCharacterCode("vide").littleEndian();
constexpr std::uint32_t kSoun = FourCharacterCode("soun").littleEndian();
constexpr std::uint32_t kMinf = FourCharacterCode("minf").littleEndian();
constexpr std::uint32_t kStbl = FourCharacterCode("stbl").littleEndian();
constexpr std::uint32_t kStsd = FourCharacterCode("stsd").littleEndian();
constexpr std::uint32_t kStts = FourCharacterCode("stts").littleEndian();
constexpr std::uint32_t kStss = FourCharacterCode("stss").littleEndian();
constexpr std::uint32_t kStsc = FourCharacterCode("stsc").littleEndian();
constexpr std::uint32_t kStsz = FourCharacterCode("stsz").littleEndian();
constexpr std::uint32_t kStco = FourCharacterCode("stco").littleEndian();
constexpr std::uint32_t kCo64 = FourCharacterCode("co64").littleEndian();
constexpr std::uint32_t kPasp = FourCharacterCode("pasp").littleEndian();

// moov/trak/mdia/minf/stbl is the deepest path read; atoms are never
// followed deeper than this.
constexpr int kMaxAtomDepth = 8;

// A video sample description: 16 bytes of sample entry, then the video
// fields, with the depth at 82, the colour table id at 84 and an inline
// colour table (seed, flags, size, then 8-byte entries) at 86.
constexpr std::uint64_t kVideoDescriptionSize = 86;
constexpr std::uint64_t kColourTableHeaderSize = 8;
constexpr std::uint64_t kColourEntrySize = 8;

// Inflating goes in steps of this size, so that a header that only claims
// a large size costs no memory.
constexpr std::size_t kInflateStep = 64 * 1024;

struct Atom {
    std::uint64_t start = 0;  // of the header
    std::uint32_t type = 0;
    std::uint64_t payload = 0;    // first byte after the header
    std::uint64_t size = 0;       // declared payload bytes
    std::uint64_t available = 0;  // payload bytes inside the parent

    bool cut() const { return available < size; }
    std::uint64_t end() const { return payload + available; }
};

struct ChunkRun {
    std::uint32_t firstChunk;
    std::uint32_t samplesPerChunk;
};

std::string Offset(std::uint64_t at) { return std::to_string(at); }

std::string Quoted(std::uint32_t type) { return FourCharacterCode::FromLittleEndian(type).Quoted(); }

// How messages name a sound track: by its number among the streams, as --info lists them.
std::string SoundTrackName(std::uint32_t number) { return "stream " + std::to_string(number) + " (sound)"; }

class QuickTimeParser {
public:
    explicit QuickTimeParser(ByteSpan bytes) : file_(bytes) {}
    QuickTimeReadResult Run();
    // The movie header from `header` (a movie atom of its own), its chunk
    // offsets into the file; `place` names where it lies in messages.
    QuickTimeReadResult RunWithHeader(ByteSpan header, const std::string &place);

private:
    template <class Visit>
    void Walk(ByteSpan span, std::uint64_t start, std::uint64_t end, int depth, Visit &&visit);
    template <class Visit>
    void WalkChildren(const Atom &parent, int depth, Visit &&visit) {
        Walk(header_, parent.payload, parent.end(), depth + 1, visit);
    }
    // The payload bytes that lie inside the parent, in the span the movie
    // header is read from.
    ByteReader64 Payload(const Atom &atom) const { return header_.Part(atom.payload, atom.available); }
    std::optional<Atom> AtomAt(ByteSpan span, std::uint64_t at, std::uint64_t end, const std::string &place);
    void NoteDamage(const std::string &what);
    std::string Where(const Atom &atom) const;

    QuickTimeReadResult ReadMovieAtom(const Atom &moov);
    void ReadMovie(const Atom &moov, int depth, bool compressed);
    void ReadCompressedMovie(const Atom &cmov, int depth);
    bool Inflate(const Atom &cmvd, std::vector<std::uint8_t> &out);
    // The atoms of a track that are read, each the first of its type.
    struct TrackAtoms {
        std::optional<Atom> mdhd, elst, stsd, stts, stss, stsc, stsz, stco, co64;
    };
    // A track's sample tables, read: durations, sizes, and the chunks with
    // how many samples each holds.
    struct TrackTables {
        std::vector<QuickTimeTimeRun> durations;
        QuickTimeSampleSizes sizes;
        std::uint32_t declaredSamples = 0;  // stsz's count as it stands
        std::vector<ChunkRun> runs;
        ByteReader64 offsets;  // at the first offset
        std::uint64_t chunkCount = 0;
        bool wide = false;  // co64
    };
    void ReadPixelAspect(ByteReader64 &entry, std::uint64_t entrySize);
    // The media handler's component subtype ('vide', 'soun', ...), 0 when
    // the track has none.
    std::uint32_t TrackHandler(const Atom &trak, int depth);
    void FindTrackAtoms(const Atom &trak, int depth, TrackAtoms &atoms);
    void FindSampleTables(const Atom &stbl, int depth, TrackAtoms &atoms);
    void ReadMediaHeader(const Atom &mdhd, std::uint32_t &timeScale, std::uint64_t &duration);
    std::uint64_t EditBytes(const Atom &elst);
    // What the track lacks of the sample tables, as a message names it; empty when nothing.
    static std::string MissingTables(const TrackAtoms &atoms);
    void ReadVideoTrack(const Atom &trak, int depth);
    bool ReadVideoDescription(const Atom &stsd);
    void ReadColourTable(ByteReader64 &entry, std::uint64_t tableRoom);
    void ReadSoundTrack(const Atom &trak, int depth);
    // The first entry of a sample description, with the count of entries;
    // none when it is empty.
    std::optional<ByteReader64> FirstDescription(const Atom &stsd, std::uint32_t &count);
    void ReadSoundEdits(const Atom &elst, QuickTimeSoundTrack &sound);
    // False when the tables cannot place a sample (damage is noted).  A
    // video track's sync samples are read too, and its samples capped.
    bool ReadTables(const TrackAtoms &atoms, TrackTables &tables, bool video);
    std::vector<QuickTimeTimeRun> ReadDurations(const Atom &stts);
    void ReadSyncSamples(const Atom &stss);
    bool ReadSampleSizes(const Atom &stsz, TrackTables &tables, bool video);
    std::vector<ChunkRun> ReadChunkRuns(const Atom &stsc);
    // Calls visit(chunk number, offset, samples in it) for each chunk in
    // order while it gives true.
    template <class Visit>
    void ForEachChunk(TrackTables &tables, Visit &&visit);
    void PlaceVideoSamples(TrackTables &tables);
    void PlaceSoundPackets(TrackTables &tables, QuickTimeSoundTrack &sound);
    std::uint64_t TableEntries(const Atom &table, std::uint64_t headerBytes, std::uint64_t entryBytes,
                               const char *name);

    ByteSpan file_;
    ByteSpan header_;          // the span the movie header is read from: the file, the inflated cmov, a resource
    std::string headerPlace_;  // " of the inflated movie header": where header_ lies, for messages
    std::vector<std::uint8_t> inflated_;
    QuickTimeMovie movie_;
    std::uint32_t damageCount_ = 0;
    bool haveVideo_ = false;
    std::uint32_t trackCount_ = 0;
    std::string trackError_;
};

void QuickTimeParser::NoteDamage(const std::string &what) {
    if (damageCount_++ == 0) movie_.damage = what;
}

std::string QuickTimeParser::Where(const Atom &atom) const {
    std::string text = Quoted(atom.type) + " at byte " + Offset(atom.start);
    if (header_.data() != file_.data()) text += headerPlace_;
    return text;
}

template <class Visit>
void QuickTimeParser::Walk(ByteSpan span, std::uint64_t start, std::uint64_t end, int depth, Visit &&visit) {
    const bool inFile = span.data() == file_.data();
    const std::string place = inFile ? "" : headerPlace_;
    if (depth > kMaxAtomDepth) {
        NoteDamage("atoms nested deeper than " + std::to_string(kMaxAtomDepth) + " at byte " + Offset(start) + place);
        return;
    }
    std::uint64_t at = start;
    while (at < end) {
        const std::optional<Atom> atom = AtomAt(span, at, end, place);
        if (!atom) return;
        if (atom->cut()) {
            const std::string where = Quoted(atom->type) + " at byte " + Offset(at);
            NoteDamage(depth == 0 && inFile ? "the file is cut short in the atom " + where
                                            : "the atom " + where + place + " runs past its parent");
        }
        visit(*atom);
        if (atom->cut()) return;
        at = atom->payload + atom->size;
    }
}

// The atom whose header is at `at`, inside a parent that ends at `end`; none
// where the list of atoms ends (a closing zero, or a header that is cut
// short or impossible, which is noted).
std::optional<Atom> QuickTimeParser::AtomAt(ByteSpan span, std::uint64_t at, std::uint64_t end,
                                            const std::string &place) {
    const std::uint64_t room = end - at;
    ByteReader64 fields = span.ReaderAt(at);
    const std::uint32_t size32 = fields.be32();
    // Some writers close a list of atoms with a 32-bit zero.
    if (room == 4 && size32 == 0) return std::nullopt;
    if (room < 8) {
        NoteDamage("an atom header at byte " + Offset(at) + place + " is cut short");
        return std::nullopt;
    }
    Atom atom;
    atom.start = at;
    atom.type = fields.le32();
    std::uint64_t header = 8;
    std::uint64_t size = size32;
    if (size32 == 1) {
        // The 64-bit size follows the type.
        if (room < 16) {
            NoteDamage("an atom header at byte " + Offset(at) + place + " is cut short");
            return std::nullopt;
        }
        header = 16;
        size = fields.be64();
    } else if (size32 == 0) {
        // Size 0: the atom runs to the end of its parent (or of the file).
        size = room;
    }
    if (size < header) {
        NoteDamage("the atom " + Quoted(atom.type) + " at byte " + Offset(at) + place + " has the impossible size " +
                   std::to_string(size));
        return std::nullopt;
    }
    atom.payload = at + header;
    atom.size = size - header;
    atom.available = std::min(atom.size, room - header);
    return atom;
}

QuickTimeReadResult QuickTimeParser::Run() {
    if (file_.size() == 0) return {std::nullopt, "the file is empty"};
    header_ = file_;
    std::optional<Atom> moov;
    bool sawMedia = false;
    Walk(file_, 0, file_.size(), 0, [&](const Atom &atom) {
        if (atom.type == kMdat) sawMedia = true;
        if (atom.type == kMoov && !moov) {
            moov = atom;
            movie_.headerAfterMedia = sawMedia;
        }
    });
    if (!moov) {
        QuickTimeReadResult none{std::nullopt, "not a playable QuickTime movie (no movie header, 'moov')", sawMedia};
        if (!movie_.damage.empty()) none.error = "damaged (" + movie_.damage + ") and holds no movie header";
        return none;
    }
    return ReadMovieAtom(*moov);
}

QuickTimeReadResult QuickTimeParser::RunWithHeader(ByteSpan header, const std::string &place) {
    header_ = header;
    headerPlace_ = place;
    std::optional<Atom> moov;
    Walk(header_, 0, header_.size(), 0, [&](const Atom &atom) {
        if (atom.type == kMoov && !moov) moov = atom;
    });
    if (!moov) {
        std::string error = "the movie header" + place + " is no movie atom ('moov')";
        if (!movie_.damage.empty()) error = "damaged (" + movie_.damage + "): " + error;
        return {std::nullopt, error};
    }
    return ReadMovieAtom(*moov);
}

QuickTimeReadResult QuickTimeParser::ReadMovieAtom(const Atom &moov) {
    // The movie atom holds the sample tables, read whole.
    header_.WillRead(moov.payload, moov.available);
    ReadMovie(moov, 0, false);
    if (!haveVideo_) {
        std::string error = trackError_.empty() ? "the movie has no video track" : trackError_;
        if (!movie_.damage.empty()) error = "damaged (" + movie_.damage + "): " + error;
        return {std::nullopt, error};
    }
    return {std::move(movie_), ""};
}

void QuickTimeParser::ReadMovie(const Atom &moov, int depth, bool compressed) {
    WalkChildren(moov, depth, [&](const Atom &atom) {
        if (atom.type == kCmov) {
            if (compressed) {
                NoteDamage("a compressed movie header holds another, " + Where(atom));
            } else if (!movie_.compressedHeader) {
                ReadCompressedMovie(atom, depth + 1);
            }
        } else if (atom.type == kTrak) {
            const std::uint32_t handler = TrackHandler(atom, depth + 1);
            movie_.tracks.push_back({trackCount_, handler});
            if (handler == kSoun) {
                ReadSoundTrack(atom, depth + 1);
            } else if (handler == kVide && !haveVideo_ && trackError_.empty()) {
                ReadVideoTrack(atom, depth + 1);
            }
            ++trackCount_;
        }
    });
}

void QuickTimeParser::ReadCompressedMovie(const Atom &cmov, int depth) {
    std::optional<Atom> dcom;
    std::optional<Atom> cmvd;
    WalkChildren(cmov, depth, [&](const Atom &atom) {
        if (atom.type == kDcom && !dcom) dcom = atom;
        if (atom.type == kCmvd && !cmvd) cmvd = atom;
    });
    movie_.compressedHeader = true;
    if (!dcom || !cmvd || dcom->available < 4) {
        trackError_ = "the compressed movie header (cmov) lacks its method (dcom) or its data (cmvd)";
        return;
    }
    const std::uint32_t method = Payload(*dcom).le32();
    if (method != kZlib) {
        trackError_ = "the movie header is compressed with " + Quoted(method) + ", not zlib";
        return;
    }
    if (!Inflate(*cmvd, inflated_)) return;
    movie_.inflatedHeaderSize = inflated_.size();
    // The inflated bytes are a movie header of their own, atom and all.
    const ByteSpan outer = header_;
    const std::string outerPlace = headerPlace_;
    header_ = ByteSpan(inflated_.data(), inflated_.size());
    headerPlace_ = " of the inflated movie header";
    std::optional<Atom> inner;
    Walk(header_, 0, header_.size(), depth + 1, [&](const Atom &atom) {
        if (atom.type == kMoov && !inner) inner = atom;
    });
    if (inner) {
        ReadMovie(*inner, depth + 1, true);
    } else if (trackError_.empty()) {
        trackError_ = "the compressed movie header inflates to no movie header ('moov')";
    }
    header_ = outer;
    headerPlace_ = outerPlace;
}

bool QuickTimeParser::Inflate(const Atom &cmvd, std::vector<std::uint8_t> &out) {
    if (cmvd.available < 4) {
        trackError_ = "the compressed movie header's data (cmvd) is cut short";
        return false;
    }
    ByteReader64 data = Payload(cmvd);
    const std::uint64_t declared = data.be32();
    if (declared == 0 || declared > kMaxQuickTimeHeaderBytes) {
        trackError_ = "the compressed movie header says it inflates to " + std::to_string(declared) + " bytes, " +
                      (declared == 0 ? "none at all" : "more than dovuplay takes");
        return false;
    }
    const std::uint64_t input = std::min<std::uint64_t>(cmvd.available - 4, UINT_MAX);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        trackError_ = "cannot inflate the compressed movie header (zlib could not start)";
        return false;
    }
    stream.next_in = const_cast<Bytef *>(data.bytes(input));
    stream.avail_in = static_cast<uInt>(input);
    // Room for one byte more than declared tells a header that inflates
    // larger than it says.
    int result = Z_OK;
    out.clear();
    while (out.size() <= declared) {
        const std::size_t used = out.size();
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(kInflateStep, declared + 1 - used));
        out.resize(used + step);
        stream.next_out = out.data() + used;
        stream.avail_out = static_cast<uInt>(step);
        result = inflate(&stream, Z_NO_FLUSH);
        out.resize(used + (step - stream.avail_out));
        if (result != Z_OK) break;
        // All input taken and room left over: the data ends before its stream does.
        if (stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    inflateEnd(&stream);
    if (out.size() > declared) {
        out.resize(declared);
        NoteDamage("the compressed movie header inflates to more than the " + std::to_string(declared) +
                   " bytes it says");
    } else if (result != Z_STREAM_END) {
        NoteDamage("the compressed movie header's zlib data is damaged or cut short after " +
                   std::to_string(out.size()) + " bytes");
    } else if (out.size() < declared) {
        NoteDamage("the compressed movie header inflates to " + std::to_string(out.size()) + " bytes, not the " +
                   std::to_string(declared) + " it says");
    }
    return true;
}

std::uint64_t QuickTimeParser::TableEntries(const Atom &table, std::uint64_t headerBytes, std::uint64_t entryBytes,
                                            const char *name) {
    if (table.available < headerBytes) {
        NoteDamage(std::string("the ") + name + " table, " + Where(table) + ", is cut short");
        return 0;
    }
    ByteReader64 fields = Payload(table);
    fields.seek(headerBytes - 4);
    const std::uint64_t declared = fields.be32();
    const std::uint64_t present = (table.available - headerBytes) / entryBytes;
    if (declared > present) {
        NoteDamage(std::string("the ") + name + " table, " + Where(table) + ", says " + std::to_string(declared) +
                   " entries but holds " + std::to_string(present));
        return present;
    }
    return declared;
}

std::uint32_t QuickTimeParser::TrackHandler(const Atom &trak, int depth) {
    std::uint32_t type = 0;
    WalkChildren(trak, depth, [&](const Atom &mdia) {
        if (mdia.type != kMdia || type != 0) return;
        WalkChildren(mdia, depth + 1, [&](const Atom &hdlr) {
            if (hdlr.type != kHdlr || type != 0 || hdlr.available < 12) return;
            ByteReader64 handler = Payload(hdlr);
            handler.seek(8);
            type = handler.le32();
        });
    });
    return type;
}

void QuickTimeParser::FindTrackAtoms(const Atom &trak, int depth, TrackAtoms &atoms) {
    std::optional<Atom> mdia;
    WalkChildren(trak, depth, [&](const Atom &atom) {
        if (atom.type == kMdia && !mdia) mdia = atom;
        if (atom.type == kEdts && !atoms.elst) {
            WalkChildren(atom, depth + 1, [&](const Atom &edit) {
                if (edit.type == kElst && !atoms.elst) atoms.elst = edit;
            });
        }
    });
    if (!mdia) return;
    std::optional<Atom> minf;
    WalkChildren(*mdia, depth + 1, [&](const Atom &atom) {
        if (atom.type == kMdhd && !atoms.mdhd) atoms.mdhd = atom;
        if (atom.type == kMinf && !minf) minf = atom;
    });
    std::optional<Atom> stbl;
    if (minf) {
        WalkChildren(*minf, depth + 2, [&](const Atom &atom) {
            if (atom.type == kStbl && !stbl) stbl = atom;
        });
    }
    if (stbl) FindSampleTables(*stbl, depth + 3, atoms);
}

void QuickTimeParser::FindSampleTables(const Atom &stbl, int depth, TrackAtoms &atoms) {
    WalkChildren(stbl, depth, [&](const Atom &atom) {
        auto keep = [&](std::uint32_t type, std::optional<Atom> &slot) {
            if (atom.type == type && !slot) slot = atom;
        };
        keep(kStsd, atoms.stsd);
        keep(kStts, atoms.stts);
        keep(kStss, atoms.stss);
        keep(kStsc, atoms.stsc);
        keep(kStsz, atoms.stsz);
        keep(kStco, atoms.stco);
        keep(kCo64, atoms.co64);
    });
}

// The media's time scale and duration.  Version 1 has 64-bit times before
// and after the time scale.
void QuickTimeParser::ReadMediaHeader(const Atom &mdhd, std::uint32_t &timeScale, std::uint64_t &duration) {
    ByteReader64 fields = Payload(mdhd);
    const bool wide = fields.u8() == 1;
    const std::uint64_t scaleAt = wide ? 20 : 12;
    if (mdhd.available < scaleAt + (wide ? 12 : 8)) return;
    fields.seek(scaleAt);
    timeScale = fields.be32();
    duration = wide ? fields.be64() : fields.be32();
}

// Version 1 edits have 64-bit times.
std::uint64_t QuickTimeParser::EditBytes(const Atom &elst) { return Payload(elst).u8() == 1 ? 20 : 12; }

void QuickTimeParser::ReadVideoTrack(const Atom &trak, int depth) {
    TrackAtoms atoms;
    FindTrackAtoms(trak, depth, atoms);
    QuickTimeVideoTrack &video = movie_.video;
    video.trackNumber = trackCount_;
    if (!atoms.stsd) {
        trackError_ = "the video track has no sample description ('stsd')";
        return;
    }
    if (!ReadVideoDescription(*atoms.stsd)) return;
    if (atoms.mdhd) ReadMediaHeader(*atoms.mdhd, video.timeScale, video.mediaDuration);
    if (atoms.elst) {
        video.editCount = static_cast<std::uint32_t>(TableEntries(*atoms.elst, 8, EditBytes(*atoms.elst), "edit list"));
    }
    if (std::string missing = MissingTables(atoms); !missing.empty()) {
        trackError_ = "the video track has no " + missing;
        return;
    }
    video.chunkOffsets64 = !atoms.stco;
    TrackTables tables;
    const bool read = ReadTables(atoms, tables, true);
    video.durations = tables.durations;
    video.declaredSamples = tables.declaredSamples;
    if (read) PlaceVideoSamples(tables);
    haveVideo_ = true;
}

std::string QuickTimeParser::MissingTables(const TrackAtoms &atoms) {
    if (!atoms.stsz) return "sample sizes ('stsz')";
    if (!atoms.stsc) return "sample-to-chunk table ('stsc')";
    if (!atoms.stco && !atoms.co64) return "chunk offsets ('stco' or 'co64')";
    return "";
}

std::optional<ByteReader64> QuickTimeParser::FirstDescription(const Atom &stsd, std::uint32_t &count) {
    // The count is read even from a description too short to hold it, from
    // the bytes that follow.
    ByteReader64 fields = header_.ReaderAt(stsd.payload + 4);
    count = fields.be32();
    const std::uint64_t room = stsd.available >= 8 ? stsd.available - 8 : 0;
    const std::uint64_t entrySize = std::min<std::uint64_t>(fields.be32(), room);
    if (count == 0) return std::nullopt;
    return header_.Part(stsd.payload + 8, entrySize);
}

bool QuickTimeParser::ReadVideoDescription(const Atom &stsd) {
    QuickTimeSampleDescription &description = movie_.video.description;
    std::optional<ByteReader64> first = FirstDescription(stsd, movie_.video.descriptionCount);
    if (!first || first->size() < kVideoDescriptionSize) {
        trackError_ = "the video track's sample description ('stsd') is " + std::string(first ? "cut short" : "empty");
        return false;
    }
    ByteReader64 entry = *first;
    const std::uint64_t entrySize = entry.size();
    entry.seek(4);
    description.format = entry.le32();
    entry.seek(32);
    description.width = entry.be16();
    description.height = entry.be16();
    entry.seek(50);
    const std::uint8_t nameLength = std::min<std::uint8_t>(entry.u8(), 31);
    description.compressorName.assign(reinterpret_cast<const char *>(entry.bytes(nameLength)), nameLength);
    entry.seek(82);
    description.depth = entry.be16();
    description.colourTableId = static_cast<std::int16_t>(entry.be16());
    if (description.colourTableId == kQuickTimeColourTableInline) {
        ReadColourTable(entry, entrySize - kVideoDescriptionSize);
    }
    ReadPixelAspect(entry, entrySize);
    return true;
}

// The extension atoms after the description (and its colour table): 'pasp'
// gives the pixels' aspect as horizontal and vertical spacing.
void QuickTimeParser::ReadPixelAspect(ByteReader64 &entry, std::uint64_t entrySize) {
    std::uint64_t at = entry.position();
    while (!entry.exhausted() && at + 8 <= entrySize) {
        entry.seek(at);
        const std::uint32_t size = entry.be32();
        const std::uint32_t type = entry.le32();
        if (size < 8 || size > entrySize - at) return;
        if (type == kPasp && size >= 16) {
            movie_.video.description.pixelAspectH = entry.be32();
            movie_.video.description.pixelAspectV = entry.be32();
            return;
        }
        at += size;
    }
}

// An inline table: seed, flags, the last index, then entries of a 16-bit
// value and 16-bit red, green and blue, taken in order from 0.  `entry` is
// at the table, which has `tableRoom` bytes.
void QuickTimeParser::ReadColourTable(ByteReader64 &entry, std::uint64_t tableRoom) {
    QuickTimeSampleDescription &description = movie_.video.description;
    if (tableRoom < kColourTableHeaderSize) {
        NoteDamage("the video sample description's colour table is cut short");
        return;
    }
    entry.skip(6);  // seed and flags
    const std::uint64_t named = std::uint64_t{entry.be16()} + 1;
    const std::uint64_t present = (tableRoom - kColourTableHeaderSize) / kColourEntrySize;
    const std::uint64_t entries = std::min<std::uint64_t>({named, present, 256});
    if (present < std::min<std::uint64_t>(named, 256)) {
        NoteDamage("the video sample description's colour table holds " + std::to_string(present) + " of its " +
                   std::to_string(named) + " entries");
    }
    for (std::uint64_t i = 0; i < entries; ++i) {
        // Each component's high byte.
        entry.skip(2);
        const std::uint8_t red = static_cast<std::uint8_t>(entry.be16() >> 8);
        const std::uint8_t green = static_cast<std::uint8_t>(entry.be16() >> 8);
        const std::uint8_t blue = static_cast<std::uint8_t>(entry.be16() >> 8);
        description.colourTable[i] = PaletteEntry{blue, green, red, 0};
    }
    description.colourTableEntries = static_cast<std::uint32_t>(entries);
}

// A sound track is read as far as it can be; what it lacks is damage, and
// never ends the reading of the movie.
void QuickTimeParser::ReadSoundTrack(const Atom &trak, int depth) {
    TrackAtoms atoms;
    FindTrackAtoms(trak, depth, atoms);
    QuickTimeSoundTrack &sound = movie_.sound.emplace_back();
    sound.trackNumber = trackCount_;
    const std::string name = SoundTrackName(trackCount_);
    std::optional<ByteReader64> entry;
    if (atoms.stsd) entry = FirstDescription(*atoms.stsd, sound.descriptionCount);
    if (!entry || !ReadQuickTimeSoundDescription(*entry, sound.description)) {
        NoteDamage(name + (!atoms.stsd ? " has no sample description ('stsd')"
                           : entry     ? "'s sample description ('stsd') is cut short"
                                       : "'s sample description ('stsd') is empty"));
        return;
    }
    sound.described = true;
    if (atoms.mdhd) ReadMediaHeader(*atoms.mdhd, sound.timeScale, sound.mediaDuration);
    if (atoms.elst) ReadSoundEdits(*atoms.elst, sound);
    if (std::string missing = MissingTables(atoms); !missing.empty()) {
        NoteDamage(name + " has no " + missing);
        return;
    }
    sound.chunkOffsets64 = !atoms.stco;
    TrackTables tables;
    if (ReadTables(atoms, tables, false)) PlaceSoundPackets(tables, sound);
}

// The edits up to the first that plays media: those before it are empty
// (media time -1), and its media time is where the sound begins.
void QuickTimeParser::ReadSoundEdits(const Atom &elst, QuickTimeSoundTrack &sound) {
    const std::uint64_t editBytes = EditBytes(elst);
    const std::uint64_t count = TableEntries(elst, 8, editBytes, "edit list");
    sound.editCount = static_cast<std::uint32_t>(count);
    ByteReader64 table = Payload(elst);
    for (std::uint64_t i = 0; i < count; ++i) {
        table.seek(8 + i * editBytes + (editBytes == 20 ? 8 : 4));
        const std::int64_t mediaTime = editBytes == 20 ? static_cast<std::int64_t>(table.be64())
                                                       : std::int64_t{static_cast<std::int32_t>(table.be32())};
        if (mediaTime >= 0) {
            sound.editMediaTime = static_cast<std::uint64_t>(mediaTime);
            return;
        }
        ++sound.emptyEdits;
    }
}

bool QuickTimeParser::ReadTables(const TrackAtoms &atoms, TrackTables &tables, bool video) {
    if (atoms.stts) tables.durations = ReadDurations(*atoms.stts);
    if (video && atoms.stss) ReadSyncSamples(*atoms.stss);
    if (!ReadSampleSizes(*atoms.stsz, tables, video)) return false;
    // Chunks and how many samples each holds.
    const Atom &offsets = atoms.stco ? *atoms.stco : *atoms.co64;
    tables.wide = !atoms.stco;
    tables.chunkCount = TableEntries(offsets, 8, tables.wide ? 8 : 4, "chunk offset");
    tables.offsets = Payload(offsets);
    tables.offsets.seek(8);
    tables.runs = ReadChunkRuns(*atoms.stsc);
    return true;
}

std::vector<QuickTimeTimeRun> QuickTimeParser::ReadDurations(const Atom &stts) {
    const std::uint64_t runs = TableEntries(stts, 8, 8, "time-to-sample");
    ByteReader64 table = Payload(stts);
    table.seek(8);
    std::vector<QuickTimeTimeRun> durations;
    for (std::uint64_t i = 0; i < runs; ++i) {
        const std::uint32_t count = table.be32();
        durations.push_back({count, table.be32()});
    }
    return durations;
}

void QuickTimeParser::ReadSyncSamples(const Atom &stss) {
    movie_.video.hasSyncTable = true;
    const std::uint64_t count = TableEntries(stss, 8, 4, "sync sample");
    ByteReader64 table = Payload(stss);
    table.seek(8);
    for (std::uint64_t i = 0; i < count; ++i) movie_.video.syncSamples.push_back(table.be32());
}

// Sample sizes: one for all, or a table of them.  A video track's count is
// capped; a sound track's samples may be frames, which no table lists.
bool QuickTimeParser::ReadSampleSizes(const Atom &stsz, TrackTables &tables, bool video) {
    if (stsz.available < 12) {
        NoteDamage("the sample size table, " + Where(stsz) + ", is cut short");
        return false;
    }
    QuickTimeSampleSizes &sizes = tables.sizes;
    sizes.table = Payload(stsz);
    sizes.table.skip(4);  // version and flags
    sizes.common = sizes.table.be32();
    sizes.count = sizes.table.be32();
    tables.declaredSamples = static_cast<std::uint32_t>(sizes.count);
    if (sizes.common == 0) sizes.count = TableEntries(stsz, 12, 4, "sample size");
    if (video && sizes.count > kMaxQuickTimeSamples) {
        NoteDamage("the video track has " + std::to_string(sizes.count) + " samples, more than the " +
                   std::to_string(kMaxQuickTimeSamples) + " dovuplay takes");
        sizes.count = kMaxQuickTimeSamples;
    }
    return true;
}

// Runs name their first chunk, from 1 and rising; the runs up to the first
// out of order are kept.
std::vector<ChunkRun> QuickTimeParser::ReadChunkRuns(const Atom &stsc) {
    const std::uint64_t runCount = TableEntries(stsc, 8, 12, "sample-to-chunk");
    std::vector<ChunkRun> runs;
    ByteReader64 runTable = Payload(stsc);
    runTable.seek(8);
    for (std::uint64_t i = 0; i < runCount; ++i) {
        const std::uint32_t firstChunk = runTable.be32();
        const ChunkRun run{firstChunk, runTable.be32()};
        runTable.skip(4);  // the sample description's number
        if (run.firstChunk == 0 || (!runs.empty() && run.firstChunk <= runs.back().firstChunk) ||
            (runs.empty() && run.firstChunk != 1)) {
            NoteDamage("the sample-to-chunk table, " + Where(stsc) + ", is out of order at entry " +
                       std::to_string(i + 1));
            break;
        }
        runs.push_back(run);
    }
    return runs;
}

// A run past the last chunk is never reached.
template <class Visit>
void QuickTimeParser::ForEachChunk(TrackTables &tables, Visit &&visit) {
    std::size_t run = 0;
    for (std::uint64_t chunk = 1; chunk <= tables.chunkCount && !tables.runs.empty(); ++chunk) {
        while (run + 1 < tables.runs.size() && tables.runs[run + 1].firstChunk <= chunk) ++run;
        const std::uint64_t at = tables.wide ? tables.offsets.be64() : tables.offsets.be32();
        if (!visit(chunk, at, tables.runs[run].samplesPerChunk)) return;
    }
}

// Each chunk's samples follow one another from the chunk's offset.
void QuickTimeParser::PlaceVideoSamples(TrackTables &tables) {
    QuickTimeSampleSizes &sizes = tables.sizes;
    std::vector<QuickTimeSample> &samples = movie_.video.samples;
    std::uint64_t sample = 0;
    bool pastTheEnd = false;
    ForEachChunk(tables, [&](std::uint64_t, std::uint64_t at, std::uint32_t inChunk) {
        for (std::uint32_t k = 0; k < inChunk && sample < sizes.count; ++k, ++sample) {
            const std::uint32_t size = sizes.common != 0 ? sizes.common : sizes.table.be32();
            if (!file_.Has(at, size)) {
                NoteDamage("sample " + std::to_string(sample + 1) + " (" + std::to_string(size) + " bytes at byte " +
                           Offset(at) + ") lies past the end of the file");
                pastTheEnd = true;
                return false;
            }
            samples.push_back({at, size});
            at += size;
        }
        return sample < sizes.count;
    });
    if (!pastTheEnd && sample < sizes.count) {
        NoteDamage("the chunk tables place " + std::to_string(sample) + " of the track's " +
                   std::to_string(sizes.count) + " samples");
    }
}

void QuickTimeParser::PlaceSoundPackets(TrackTables &tables, QuickTimeSoundTrack &sound) {
    const std::string name = SoundTrackName(sound.trackNumber);
    QuickTimeSoundPlacer placer(file_, QuickTimeSoundPackingOf(sound.description), tables.sizes, tables.durations, name,
                                sound.packets);
    ForEachChunk(tables, [&](std::uint64_t chunk, std::uint64_t at, std::uint32_t inChunk) {
        return placer.Chunk(chunk, at, inChunk);
    });
    if (!placer.fault().empty()) {
        NoteDamage(placer.fault());
    } else if (placer.samplesPlaced() < placer.samples()) {
        NoteDamage(name + ": the chunk tables place " + std::to_string(placer.samplesPlaced()) + " of its " +
                   std::to_string(placer.samples()) + " samples");
    }
}

}  // namespace

QuickTimeReadResult ReadQuickTime(ByteSpan bytes) { return QuickTimeParser(bytes).Run(); }

QuickTimeReadResult ReadQuickTimeWithHeader(ByteSpan bytes, ByteSpan header, const std::string &place) {
    return QuickTimeParser(bytes).RunWithHeader(header, place);
}

const std::array<PaletteEntry, 256> &QuickTimeStandardPalette8() {
    static const std::array<PaletteEntry, 256> palette = [] {
        std::array<PaletteEntry, 256> table{};
        constexpr std::uint8_t kCube[] = {0xFF, 0xCC, 0x99, 0x66, 0x33, 0x00};
        constexpr std::uint8_t kRamp[] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
        std::size_t i = 0;
        for (std::uint8_t red : kCube) {
            for (std::uint8_t green : kCube) {
                for (std::uint8_t blue : kCube) {
                    if (red == 0 && green == 0 && blue == 0) continue;
                    table[i++] = PaletteEntry{blue, green, red, 0};
                }
            }
        }
        for (std::uint8_t level : kRamp) table[i++] = PaletteEntry{0, 0, level, 0};
        for (std::uint8_t level : kRamp) table[i++] = PaletteEntry{0, level, 0, 0};
        for (std::uint8_t level : kRamp) table[i++] = PaletteEntry{level, 0, 0, 0};
        for (std::uint8_t level : kRamp) table[i++] = PaletteEntry{level, level, level, 0};
        table[i] = PaletteEntry{0, 0, 0, 0};  // 255: black
        return table;
    }();
    return palette;
}

}  // namespace dovu::host
