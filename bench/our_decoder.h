// SPDX-License-Identifier: BSD-2-Clause
// Our side of a benchmark: an AVI file's frames decoded by its codec module
// exactly as dovuplay drives it.  The AVI reader gives the frames and
// palette changes in play order, the codec registry names the module, the
// loader loads its file from the module search path, and a StreamDecoder
// opens an instance and decompresses every frame into the same picture.
//
// Every chunk's bytes are copied into memory at load, so that timing sees
// decoding alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dovu/codec.h"
#include "media/avi/avi_reader.h"
#include "playback/module_loader.h"
#include "playback/stream_decoder.h"

namespace dovu::bench {

class OurClip {
public:
    // Reads `path` and loads the module for its video stream.  On failure
    // gives false and a one-line reason.
    bool Load(const std::string &path, std::string &error);

    const host::AviVideoFormat &format() const { return format_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint64_t pictureBytes() const { return std::uint64_t{width_} * height_ * 3; }
    std::uint32_t frameCount() const { return frameCount_; }
    // Frames that hold bytes: those a decoder decodes (a zero-length frame,
    // dropped or repeated, is passed to the module to be skipped).
    std::uint32_t codedFrameCount() const { return codedFrameCount_; }
    std::uint64_t fileBytes() const { return fileBytes_; }
    const std::string &moduleName() const { return moduleName_; }
    CodecProcedure procedure() const { return procedure_; }

    // Cinepak in the platform's colour conversion (--system-colour) rather
    // than the stream's, the player's default.
    void UseSystemColour(bool system) { systemColour_ = system; }

    // An instance of `procedure` (the loaded module's unless given) for the
    // stream, opened as the player opens it, or nullptr and a reason.
    std::unique_ptr<host::StreamDecoder> Open(std::string &error) const;
    std::unique_ptr<host::StreamDecoder> OpenWith(CodecProcedure procedure, const std::string &name,
                                                  std::string &error) const;

    // Plays the clip `repeats` times through `decoder`: every frame in order,
    // palette changes applied where they stand.  Each repeat starts again
    // from the file's own palette, as a player looping the clip would.
    // Gives false and a reason when the module answers other than done.
    bool PlayClip(host::StreamDecoder &decoder, std::uint64_t repeats, std::string &error) const;

    // Plays the first `frames` frames once, from the file's palette.
    bool PlayFirstFrames(host::StreamDecoder &decoder, std::uint32_t frames, std::string &error) const;

    // Decodes the clip's first frame `repeats` times.
    bool DecodeFirstFrame(host::StreamDecoder &decoder, std::uint64_t repeats, std::string &error) const;

private:
    void CopyChunks(host::ByteSpan bytes, const host::AviFile &file);
    void KeepFirstPalette();
    bool LoadModule(std::string &error);

    struct Chunk {
        host::AviChunkKind kind;
        std::size_t offset;  // into bytes_
        std::uint32_t size;
    };

    bool Play(host::StreamDecoder &decoder, std::uint32_t frameLimit, std::string &error) const;

    host::AviVideoFormat format_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t frameCount_ = 0;
    std::uint32_t codedFrameCount_ = 0;
    std::uint64_t fileBytes_ = 0;
    std::vector<std::uint8_t> bytes_;         // every chunk's payload, one after another
    std::vector<Chunk> chunks_;               // in play order
    std::vector<std::uint8_t> firstPalette_;  // the file's palette as a change of all 256 entries
    std::string moduleName_;
    host::LoadedLibrary library_;
    CodecProcedure procedure_ = nullptr;
    bool systemColour_ = false;
};

}  // namespace dovu::bench
