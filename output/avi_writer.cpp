// SPDX-License-Identifier: BSD-2-Clause
#include "output/avi_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/byte_writer.h"

namespace dovu::host {

namespace {

// A rate for a 32-bit header field, rounded and held to the field's range:
// a stream's scale and rate may make it far larger (a frame every few
// hours is a legal, if odd, header).
std::uint32_t HeaderValue(double value) {
    // Written as a negated test so that NaN, which compares false with everything, also gives 0
    // and never reaches the cast.
    if (!(value > 0)) return 0;
    // Held before the cast, because converting a double outside the target's range is undefined.
    // Just below the limit, adding 0.5 and truncating still gives at most 4294967295.
    if (value >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value + 0.5);
}

// Payload sizes: the 8 bytes of a chunk's id and size field are not in them and are added wherever
// a place or a total is worked out.
constexpr std::uint32_t kMainHeaderSize = 56;    // avih
constexpr std::uint32_t kStreamHeaderSize = 56;  // strh
constexpr std::uint32_t kBitmapHeaderSize = 40;  // strf of the video
constexpr std::uint32_t kOdmlHeaderSize = 248;   // dmlh
constexpr std::uint32_t kSuperIndexHeader = 24;  // indx before its entries
constexpr std::uint32_t kSuperIndexEntry = 16;
constexpr std::uint32_t kChunkIndexHeader = 24;  // ix## before its entries
constexpr std::uint32_t kChunkIndexEntry = 8;
constexpr std::uint32_t kOldIndexEntry = 16;  // idx1

constexpr std::uint32_t kHasIndex = 0x10;  // avih flags
constexpr std::uint32_t kIsInterleaved = 0x100;
constexpr std::uint32_t kTrustChunkType = 0x800;
constexpr std::uint32_t kKeyFrame = 0x10;  // idx1 flags

// RIFF chunks start on even offsets: an odd payload is followed by one byte that its size field
// leaves out. A payload of 5 bytes pads to 6 and takes 14 on disk with its 8-byte header.
std::uint64_t Padded(std::uint64_t size) { return size + (size & 1); }
std::uint64_t ChunkOnDisk(std::uint64_t size) { return 8 + Padded(size); }

}  // namespace

AviWriter::AviWriter(std::FILE *out, AviLayout layout, std::uint64_t riffLimit)
    : out_(out),
      layout_(std::move(layout)),
      riffLimit_(riffLimit),
      frameBytes_(((layout_.width * 3 + 3) & ~3u) * layout_.height) {
    for (const AviLayout::Item &item : layout_.items) {
        // Dropped frames count too, since each still takes up one frame's time.
        if (item.stream == 0) ++videoFrames_;
    }
    // Planned here, so that Check, fileSize and riffCount can answer before Start has written a
    // byte.
    Plan();
}

// The one source of a chunk's size: the plan, the header totals and the test in WriteChunk all ask
// here, so they cannot differ for a dropped frame.
std::uint32_t AviWriter::ItemSize(const AviLayout::Item &item) const {
    if (item.stream != 0) return item.size;
    return item.dropped ? 0 : frameBytes_;
}

// Size of the whole hdrl list, its own 8-byte header included. It must match what WriteHeaders
// puts out byte for byte, or Start fails. Zero entries stand for a plain file, with neither super
// indexes nor odml. A plain file with video alone takes 76 + 124 = 200 bytes; an audio track with
// an 18-byte format adds 12 + 64 + 26 = 102.
std::uint64_t AviWriter::HeaderListSize(std::size_t superIndexEntries) const {
    const std::uint64_t superIndex =
        superIndexEntries == 0 ? 0 : 8 + kSuperIndexHeader + std::uint64_t{kSuperIndexEntry} * superIndexEntries;
    std::uint64_t size = 12 + 8 + kMainHeaderSize;
    size += 12 + (8 + kStreamHeaderSize) + (8 + kBitmapHeaderSize) + superIndex;
    for (const AviAudioTrack &track : layout_.audio) {
        size += 12 + (8 + kStreamHeaderSize) + ChunkOnDisk(track.format.size()) + superIndex;
    }
    if (superIndexEntries != 0) size += 12 + 8 + kOdmlHeaderSize;
    return size;
}

// Lays every chunk out in RIFFs; false when a plain file passes the limit.
bool AviWriter::PlanWith(bool openDml, std::size_t superIndexEntries) {
    // Plan may run this several times, so each pass starts from an empty list.
    riffs_.clear();
    const std::uint32_t streams = StreamCount();
    auto begin = [&](std::uint64_t start, std::size_t firstItem) {
        Riff riff;
        riff.start = start;
        riff.firstItem = firstItem;
        riff.runs.assign(streams, StreamRun{});
        // RIFF header and type, [hdrl], LIST header of movi; then the 'movi' word.
        const std::uint64_t before = riffs_.empty() ? 12 + HeaderListSize(openDml ? superIndexEntries : 0) : 12;
        riff.moviWord = start + before + 8;
        // The data starts after the four bytes of the 'movi' word. In a later RIFF the word is at
        // start + 20 and the first chunk at start + 24.
        riff.dataEnd = riff.moviWord + 4;
        riffs_.push_back(riff);
    };
    // The bytes of the indexes that end a RIFF.
    auto indexBytes = [&](const Riff &riff) {
        std::uint64_t bytes = 0;
        std::uint64_t chunks = 0;
        for (const StreamRun &run : riff.runs) {
            if (openDml && run.chunks != 0)
                bytes += 8 + kChunkIndexHeader + std::uint64_t{kChunkIndexEntry} * run.chunks;
            chunks += run.chunks;
        }
        // The first RIFF is known by its address, so callers must pass the element of riffs_
        // itself, not a copy. Its idx1 costs 8 bytes even when there are no chunks.
        if (&riff == &riffs_.front()) bytes += 8 + kOldIndexEntry * chunks;
        return bytes;
    };
    begin(0, 0);
    for (std::size_t i = 0; i < layout_.items.size(); ++i) {
        const AviLayout::Item &item = layout_.items[i];
        const std::uint64_t disk = ChunkOnDisk(ItemSize(item));
        Riff *riff = &riffs_.back();
        // The first chunk of a RIFF is taken without a test. One larger than the limit therefore
        // still finds a place, and no empty RIFF is opened ahead of it.
        if (openDml && riff->endItem > riff->firstItem) {
            // This chunk, its entries and a new index header at most.
            const std::uint64_t grown = riff->dataEnd + disk - riff->start + indexBytes(*riff) + 8 + kChunkIndexHeader +
                                        kChunkIndexEntry + kOldIndexEntry;
            // The estimate can only be too high: it charges an index header even when the stream
            // has one already, and an idx1 entry even in later RIFFs. A RIFF may thus end a few
            // bytes early, but one of several chunks does not pass the limit.
            if (grown > riffLimit_) {
                // The size has to be settled first, as the next RIFF starts where this one ends.
                riff->size = riff->dataEnd - riff->start + indexBytes(*riff);
                begin(riff->start + riff->size, i);
                // Adding a RIFF may move the vector's storage, which leaves the old pointer
                // dangling.
                riff = &riffs_.back();
            }
        }
        riff->dataEnd += disk;
        riff->endItem = i + 1;
        ++riff->runs[item.stream].chunks;
        riff->runs[item.stream].bytes += ItemSize(item);
    }
    // There is always a last RIFF, even with no items, because one is opened before the loop.
    Riff &last = riffs_.back();
    last.size = last.dataEnd - last.start + indexBytes(last);
    fileSize_ = last.start + last.size;
    return openDml || fileSize_ <= riffLimit_;
}

// Tries the plain layout first and turns to OpenDML only when the file would pass the limit. The
// riffs_ of the last pass are the plan that the writing follows.
void AviWriter::Plan() {
    if (PlanWith(false, 0)) {
        openDml_ = false;
        superIndexEntries_ = 0;
        return;
    }
    // The super indexes have an entry for each RIFF; their size moves the
    // chunks, and so may change how many RIFFs there are.
    std::size_t entries = 1;
    // This ends because `entries` grows on every further turn, while the RIFFs can never outnumber
    // the chunks. If one entry leads to 3 RIFFs, the next pass reserves 3 and stops if they still
    // suffice. Entries left over are filled with zeros in WriteSuperIndex.
    for (;;) {
        PlanWith(true, entries);
        if (riffs_.size() <= entries) break;
        entries = riffs_.size();
    }
    openDml_ = true;
    superIndexEntries_ = entries;
}

std::string AviWriter::Check() const {
    if (layout_.width == 0 || layout_.height == 0) return "the picture is empty";
    if (layout_.rate == 0 || layout_.scale == 0) return "the frame rate is zero";
    for (const AviLayout::Item &item : layout_.items) {
        if (item.stream >= StreamCount()) return "a chunk names a stream that is not there";
        // The chunk indexes keep the key-frame flag in the top bit of a size.
        if (ItemSize(item) >= 0x80000000u) return "a chunk of 2 GiB or more cannot be indexed";
    }
    for (const Riff &riff : riffs_) {
        // A RIFF's size field leaves out its own id and size, hence the 8.
        if (riff.size - 8 > 0xFFFFFFFFu) return "a RIFF of the file would pass 4 GiB";
    }
    // A chunk id has two decimal digits for its stream, so the numbers end at 99.
    if (StreamCount() > 100) return "more than 100 streams";
    return "";
}

// Length in the stream's own units, used for a whole stream in its header and for one RIFF in a
// super index entry. With a sample size of 4, 176400 bytes give 44100; a sample size of 0 means
// that each chunk counts as one unit.
std::uint32_t AviWriter::Duration(std::uint32_t stream, const StreamRun &run) const {
    if (stream == 0) return run.chunks;
    const AviAudioTrack &track = layout_.audio[stream - 1];
    return track.sampleSize != 0 ? static_cast<std::uint32_t>(run.bytes / track.sampleSize) : run.chunks;
}

bool AviWriter::Put(const void *data, std::size_t size) {
    // An empty write skips fwrite, so `data` may be null then, as it is for a dropped frame.
    if (size != 0 && std::fwrite(data, 1, size, out_) != size) return false;
    // Places are counted here rather than asked of the stream, which a pipe could not answer.
    position_ += size;
    return true;
}

bool AviWriter::Put32(std::uint32_t value) {
    std::uint8_t bytes[4];
    StoreLe32(bytes, value);
    return Put(bytes, 4);
}

bool AviWriter::Put16(std::uint16_t value) {
    std::uint8_t bytes[2];
    StoreLe16(bytes, value);
    return Put(bytes, 2);
}

bool AviWriter::PutId(const char *id) { return Put(id, 4); }

// '00db' for the frames, '01wb' ... for the audio, 'ix00' ... for indexes.
bool AviWriter::PutStreamId(std::uint32_t stream, const char *kind) {
    const char digits[2] = {char('0' + stream / 10), char('0' + stream % 10)};
    if (kind[0] == 'i') return Put(kind, 2) && Put(digits, 2);
    return Put(digits, 2) && Put(kind, 2);
}

// Writes where each RIFF's index for this stream will be, taken from the plan alone since none of
// those indexes exists yet. The chunk has the same length for every stream, however many entries
// are in use.
bool AviWriter::WriteSuperIndex(std::uint32_t stream) {
    std::uint32_t inUse = 0;
    for (const Riff &riff : riffs_) inUse += riff.runs[stream].chunks != 0;
    // The 4 is the length of an entry in 32-bit words; the two zero bytes after it mark an index
    // of indexes.
    if (!PutId("indx") ||
        !Put32(kSuperIndexHeader + kSuperIndexEntry * static_cast<std::uint32_t>(superIndexEntries_)) || !Put16(4) ||
        !Put(std::string(2, '\0').data(), 2) || !Put32(inUse) || !PutStreamId(stream, stream == 0 ? "db" : "wb") ||
        !Put32(0) || !Put32(0) || !Put32(0)) {
        return false;
    }
    for (const Riff &riff : riffs_) {
        const StreamRun &run = riff.runs[stream];
        // A RIFF without chunks of this stream gets no index for it, so there is nothing to point
        // to.
        if (run.chunks == 0) continue;
        // The stream's index follows the data and the indexes of the streams before it.
        std::uint64_t at = riff.dataEnd;
        // Must follow the order in which WriteRiffEnd writes the indexes. With the data ending at
        // 1000 and 10 video chunks, the video index takes 8 + 24 + 80 = 112 bytes and that of
        // stream 1 starts at 1112.
        for (std::uint32_t s = 0; s < stream; ++s) {
            if (riff.runs[s].chunks != 0)
                at += 8 + kChunkIndexHeader + std::uint64_t{kChunkIndexEntry} * riff.runs[s].chunks;
        }
        if (!Put32(static_cast<std::uint32_t>(at)) || !Put32(static_cast<std::uint32_t>(at >> 32)) ||
            !Put32(8 + kChunkIndexHeader + kChunkIndexEntry * run.chunks) || !Put32(Duration(stream, run))) {
            return false;
        }
    }
    // Zeros fill the space that HeaderListSize counted. The subtraction cannot wrap, as the plan
    // reserves at least one entry for each RIFF.
    const std::vector<std::uint8_t> unused(std::size_t{kSuperIndexEntry} * (superIndexEntries_ - inUse), 0);
    return Put(unused.data(), unused.size());
}

// Each stream's chunks and bytes in the whole file, and its largest chunk.
AviWriter::StreamSizes AviWriter::MeasureStreams() const {
    StreamSizes sizes;
    sizes.totals.resize(StreamCount());
    sizes.largest.resize(StreamCount(), 0);
    for (const AviLayout::Item &item : layout_.items) {
        ++sizes.totals[item.stream].chunks;
        sizes.totals[item.stream].bytes += ItemSize(item);
        sizes.largest[item.stream] = std::max(sizes.largest[item.stream], ItemSize(item));
    }
    return sizes;
}

// Writes everything up to and including the first 'movi' word. The sizes of data still to come are
// taken from the plan, so nothing has to be patched afterwards.
bool AviWriter::WriteHeaders() {
    const Riff &first = riffs_.front();
    const StreamSizes sizes = MeasureStreams();
    const std::uint64_t superIndex =
        openDml_ ? 8 + kSuperIndexHeader + std::uint64_t{kSuperIndexEntry} * superIndexEntries_ : 0;
    bool ok = PutId("RIFF") && Put32(static_cast<std::uint32_t>(first.size - 8)) && PutId("AVI ");
    ok = ok && PutId("LIST") && Put32(static_cast<std::uint32_t>(HeaderListSize(superIndexEntries_) - 8)) &&
         PutId("hdrl");
    ok = ok && WriteMainHeader(sizes) && WriteVideoStreamList(superIndex);
    for (std::uint32_t s = 1; ok && s < StreamCount(); ++s) ok = WriteAudioStreamList(s, sizes, superIndex);
    if (ok && openDml_) {
        const std::vector<std::uint8_t> rest(kOdmlHeaderSize - 4, 0);
        ok = PutId("LIST") && Put32(4 + 8 + kOdmlHeaderSize) && PutId("odml") && PutId("dmlh") &&
             Put32(kOdmlHeaderSize) && Put32(videoFrames_) && Put(rest.data(), rest.size());
    }
    // The list's size counts from the 'movi' word, which belongs to its content, and stops before
    // idx1, which lies outside the list.
    return ok && PutId("LIST") && Put32(static_cast<std::uint32_t>(MoviEnd(first) - first.moviWord)) && PutId("movi");
}

// avih: the frame count is of the first RIFF; dmlh has the whole count.
bool AviWriter::WriteMainHeader(const StreamSizes &sizes) {
    const std::uint32_t streams = StreamCount();
    const std::uint32_t biggest = *std::max_element(sizes.largest.begin(), sizes.largest.end());
    const double framesPerSecond = static_cast<double>(layout_.rate) / layout_.scale;
    // The mean data rate over the video's length (the frames' alone when there are none).
    double bytesPerSecond = (frameBytes_ + 8) * framesPerSecond;
    // The division needs at least one frame. For example, 300 frames at 30 a second last 10
    // seconds, so the rate is a tenth of the file's size.
    if (videoFrames_ != 0) bytesPerSecond = static_cast<double>(fileSize_) / (videoFrames_ / framesPerSecond);
    // The first field is microseconds per frame: a rate of 30000 with a scale of 1001 gives
    // 33366.67, stored as 33367.
    return PutId("avih") && Put32(kMainHeaderSize) && Put32(HeaderValue(1e6 * layout_.scale / layout_.rate)) &&
           Put32(HeaderValue(bytesPerSecond)) && Put32(0) &&
           Put32(kHasIndex | kTrustChunkType | (streams > 1 ? kIsInterleaved : 0)) &&
           Put32(openDml_ ? riffs_.front().runs[0].chunks : videoFrames_) && Put32(0) && Put32(streams) &&
           Put32(biggest) && Put32(layout_.width) && Put32(layout_.height) && Put32(0) && Put32(0) && Put32(0) &&
           Put32(0);
}

// The video stream: bottom-up BI_RGB rows of 24 bits, padded to 4 bytes.
bool AviWriter::WriteVideoStreamList(std::uint64_t superIndex) {
    bool ok = PutId("LIST") &&
              Put32(static_cast<std::uint32_t>(4 + 8 + kStreamHeaderSize + 8 + kBitmapHeaderSize + superIndex)) &&
              PutId("strl");
    ok = ok && PutId("strh") && Put32(kStreamHeaderSize) && PutId("vids") && Put32(0) && Put32(0) && Put16(0) &&
         Put16(0) && Put32(0) && Put32(layout_.scale) && Put32(layout_.rate) && Put32(0) && Put32(videoFrames_) &&
         Put32(frameBytes_) && Put32(0xFFFFFFFFu) && Put32(0) && Put16(0) && Put16(0) &&
         Put16(static_cast<std::uint16_t>(layout_.width)) && Put16(static_cast<std::uint16_t>(layout_.height));
    // The header size goes out twice, as the chunk's size and as the first field of the bitmap
    // header itself. A positive height is what tells readers that the rows run bottom-up.
    ok = ok && PutId("strf") && Put32(kBitmapHeaderSize) && Put32(kBitmapHeaderSize) && Put32(layout_.width) &&
         Put32(layout_.height) && Put16(1) && Put16(24) && Put32(0) && Put32(frameBytes_) && Put32(0) && Put32(0) &&
         Put32(0) && Put32(0);
    // The super index lies inside the strl list, whose size above already includes it.
    return ok && (!openDml_ || WriteSuperIndex(0));
}

// An audio stream: its own header fields and format; the length is counted
// from the chunks that are written.
bool AviWriter::WriteAudioStreamList(std::uint32_t s, const StreamSizes &sizes, std::uint64_t superIndex) {
    const AviAudioTrack &track = layout_.audio[s - 1];
    const std::uint32_t formatSize = static_cast<std::uint32_t>(track.format.size());
    bool ok = PutId("LIST") &&
              Put32(static_cast<std::uint32_t>(4 + 8 + kStreamHeaderSize + ChunkOnDisk(formatSize) + superIndex)) &&
              PutId("strl");
    ok = ok && PutId("strh") && Put32(kStreamHeaderSize) && PutId("auds") && Put32(track.handler) &&
         Put32(track.flags) && Put16(track.priority) && Put16(track.language) && Put32(track.initialFrames) &&
         Put32(track.scale) && Put32(track.rate) && Put32(track.start) && Put32(Duration(s, sizes.totals[s])) &&
         Put32(sizes.largest[s]) && Put32(track.quality) && Put32(track.sampleSize) && Put32(0) && Put32(0);
    // A format of odd length gets a pad byte, which ChunkOnDisk counts in the list's size but the
    // strf size field does not.
    ok = ok && PutId("strf") && Put32(formatSize) && Put(track.format.data(), formatSize) &&
         ((formatSize & 1) == 0 || Put("", 1));
    return ok && (!openDml_ || WriteSuperIndex(s));
}

// The end of a RIFF's movi list: its chunks and the chunk indexes, before idx1.
std::uint64_t AviWriter::MoviEnd(const Riff &riff) const {
    const std::uint64_t end = riff.start + riff.size;
    // Only the first RIFF has an idx1 to take off. The test is by address, so `riff` must be an
    // element of riffs_.
    if (&riff != &riffs_.front()) return end;
    return end - 8 - std::uint64_t{kOldIndexEntry} * (riff.endItem - riff.firstItem);
}

// Resets the progress, writes the headers and leaves the output at the first chunk, so it must
// come before any frame or audio. Offsets count from where this writing begins.
bool AviWriter::Start() {
    nextItem_ = 0;
    currentRiff_ = 0;
    position_ = 0;
    riffChunks_.clear();
    if (!WriteHeaders()) return false;
    return Placed(riffs_.front().moviWord + 4);
}

// Called at the seams of the file, so that a size that differs from the plan stops the writing
// there instead of leaving the headers and indexes pointing at wrong places.
bool AviWriter::Placed(std::uint64_t planned) {
    if (position_ == planned) return true;
    // The plan and the bytes written disagree: a fault of ours, not of the output.
    errno = EINVAL;
    return false;
}

// Opens the second and later RIFFs; WriteHeaders opens the first.
bool AviWriter::WriteRiffStart(std::size_t index) {
    const Riff &riff = riffs_[index];
    return Placed(riff.start) && PutId("RIFF") && Put32(static_cast<std::uint32_t>(riff.size - 8)) && PutId("AVIX") &&
           PutId("LIST") && Put32(static_cast<std::uint32_t>(MoviEnd(riff) - riff.moviWord)) && PutId("movi") &&
           Placed(riff.moviWord + 4);
}

// Closes a RIFF from the chunks noted in riffChunks_: the standard indexes in stream order, then
// idx1 if it is the first.
bool AviWriter::WriteRiffEnd(std::size_t index) {
    const Riff &riff = riffs_[index];
    if (!Placed(riff.dataEnd)) return false;
    if (openDml_) {
        for (std::uint32_t s = 0; s < StreamCount(); ++s) {
            const std::uint32_t count = riff.runs[s].chunks;
            // The plan and WriteSuperIndex skip idle streams in the same way; the three must agree
            // or the places shift.
            if (count == 0) continue;
            // Offsets of the chunks' data from the 'movi' word; the top bit
            // of a size is clear for a key frame, as every chunk here is.
            bool ok = PutStreamId(s, "ix") && Put32(kChunkIndexHeader + kChunkIndexEntry * count) && Put16(2) &&
                      Put("\0\1", 2) && Put32(count) && PutStreamId(s, s == 0 ? "db" : "wb") &&
                      Put32(static_cast<std::uint32_t>(riff.moviWord)) &&
                      Put32(static_cast<std::uint32_t>(riff.moviWord >> 32)) && Put32(0);
            for (const ChunkRecord &chunk : riffChunks_) {
                if (!ok) return false;
                if (chunk.stream != s) continue;
                // The 8 skips the chunk's header. The first chunk of a RIFF has its header 4 bytes
                // after the 'movi' word, so it is entered as 12 here and as 4 in idx1.
                ok = Put32(static_cast<std::uint32_t>(chunk.start + 8 - riff.moviWord)) && Put32(chunk.size);
            }
            if (!ok) return false;
        }
    }
    if (!Placed(MoviEnd(riff))) return false;
    if (index == 0) {
        // idx1: offsets of the chunk headers from the 'movi' word.
        if (!PutId("idx1") || !Put32(kOldIndexEntry * static_cast<std::uint32_t>(riffChunks_.size()))) return false;
        for (const ChunkRecord &chunk : riffChunks_) {
            if (!PutStreamId(chunk.stream, chunk.stream == 0 ? "db" : "wb") || !Put32(kKeyFrame) ||
                !Put32(static_cast<std::uint32_t>(chunk.start - riff.moviWord)) || !Put32(chunk.size)) {
                return false;
            }
        }
    }
    // Cleared only now, since both kinds of index read it; the next RIFF must start with no
    // records.
    riffChunks_.clear();
    return Placed(riff.start + riff.size);
}

// The common path of frames, dropped frames and audio: checks the chunk against the plan, writes
// it, and moves on to the next RIFF when this one is full.
bool AviWriter::WriteChunk(std::uint32_t stream, const std::uint8_t *data, std::uint32_t size) {
    // Tested before anything is written, so a chunk out of turn or of another size leaves the
    // output as it was.
    if (nextItem_ >= layout_.items.size() || layout_.items[nextItem_].stream != stream ||
        ItemSize(layout_.items[nextItem_]) != size) {
        errno = EINVAL;
        return false;
    }
    // Noted before the write, while position_ is still the place of the chunk's header.
    riffChunks_.push_back({stream, position_, size});
    if (!PutStreamId(stream, stream == 0 ? "db" : "wb") || !Put32(size) || !Put(data, size) ||
        ((size & 1) != 0 && !Put("", 1))) {
        return false;
    }
    ++nextItem_;
    // The last RIFF stays open here and is closed by Finish, so there is no step past the end of
    // riffs_.
    if (nextItem_ == riffs_[currentRiff_].endItem && nextItem_ < layout_.items.size()) {
        if (!WriteRiffEnd(currentRiff_)) return false;
        ++currentRiff_;
        return WriteRiffStart(currentRiff_);
    }
    return true;
}

bool AviWriter::WriteFrame(const std::uint8_t *picture) {
    const std::size_t row = std::size_t{layout_.width} * 3;
    const std::size_t stride = (row + 3) & ~std::size_t{3};
    // The zeros become the padding of each row: a width of 10 gives 30 bytes of pixels in a stride
    // of 32. The input rows have no padding.
    rows_.assign(frameBytes_, 0);
    for (std::uint32_t y = 0; y < layout_.height; ++y) {
        // Turns the picture upside down: with a height of 3, row 0 goes to place 2. The pixel
        // bytes keep their order, so they must come as blue, green, red, as BI_RGB has them.
        std::memcpy(rows_.data() + (layout_.height - 1 - y) * stride, picture + y * row, row);
    }
    return WriteChunk(0, rows_.data(), frameBytes_);
}

bool AviWriter::WriteDroppedFrame() { return WriteChunk(0, nullptr, 0); }

bool AviWriter::WriteAudio(std::uint32_t track, const std::uint8_t *data, std::uint32_t size) {
    // Stream 0 is the video, so audio track 0 is stream 1.
    return WriteChunk(track + 1, data, size);
}

// Refuses to close the file while planned chunks are missing, as the headers already promise them.
// It neither flushes nor closes the stream, so an error in data still buffered can show up only
// when the caller does.
bool AviWriter::Finish() {
    if (nextItem_ != layout_.items.size()) {
        errno = EINVAL;
        return false;
    }
    return WriteRiffEnd(currentRiff_) && Placed(fileSize_);
}

}  // namespace dovu::host
