// SPDX-License-Identifier: BSD-2-Clause
#include "bench/our_decoder.h"

#include "playback/colour_choice.h"

#include <cstring>
#include <optional>

#include "media/avi/avi_input.h"
#include "media/avi/avi_reader.h"
#include "media/file_bytes.h"
#include "playback/module_table.h"

namespace dovu::bench {

// Turns an AVI file into an in-memory clip that can be played repeatedly through a codec module.
// Loading maps and parses the file, checks it, copies its chunks and first palette, then finds the
// module; opening or playing needs a load that succeeded. The playing methods change nothing in
// the clip: decoding state lives in the decoder the caller passes, which carries over from one
// repeat to the next. Full and partial playback share one loop, while repeated decoding of the
// first frame bypasses it.
bool OurClip::Load(const std::string &path, std::string &error) {
    host::MappedFile mapped;
    if (!mapped.Open(path, error)) {
        error = "cannot open: " + error;
        return false;
    }
    host::AviReadResult read = host::ReadAvi(mapped.bytes());
    // Every frame is copied out, in order.
    mapped.ReadInOrder();
    if (!read.file) {
        error = read.error;
        return false;
    }
    // A damaged file is timed as far as its frames are whole, as it plays.
    const host::AviFile &file = *read.file;
    if (file.frameCount == 0) {
        error = "the video stream has no frames";
        return false;
    }
    if (std::string size = host::CheckPictureSize(host::AviStreamFormat(file.video)); !size.empty()) {
        error = size;
        return false;
    }
    // Members are filled only after the file has passed its checks, and the format comes first
    // because the palette and module steps read it.
    format_ = file.video;
    width_ = static_cast<std::uint32_t>(format_.width);
    // A negative height is stored as its magnitude, -240 as 240; negating in 64 bits keeps the
    // lowest 32-bit value from overflowing.
    height_ = static_cast<std::uint32_t>(format_.height < 0 ? -std::int64_t{format_.height} : format_.height);
    frameCount_ = file.frameCount;
    fileBytes_ = mapped.bytes().size();
    // The copy must be made while `mapped` is still in scope, since the chunk offsets refer to its
    // bytes.
    CopyChunks(mapped.bytes(), file);
    KeepFirstPalette();
    return LoadModule(error);
}

// Every chunk's bytes copied into one buffer, so that no pass reads the file.
void OurClip::CopyChunks(host::ByteSpan bytes, const host::AviFile &file) {
    // Sizes are summed first so the buffer is allocated once. Chunks of 100, 0 and 50 bytes get
    // offsets 0, 100 and 100 in a buffer of 150; the empty one is still listed, as it keeps its
    // place in play order.
    std::size_t total = 0;
    for (const host::AviChunk &chunk : file.chunks) total += chunk.size;
    bytes_.resize(total);
    chunks_.clear();
    codedFrameCount_ = 0;
    std::size_t offset = 0;
    for (const host::AviChunk &chunk : file.chunks) {
        if (chunk.size != 0) std::memcpy(bytes_.data() + offset, bytes.At(chunk.offset), chunk.size);
        chunks_.push_back(Chunk{chunk.kind, offset, chunk.size});
        if (chunk.kind == host::AviChunkKind::Frame && chunk.size != 0) ++codedFrameCount_;
        offset += chunk.size;
    }
}

// The header's palette as a palette change chunk: first entry 0, count 0
// (all 256), flags, then each entry as red, green, blue, flags.
void OurClip::KeepFirstPalette() {
    // The buffer is 1028 bytes, zeroed so that header and flags need no writing. Entry 2, for
    // example, fills bytes 12 to 14 and leaves its flags at byte 15 zero.
    firstPalette_.assign(4 + 256 * 4, 0);
    for (std::size_t i = 0; i < 256; ++i) {
        firstPalette_[4 + 4 * i] = format_.palette[i].red;
        firstPalette_[4 + 4 * i + 1] = format_.palette[i].green;
        firstPalette_[4 + 4 * i + 2] = format_.palette[i].blue;
    }
}

bool OurClip::LoadModule(std::string &error) {
    const std::optional<host::CodecModuleChoice> choice = host::FindCodecModule(format_.handler, format_.compression);
    if (!choice) {
        error = "no module decodes " + host::CompressionText(format_.compression) + ": " + host::ExplainNoCodecModule();
        return false;
    }
    if (!library_.Load(choice->moduleName, choice->procedureName, host::ModuleSearchPath(), error)) return false;
    moduleName_ = choice->moduleName;
    procedure_ = reinterpret_cast<CodecProcedure>(library_.procedure());
    return true;
}

std::unique_ptr<host::StreamDecoder> OurClip::Open(std::string &error) const {
    return OpenWith(procedure_, moduleName_, error);
}

std::unique_ptr<host::StreamDecoder> OurClip::OpenWith(CodecProcedure procedure, const std::string &name,
                                                       std::string &error) const {
    // The open flags are worked out from the name the given procedure reports, so a procedure
    // other than the loaded module's gets flags of its own.
    return host::StreamDecoder::Open(procedure, name, host::AviStreamFormat(format_), error,
                                     host::ColourOpenFlags(host::QueryCodecName(procedure), systemColour_));
}

bool OurClip::Play(host::StreamDecoder &decoder, std::uint32_t frameLimit, std::string &error) const {
    // An earlier pass may have left the decoder with a later palette, so each pass first puts the
    // file's own back.
    decoder.ChangePalette(firstPalette_.data(), static_cast<std::uint32_t>(firstPalette_.size()));
    std::uint32_t frameNumber = 0;
    for (const Chunk &chunk : chunks_) {
        // Testing before the chunk is handled means a palette change after the last wanted frame
        // is not applied; a limit of 0 sets the first palette and decodes nothing.
        if (frameNumber == frameLimit) break;
        const std::uint8_t *data = bytes_.data() + chunk.offset;
        if (chunk.kind == host::AviChunkKind::PaletteChange) {
            decoder.ChangePalette(data, chunk.size);
            continue;
        }
        // Zero-length frames count towards the limit too, and counting before decoding makes error
        // messages number frames from 1.
        ++frameNumber;
        const host::FrameOutcome outcome = decoder.DecodeFrame(data, chunk.size);
        if (outcome.result != CODEC_DONE) {
            error = "the module " + moduleName_ + " answered " + std::to_string(outcome.result) + " to frame " +
                    std::to_string(frameNumber);
            return false;
        }
    }
    return true;
}

bool OurClip::PlayClip(host::StreamDecoder &decoder, std::uint64_t repeats, std::string &error) const {
    for (std::uint64_t i = 0; i < repeats; ++i) {
        // The first failed pass ends the run; zero repeats succeed without touching the decoder.
        if (!Play(decoder, frameCount_, error)) return false;
    }
    return true;
}

bool OurClip::PlayFirstFrames(host::StreamDecoder &decoder, std::uint32_t frames, std::string &error) const {
    return Play(decoder, frames, error);
}

bool OurClip::DecodeFirstFrame(host::StreamDecoder &decoder, std::uint64_t repeats, std::string &error) const {
    // Only the first frame chunk is looked for: palette changes ahead of it are passed over and no
    // palette is sent, so the decoder keeps the one it has. A clip without a frame chunk counts as
    // success.
    const Chunk *first = nullptr;
    for (const Chunk &chunk : chunks_) {
        if (chunk.kind == host::AviChunkKind::Frame) {
            first = &chunk;
            break;
        }
    }
    if (first == nullptr) return true;
    const std::uint8_t *data = bytes_.data() + first->offset;
    for (std::uint64_t i = 0; i < repeats; ++i) {
        const host::FrameOutcome outcome = decoder.DecodeFrame(data, first->size);
        if (outcome.result != CODEC_DONE) {
            error = "the module " + moduleName_ + " answered " + std::to_string(outcome.result) + " to frame 1";
            return false;
        }
    }
    return true;
}

}  // namespace dovu::bench
