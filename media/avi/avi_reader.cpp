// SPDX-License-Identifier: BSD-2-Clause
#include "media/avi/avi_reader.h"

#include <algorithm>

#include "media/avi/avi_indexes.h"
#include "platform/four_character_code.h"

namespace dovu::host {

bool AviStreamInfo::isVideo() const { return type == FourCharacterCode("vids").littleEndian(); }
bool AviStreamInfo::isAudio() const { return type == FourCharacterCode("auds").littleEndian(); }

bool AviVideoFormat::uncompressed() const {
    return compression == 0 ||
           FourCharacterCode::FromLittleEndian(compression).SameIgnoringCase(FourCharacterCode("DIB "));
}

double AviVideoFormat::framesPerSecond() const {
    if (rate != 0 && scale != 0) return static_cast<double>(rate) / scale;
    if (microsecondsPerFrame != 0) return 1e6 / microsecondsPerFrame;
    return 0;
}

namespace {

constexpr std::uint32_t kRiff = FourCharacterCode("RIFF").littleEndian();
constexpr std::uint32_t kList = FourCharacterCode("LIST").littleEndian();
constexpr std::uint32_t kAvi = FourCharacterCode("AVI ").littleEndian();
constexpr std::uint32_t kAvix = FourCharacterCode("AVIX").littleEndian();
constexpr std::uint32_t kHdrl = FourCharacterCode("hdrl").littleEndian();
constexpr std::uint32_t kStrl = FourCharacterCode("strl").littleEndian();
constexpr std::uint32_t kStrh = FourCharacterCode("strh").littleEndian();
constexpr std::uint32_t kStrf = FourCharacterCode("strf").littleEndian();
constexpr std::uint32_t kVprp = FourCharacterCode("vprp").littleEndian();
constexpr std::uint32_t kIndx = FourCharacterCode("indx").littleEndian();
constexpr std::uint32_t kAvih = FourCharacterCode("avih").littleEndian();
constexpr std::uint32_t kMovi = FourCharacterCode("movi").littleEndian();
constexpr std::uint32_t kIdx1 = FourCharacterCode("idx1").littleEndian();
constexpr std::uint32_t kVids = FourCharacterCode("vids").littleEndian();
constexpr std::uint32_t kAuds = FourCharacterCode("auds").littleEndian();

// Lists inside movi (normally only 'rec ') nest no deeper than this.
constexpr int kMaxListDepth = 8;
// Two ASCII digits name a stream in its chunk ids.
constexpr std::uint32_t kMaxStreams = 100;
constexpr std::uint32_t kBitmapHeaderSize = 40;
constexpr std::uint32_t kIndexEntrySize = 16;
// WAVEFORMAT up to nBlockAlign; wBitsPerSample follows.
constexpr std::uint32_t kWaveFormatSize = 14;

struct Chunk {
    std::uint64_t start = 0;  // of the 8-byte header
    std::uint32_t id = 0;
    std::uint64_t size = 0;       // declared payload size
    std::uint64_t payload = 0;    // start + 8
    std::uint64_t available = 0;  // payload bytes inside the enclosing range
    std::uint32_t listType = 0;   // RIFF and LIST only

    bool cut() const { return available < size; }
    std::uint64_t end() const { return payload + available; }
};

// What one walk of a movi list found.
struct MoviChunks {
    std::vector<AviChunk> video;
    std::vector<AviAudioChunk> audio;  // `before` counts entries of `video`
};

struct MoviRange {
    std::uint64_t listData;  // offset of the 'movi' word: idx1 offsets count from here
    std::uint64_t end;
    bool cut;  // the list runs past the end of its RIFF or of the file
};

std::string Offset(std::uint64_t at) { return std::to_string(at); }

// One idx1 entry: chunk id, flags, offset, size.
struct IndexEntry {
    std::uint32_t id;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t flags;
};

// idx1's flag for a chunk that decodes without the ones before it.
constexpr std::uint32_t kIndexKeyFrame = 0x10;

IndexEntry ReadIndexEntry(ByteReader64 entry) {
    const std::uint32_t id = entry.le32();
    const std::uint32_t flags = entry.le32();
    const std::uint32_t offset = entry.le32();
    const std::uint32_t size = entry.le32();
    return {id, offset, size, flags};
}

class AviParser {
public:
    AviParser(ByteSpan bytes, AviChunkSearch search) : bytes_(bytes), search_(search) {}
    AviReadResult Run();

private:
    Chunk HeaderAt(std::uint64_t at, std::uint64_t end) const;
    std::uint64_t NextChunk(const Chunk &chunk, std::uint64_t end) const;
    int HeaderScore(std::uint64_t at, std::uint64_t end) const;
    template <class Visit>
    void Walk(std::uint64_t start, std::uint64_t end, Visit &&visit);
    // The payload bytes that lie inside the enclosing range.
    ByteReader64 Payload(const Chunk &chunk) const { return bytes_.Part(chunk.payload, chunk.available); }

    void NoteDamage(const std::string &what);
    void ReadRiff(const Chunk &riff, bool first);
    void ReadMovis();
    void CountStreamChunks();
    void ReadHeaders(const Chunk &hdrl);
    void ReadStreamList(const Chunk &strl, std::uint32_t streamNumber);
    void ReadStreamFacts(const Chunk &strh, const std::optional<Chunk> &strf, AviStreamInfo &stream) const;
    bool ReadFormat(const AviStreamInfo &stream, const Chunk &strf);
    void NameStreamChunks(std::uint32_t streamNumber);
    void WalkMovi(std::uint64_t start, std::uint64_t end, int depth, MoviChunks &out);
    std::optional<AviChunkKind> KindOf(std::uint32_t id) const;
    std::optional<std::uint32_t> AudioStreamOf(std::uint32_t id) const;
    void PassOver(std::uint32_t id, std::uint64_t bytes);
    IndexEntry IndexEntryAt(std::uint64_t i) const;
    std::optional<std::uint64_t> IndexBase(const MoviRange &movi, const IndexEntry &entry) const;
    bool ReadMovisFromIndexes();
    bool ListOpenDmlChunks(std::vector<IndexedChunk> &listed) const;
    bool TakeListedChunks(std::vector<IndexedChunk> listed);
    bool PassOverBetween(std::uint64_t start, std::uint64_t end);
    void RescueFromIndex(const MoviRange &movi, MoviChunks &chunks);
    void ReadKeyFrames();
    bool HeaderMatches(std::uint64_t at, std::uint32_t id, std::uint32_t size) const;

    ByteSpan bytes_;
    AviChunkSearch search_;
    AviFile file_;
    std::uint32_t damageCount_ = 0;
    bool sawHeaders_ = false;
    bool haveVideo_ = false;
    bool headersDamaged_ = false;  // hdrl runs past its end, or holds damage
    std::string formatError_;
    std::vector<MoviRange> movis_;
    std::optional<Chunk> index_;
    std::uint32_t frameIds_[2] = {0, 0};
    std::uint32_t paletteId_ = 0;
    std::array<bool, kMaxStreams> audioStreams_{};
    std::array<std::optional<Chunk>, kMaxStreams> superIndexes_{};  // OpenDML's indx of each stream
};

void AviParser::NoteDamage(const std::string &what) {
    if (damageCount_++ == 0) file_.damage = what;
}

Chunk AviParser::HeaderAt(std::uint64_t at, std::uint64_t end) const {
    Chunk chunk;
    ByteReader64 header = bytes_.ReaderAt(at);
    chunk.start = at;
    chunk.id = header.le32();
    chunk.size = header.le32();
    chunk.payload = at + 8;
    const std::uint64_t room = end > chunk.payload ? end - chunk.payload : 0;
    if ((chunk.id == kRiff || chunk.id == kList) && room >= 4) chunk.listType = header.le32();
    // A writer that stopped before it could go back and fill in the size of
    // the RIFF or of movi leaves 0 there: the list then runs to the end.
    if (chunk.size == 0 && (chunk.id == kRiff || (chunk.id == kList && chunk.listType == kMovi))) chunk.size = room;
    chunk.available = std::min(chunk.size, room);
    return chunk;
}

// 2 for a header of printable id whose size fits before `end`, 1 for a
// printable id, 0 for anything else.
int AviParser::HeaderScore(std::uint64_t at, std::uint64_t end) const {
    if (at > end || end - at < 8) return 0;
    ByteReader64 header = bytes_.ReaderAt(at);
    if (!FourCharacterCode::FromLittleEndian(header.le32()).printable()) return 0;
    return header.le32() <= end - at - 8 ? 2 : 1;
}

std::uint64_t AviParser::NextChunk(const Chunk &chunk, std::uint64_t end) const {
    const std::uint64_t next = chunk.payload + chunk.size;
    if (next >= end) return end;
    if ((chunk.size & 1) != 0 && bytes_.ReaderAt(next).u8() != 0) {
        // An odd chunk is followed by a pad byte, but some writers leave it
        // out: take whichever position starts the more plausible header.
        return HeaderScore(next, end) > HeaderScore(next + 1, end) ? next : next + 1;
    }
    return next;
}

template <class Visit>
void AviParser::Walk(std::uint64_t start, std::uint64_t end, Visit &&visit) {
    std::uint64_t at = start;
    while (at < end) {
        // Some writers leave NUL bytes between chunks.
        if (bytes_.ReaderAt(at).u8() == 0) {
            ++at;
            continue;
        }
        if (end - at < 8) {
            NoteDamage("a chunk header at byte " + Offset(at) + " is cut short");
            return;
        }
        const Chunk chunk = HeaderAt(at, end);
        if (!FourCharacterCode::FromLittleEndian(chunk.id).printable()) {
            NoteDamage("garbage where a chunk should begin, at byte " + Offset(at));
            return;
        }
        visit(chunk);
        at = NextChunk(chunk, end);
    }
}

AviReadResult AviParser::Run() {
    if (bytes_.size() == 0) return {std::nullopt, "the file is empty"};
    if (bytes_.size() < 12 || bytes_.ReaderAt(0).le32() != kRiff) {
        return {std::nullopt, "not an AVI file (no RIFF header)"};
    }
    const Chunk first = HeaderAt(0, bytes_.size());
    if (first.listType != kAvi) {
        const std::string type = FourCharacterCode::FromLittleEndian(first.listType).Quoted();
        return {std::nullopt, "not an AVI file (a RIFF " + type + " file)"};
    }
    if (first.cut()) {
        NoteDamage("the file is cut short: it has " + std::to_string(bytes_.size()) + " bytes, its header says " +
                   std::to_string(first.size + 8));
    }
    ReadRiff(first, true);
    // Files of more than 1 GB go on in further RIFF 'AVIX' lists.
    Walk(NextChunk(first, bytes_.size()), bytes_.size(), [&](const Chunk &chunk) {
        if (chunk.id == kRiff && chunk.listType == kAvix) ReadRiff(chunk, false);
    });

    const bool sound = std::any_of(file_.streams.begin(), file_.streams.end(),
                                   [](const AviStreamInfo &stream) { return stream.isAudio(); });
    if (!sawHeaders_ || !formatError_.empty() || (!haveVideo_ && !sound)) {
        // A file cut short (or damaged) in its headers lacks what they would
        // have said: the damage is the reason.
        if (headersDamaged_ || (!sawHeaders_ && damageCount_ > 0)) {
            return {std::nullopt, "damaged (" + file_.damage + ") before its streams are described"};
        }
        if (!sawHeaders_) return {std::nullopt, "not a playable AVI file (no stream headers)"};
        if (!formatError_.empty()) return {std::nullopt, formatError_};
        return {std::nullopt, "the file has no video stream"};
    }
    file_.hasVideo = haveVideo_;

    ReadMovis();
    CountStreamChunks();
    file_.frameCount =
        static_cast<std::uint32_t>(std::count_if(file_.chunks.begin(), file_.chunks.end(),
                                                 [](const AviChunk &c) { return c.kind == AviChunkKind::Frame; }));
    ReadKeyFrames();
    return {std::move(file_), ""};
}

// Every movi list in order, its audio chunks placed among the video's.
void AviParser::ReadMovis() {
    if (index_) bytes_.WillRead(index_->payload, index_->available);
    if (search_ != AviChunkSearch::WalkMovi && ReadMovisFromIndexes()) return;
    for (std::size_t i = 0; i < movis_.size(); ++i) {
        const std::uint32_t damageBefore = damageCount_;
        MoviChunks chunks;
        bytes_.WillWalk(movis_[i].listData, movis_[i].end - movis_[i].listData);
        WalkMovi(movis_[i].listData + 4, movis_[i].end, 0, chunks);
        // The index of the first RIFF can still find frames behind damage.
        if (i == 0 && damageCount_ != damageBefore && index_) RescueFromIndex(movis_[i], chunks);
        for (AviAudioChunk &audio : chunks.audio) {
            audio.before += file_.chunks.size();
            file_.audioChunks.push_back(audio);
        }
        file_.chunks.insert(file_.chunks.end(), chunks.video.begin(), chunks.video.end());
    }
}

// Each stream's whole data chunks, for --info.
void AviParser::CountStreamChunks() {
    for (const AviAudioChunk &audio : file_.audioChunks) {
        for (AviStreamInfo &stream : file_.streams) {
            if (stream.number != audio.stream) continue;
            stream.chunkBytes += audio.size;
            ++stream.chunkCount;
        }
    }
    for (AviStreamInfo &stream : file_.streams) {
        if (stream.number == file_.video.streamNumber && haveVideo_) {
            stream.chunkCount = 0;
            for (const AviChunk &chunk : file_.chunks) {
                if (chunk.kind != AviChunkKind::Frame) continue;
                stream.chunkBytes += chunk.size;
                ++stream.chunkCount;
            }
        }
    }
}

void AviParser::ReadRiff(const Chunk &riff, bool first) {
    Walk(riff.payload + 4, riff.end(), [&](const Chunk &chunk) {
        if (chunk.id == kList && chunk.listType == kMovi) {
            if (chunk.cut()) NoteDamage("the movi list at byte " + Offset(chunk.start) + " runs past its end");
            movis_.push_back({chunk.payload, chunk.end(), chunk.cut()});
        } else if (first && chunk.id == kList && chunk.listType == kHdrl && !sawHeaders_) {
            ReadHeaders(chunk);
        } else if (first && chunk.id == kIdx1 && !index_) {
            index_ = chunk;
        }
    });
}

void AviParser::ReadHeaders(const Chunk &hdrl) {
    sawHeaders_ = true;
    bytes_.WillRead(hdrl.payload, hdrl.available);
    const std::uint32_t damageBefore = damageCount_;
    std::uint32_t streamNumber = 0;
    Walk(hdrl.payload + 4, hdrl.end(), [&](const Chunk &chunk) {
        if (chunk.id == kAvih) {
            file_.video.microsecondsPerFrame = Payload(chunk).le32();
        } else if (chunk.id == kList && chunk.listType == kStrl) {
            ReadStreamList(chunk, streamNumber);
            ++streamNumber;
        }
    });
    headersDamaged_ = hdrl.cut() || damageCount_ != damageBefore;
}

void AviParser::ReadStreamList(const Chunk &strl, std::uint32_t streamNumber) {
    std::optional<Chunk> strh;
    std::optional<Chunk> strf;
    bool videoProperties = false;
    Walk(strl.payload + 4, strl.end(), [&](const Chunk &chunk) {
        if (chunk.id == kStrh && !strh) strh = chunk;
        if (chunk.id == kStrf && !strf) strf = chunk;
        if (chunk.id == kVprp) videoProperties = true;
        if (chunk.id == kIndx && streamNumber < kMaxStreams && !superIndexes_[streamNumber]) {
            superIndexes_[streamNumber] = chunk;
        }
    });
    AviStreamInfo &stream = file_.streams.emplace_back();
    stream.number = streamNumber;
    if (!strh) return;
    ReadStreamFacts(*strh, strf, stream);
    if (stream.type == kAuds && streamNumber < kMaxStreams) audioStreams_[streamNumber] = true;
    if (stream.type != kVids || haveVideo_ || !formatError_.empty()) return;
    if (!strf) {
        formatError_ = "the video stream has no format (strf)";
        return;
    }
    if (streamNumber >= kMaxStreams) {
        formatError_ = "the video stream is stream " + std::to_string(streamNumber) + ", past the 100 an AVI can name";
        return;
    }
    haveVideo_ = ReadFormat(stream, *strf);
    file_.video.videoProperties = videoProperties;
}

void AviParser::ReadStreamFacts(const Chunk &strh, const std::optional<Chunk> &strf, AviStreamInfo &stream) const {
    // A field that lies past the chunk's end reads as 0.
    ByteReader64 header = Payload(strh);
    stream.type = header.le32();
    stream.handler = header.le32();
    stream.flags = header.le32();
    stream.priority = header.le16();
    stream.language = header.le16();
    stream.initialFrames = header.le32();
    stream.scale = header.le32();
    stream.rate = header.le32();
    stream.start = header.le32();
    stream.length = header.le32();
    stream.suggestedBufferSize = header.le32();
    stream.quality = header.le32();
    stream.sampleSize = header.le32();
    if (!strf) return;
    stream.formatOffset = strf->payload;
    stream.formatSize = static_cast<std::uint32_t>(strf->available);
    ByteReader64 format = Payload(*strf);
    if (stream.type == kVids && strf->available >= kBitmapHeaderSize) {
        format.skip(4);  // the header's size
        stream.width = static_cast<std::int32_t>(format.le32());
        stream.height = static_cast<std::int32_t>(format.le32());
        format.skip(2);  // planes
        stream.bitCount = format.le16();
        stream.compression = format.le32();
    } else if (stream.type == kAuds && strf->available >= kWaveFormatSize) {
        stream.hasAudioFormat = true;
        stream.formatTag = format.le16();
        stream.channels = format.le16();
        stream.samplesPerSecond = format.le32();
        stream.bytesPerSecond = format.le32();
        stream.blockAlign = format.le16();
        stream.bitsPerSample = format.le16();
    }
}

bool AviParser::ReadFormat(const AviStreamInfo &stream, const Chunk &strf) {
    if (strf.available < kBitmapHeaderSize) {
        formatError_ = "the video stream's format (strf) is cut short";
        return false;
    }
    if (strf.cut()) NoteDamage("the video stream's format (strf) runs past its list");
    // The stream's facts have been read from strh and the bitmap header
    // already; what only the video stream needs is read here.
    AviVideoFormat &video = file_.video;
    video.streamNumber = stream.number;
    video.handler = stream.handler;
    video.scale = stream.scale;
    video.rate = stream.rate;
    video.declaredFrames = stream.length;
    video.width = stream.width;
    video.height = stream.height;
    video.bitCount = stream.bitCount;
    video.compression = stream.compression;

    ByteReader64 format = Payload(strf);
    const std::uint32_t headerSize = format.le32();
    format.seek(20);
    video.sizeImage = format.le32();
    format.skip(8);  // pixels per metre, across and down
    const std::uint32_t colorsUsed = format.le32();

    // The palette follows the header, whose own size comes first; a size
    // below the 40 bytes of a BITMAPINFOHEADER is taken as 40.
    const std::uint64_t paletteStart = std::clamp<std::uint64_t>(headerSize, kBitmapHeaderSize, strf.available);
    std::uint64_t entries = colorsUsed;
    if (entries == 0 && video.bitCount >= 1 && video.bitCount <= 8) entries = 1u << video.bitCount;
    entries = std::min<std::uint64_t>({entries, 256, (strf.available - paletteStart) / 4});
    format.seek(paletteStart);
    for (std::uint64_t i = 0; i < entries; ++i) {
        // Blue, green, red and a reserved byte.
        const std::uint8_t blue = format.u8();
        const std::uint8_t green = format.u8();
        const std::uint8_t red = format.u8();
        format.skip(1);
        video.palette[i] = PaletteEntry{blue, green, red, 0};
    }
    video.paletteEntries = static_cast<std::uint32_t>(entries);
    if (strf.available >= kBitmapHeaderSize + 12) {
        format.seek(kBitmapHeaderSize);
        for (std::uint32_t &mask : video.colourMasks) mask = format.le32();
    }
    NameStreamChunks(stream.number);
    return true;
}

// The played stream's chunk ids: 'NNdb' and 'NNdc' frames, 'NNpc' palette
// changes, NN its number in two digits.
void AviParser::NameStreamChunks(std::uint32_t streamNumber) {
    const std::uint8_t tens = static_cast<std::uint8_t>('0' + streamNumber / 10);
    const std::uint8_t ones = static_cast<std::uint8_t>('0' + streamNumber % 10);
    const std::uint32_t prefix = tens | (std::uint32_t{ones} << 8);
    frameIds_[0] = prefix | (std::uint32_t{'d'} << 16) | (std::uint32_t{'b'} << 24);
    frameIds_[1] = prefix | (std::uint32_t{'d'} << 16) | (std::uint32_t{'c'} << 24);
    paletteId_ = prefix | (std::uint32_t{'p'} << 16) | (std::uint32_t{'c'} << 24);
}

std::optional<AviChunkKind> AviParser::KindOf(std::uint32_t id) const {
    if (id == frameIds_[0] || id == frameIds_[1]) return AviChunkKind::Frame;
    if (id == paletteId_) return AviChunkKind::PaletteChange;
    return std::nullopt;
}

std::optional<std::uint32_t> AviParser::AudioStreamOf(std::uint32_t id) const {
    const FourCharacterCode code = FourCharacterCode::FromLittleEndian(id);
    const std::uint8_t tens = code[0];
    const std::uint8_t ones = code[1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return std::nullopt;
    const std::uint32_t number = (tens - '0') * 10u + (ones - '0');
    // Audio data chunks are 'NNwb'; other ids of the stream are not sound.
    if (!audioStreams_[number] || code[2] != 'w' || code[3] != 'b') return std::nullopt;
    return number;
}

void AviParser::PassOver(std::uint32_t id, std::uint64_t bytes) {
    for (AviPassedOver &seen : file_.passedOver) {
        if (seen.id != id) continue;
        ++seen.count;
        seen.bytes += bytes;
        return;
    }
    file_.passedOver.push_back({id, 1, bytes});
}

void AviParser::WalkMovi(std::uint64_t start, std::uint64_t end, int depth, MoviChunks &out) {
    Walk(start, end, [&](const Chunk &chunk) {
        if (chunk.id == kList) {
            // 'rec ' groups the chunks of one moment; other lists are walked alike.
            if (depth < kMaxListDepth && chunk.available >= 4) {
                WalkMovi(chunk.payload + 4, chunk.end(), depth + 1, out);
            } else if (depth >= kMaxListDepth) {
                NoteDamage("lists nested too deep at byte " + Offset(chunk.start));
            }
            return;
        }
        // Index chunks ('ix00', '00ix'), JUNK and other streams' chunks are passed over.
        const std::optional<AviChunkKind> kind = KindOf(chunk.id);
        const std::optional<std::uint32_t> audio = kind ? std::nullopt : AudioStreamOf(chunk.id);
        if (!kind && !audio) {
            PassOver(chunk.id, chunk.available);
            return;
        }
        if (chunk.cut()) {
            const char *what = audio ? "an audio chunk" : *kind == AviChunkKind::Frame ? "a frame" : "a palette change";
            NoteDamage(what + std::string(" at byte ") + Offset(chunk.start) + " is cut short");
            return;
        }
        if (audio) {
            out.audio.push_back({*audio, chunk.payload, static_cast<std::uint32_t>(chunk.size), out.video.size()});
            return;
        }
        out.video.push_back({*kind, chunk.payload, static_cast<std::uint32_t>(chunk.size)});
    });
}

bool AviParser::HeaderMatches(std::uint64_t at, std::uint32_t id, std::uint32_t size) const {
    return ChunkHeaderMatches(bytes_, at, id, size);
}

IndexEntry AviParser::IndexEntryAt(std::uint64_t i) const {
    return ReadIndexEntry(bytes_.ReaderAt(index_->payload + i * kIndexEntrySize));
}

// Offsets count from the 'movi' word, but some writers count from the
// start of the file: an entry that leads to its own chunk tells which.
std::optional<std::uint64_t> AviParser::IndexBase(const MoviRange &movi, const IndexEntry &entry) const {
    for (std::uint64_t candidate : {movi.listData, std::uint64_t{0}}) {
        if (HeaderMatches(candidate + entry.offset, entry.id, entry.size)) return candidate;
    }
    return std::nullopt;
}

// The chunks of every movi list from an index, when one describes them
// whole: idx1, for a file of one movi (idx1 lists the first RIFF's alone),
// else the OpenDML indexes of every stream read.
bool AviParser::ReadMovisFromIndexes() {
    if (movis_.empty() || std::any_of(movis_.begin(), movis_.end(), [](const MoviRange &m) { return m.cut; })) {
        return false;
    }
    if (movis_.size() == 1 && index_ && !index_->cut()) {
        std::optional<std::vector<IndexedChunk>> listed =
            ChunksInIdx1(bytes_, index_->payload, index_->available / kIndexEntrySize, movis_[0].listData,
                         [this](std::uint32_t id) { return KindOf(id) || AudioStreamOf(id); });
        if (listed && TakeListedChunks(std::move(*listed))) return true;
    }
    std::vector<IndexedChunk> listed;
    return ListOpenDmlChunks(listed) && TakeListedChunks(std::move(listed));
}

// The chunks the OpenDML indexes of the streams read list, when every one
// of them has its super index, and those list only the stream's chunks.
bool AviParser::ListOpenDmlChunks(std::vector<IndexedChunk> &listed) const {
    const std::size_t streams = std::min<std::size_t>(file_.streams.size(), kMaxStreams);
    for (std::uint32_t number = 0; number < streams; ++number) {
        const bool read = (haveVideo_ && number == file_.video.streamNumber) || audioStreams_[number];
        if (!read) continue;
        const std::optional<Chunk> &indx = superIndexes_[number];
        if (!indx || !AppendChunksInSuperIndex(bytes_, indx->payload, indx->available, listed)) return false;
    }
    return !listed.empty() && std::all_of(listed.begin(), listed.end(), [this](const IndexedChunk &chunk) {
        return KindOf(chunk.id) || AudioStreamOf(chunk.id);
    });
}

// The chunks an index lists, taken for the model when they describe the
// movi lists whole: every one inside a movi, none overlapping the next,
// and what lies between them (JUNK, index chunks, NUL bytes) no chunk of a
// stream read.  Checked, each leads to its own chunk header, and the model
// is the one the walk of movi gives; trusted, only the first and last of
// the streams read are checked, and no frame's header is read.  False, and
// nothing kept, otherwise.
bool AviParser::TakeListedChunks(std::vector<IndexedChunk> listed) {
    const bool checked = search_ == AviChunkSearch::IndexChecked;
    // The walk steps into lists and stops at garbage: such entries are the walk's to read.
    for (const IndexedChunk &chunk : listed) {
        if (chunk.id == kList || chunk.id == kRiff || !FourCharacterCode::FromLittleEndian(chunk.id).printable()) {
            return false;
        }
    }
    // Writers list the chunks in file order (OpenDML's a stream at a time);
    // what is not is put in it.
    const auto byPlace = [](const IndexedChunk &a, const IndexedChunk &b) { return a.at < b.at; };
    if (!std::is_sorted(listed.begin(), listed.end(), byPlace)) {
        std::stable_sort(listed.begin(), listed.end(), byPlace);
    }
    const auto read = [this](const IndexedChunk &chunk) { return KindOf(chunk.id) || AudioStreamOf(chunk.id); };
    const auto first = std::find_if(listed.begin(), listed.end(), read);
    const auto last = std::find_if(listed.rbegin(), listed.rend(), read);
    if (first == listed.end() || !HeaderMatches(first->at, first->id, first->size) ||
        !HeaderMatches(last->at, last->id, last->size)) {
        return false;
    }

    const std::vector<AviPassedOver> passedBefore = file_.passedOver;
    const auto unusable = [&] {
        file_.passedOver = passedBefore;
        return false;
    };
    MoviChunks found;
    std::size_t next = 0;
    for (const MoviRange &movi : movis_) {
        if (checked) bytes_.WillWalk(movi.listData, movi.end - movi.listData);
        std::uint64_t from = movi.listData + 4;  // where the walk would go on
        bool oddBefore = false;                  // the chunk before `from` is of an odd size
        for (; next < listed.size() && listed[next].at < movi.end; ++next) {
            const IndexedChunk &chunk = listed[next];
            const bool inside = chunk.at >= from && movi.end - chunk.at >= 8 && movi.end - chunk.at - 8 >= chunk.size;
            if (!inside) return unusable();
            // Trusted, the byte after an odd chunk is taken for its pad byte unread.
            const bool padByte = !checked && oddBefore && chunk.at == from + 1;
            if (!padByte && !PassOverBetween(from, chunk.at)) return unusable();
            if (checked && !HeaderMatches(chunk.at, chunk.id, chunk.size)) return unusable();
            from = checked ? NextChunk(HeaderAt(chunk.at, movi.end), movi.end) : chunk.at + 8 + chunk.size;
            oddBefore = (chunk.size & 1) != 0;
            const std::optional<AviChunkKind> kind = KindOf(chunk.id);
            const std::optional<std::uint32_t> audio = kind ? std::nullopt : AudioStreamOf(chunk.id);
            if (kind) {
                found.video.push_back({*kind, chunk.at + 8, chunk.size});
            } else if (audio) {
                found.audio.push_back({*audio, chunk.at + 8, chunk.size, found.video.size()});
            } else {
                PassOver(chunk.id, chunk.size);
            }
        }
        if (!PassOverBetween(from, movi.end)) return unusable();
    }
    if (next != listed.size()) return unusable();
    file_.chunks = std::move(found.video);
    file_.audioChunks = std::move(found.audio);
    file_.chunksFromIndex = true;
    return true;
}

// The chunks from `start` to `end`, which the index does not list, walked as
// the walk of movi would and passed over; false when one of them is a
// stream's that is read, a list, garbage or cut short by `end`, which the
// walk would have taken otherwise.
bool AviParser::PassOverBetween(std::uint64_t start, std::uint64_t end) {
    std::uint64_t at = start;
    while (at < end) {
        if (bytes_.ReaderAt(at).u8() == 0) {
            ++at;
            continue;
        }
        if (end - at < 8) return false;
        const Chunk chunk = HeaderAt(at, end);
        if (chunk.id == kList || chunk.id == kRiff || chunk.cut() ||
            !FourCharacterCode::FromLittleEndian(chunk.id).printable() || KindOf(chunk.id) || AudioStreamOf(chunk.id)) {
            return false;
        }
        PassOver(chunk.id, chunk.size);
        at = NextChunk(chunk, end);
    }
    return at == end;
}

void AviParser::RescueFromIndex(const MoviRange &movi, MoviChunks &chunks) {
    const std::uint64_t count = index_->available / kIndexEntrySize;
    // The first frame entry that leads to its own chunk tells the base.
    std::optional<std::uint64_t> base;
    for (std::uint64_t i = 0; i < count && !base; ++i) {
        const IndexEntry entry = IndexEntryAt(i);
        if (KindOf(entry.id)) base = IndexBase(movi, entry);
    }
    if (!base) return;

    MoviChunks indexed;
    std::size_t indexedFrames = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto [id, offset, size, flags] = IndexEntryAt(i);
        const std::optional<AviChunkKind> kind = KindOf(id);
        const std::optional<std::uint32_t> audio = kind ? std::nullopt : AudioStreamOf(id);
        if (!kind && !audio) continue;
        const std::uint64_t at = *base + offset;
        if (!HeaderMatches(at, id, size)) continue;
        if (audio) {
            indexed.audio.push_back({*audio, at + 8, size, indexed.video.size()});
            continue;
        }
        indexed.video.push_back({*kind, at + 8, size});
        if (*kind == AviChunkKind::Frame) ++indexedFrames;
    }
    const std::size_t walkedFrames =
        static_cast<std::size_t>(std::count_if(chunks.video.begin(), chunks.video.end(),
                                               [](const AviChunk &c) { return c.kind == AviChunkKind::Frame; }));
    if (indexedFrames > walkedFrames) chunks = std::move(indexed);
}

// The key frames as an index flags them, its frame entries taken in order,
// when it has one entry for every frame found: idx1's, else the video
// stream's OpenDML indexes (an idx1 of the first RIFF alone does not cover
// the frames of an OpenDML file's further ones).  Without them a seek
// starts from the first frame.
void AviParser::ReadKeyFrames() {
    if (file_.frameCount == 0) return;
    std::vector<std::uint32_t> keys;
    std::uint32_t frames = 0;
    const auto take = [&](std::uint32_t id, bool key) {
        if (KindOf(id) != AviChunkKind::Frame) return;
        ++frames;
        if (key) keys.push_back(frames);
    };
    if (index_) {
        for (std::uint64_t i = 0; i < index_->available / kIndexEntrySize; ++i) {
            const IndexEntry entry = IndexEntryAt(i);
            take(entry.id, (entry.flags & kIndexKeyFrame) != 0);
        }
        if (frames == file_.frameCount) {
            file_.keyFrames = std::move(keys);
            return;
        }
    }
    const std::optional<Chunk> &indx =
        haveVideo_ && file_.video.streamNumber < kMaxStreams ? superIndexes_[file_.video.streamNumber] : std::nullopt;
    std::vector<IndexedChunk> listed;
    if (!indx || !AppendChunksInSuperIndex(bytes_, indx->payload, indx->available, listed)) return;
    keys.clear();
    frames = 0;
    for (const IndexedChunk &chunk : listed) take(chunk.id, chunk.keyFrame);
    if (frames == file_.frameCount) file_.keyFrames = std::move(keys);
}

}  // namespace

AviReadResult ReadAvi(ByteSpan bytes, AviChunkSearch search) { return AviParser(bytes, search).Run(); }

}  // namespace dovu::host
