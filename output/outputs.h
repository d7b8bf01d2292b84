// The outputs a play run can write, each one class behind output/output.h.
// A further output is one class and one entry in the play run's table
// (playback/play_outputs.cpp).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "output/output.h"

namespace dovu::host {

// --raw: each picture as it is (BGR24, top row first) to `out`.
std::unique_ptr<Output> MakeRawOutput(std::FILE *out);

// --md5: "N HASH" a frame, each line after `prefix`, to `out`.
std::unique_ptr<Output> MakeMd5Output(std::FILE *out, std::string prefix);

// --framemd5: ffmpeg's framemd5 lines for the pictures, to `out`.
std::unique_ptr<Output> MakeFrameMd5Output(std::FILE *out);

// -o DIR: DIR/frame-000001.png ..., compressed on `threads` writers (0: the
// default, 1: on the decoding thread).
std::unique_ptr<Output> MakeFrameFilesOutput(std::string folder, unsigned threads);

// --sheet FILE; a failure also says what the run wrote to `frameFolder`.
std::unique_ptr<Output> MakeSheetOutput(std::string path, std::optional<std::string> frameFolder);

// --avi FILE ("-": `standardOutput`): the pictures uncompressed, an AVI
// file's sound copied, other containers' decoded to PCM.
std::unique_ptr<Output> MakeAviOutput(std::string path, std::FILE *standardOutput);

// How --wav writes its track.
struct WavChoice {
    std::optional<std::uint32_t> stream;  // --audio-stream: the file's stream; else the first audio one
    bool copy = false;                    // --audio-copy: the packets unchanged
    bool floatSamples = false;            // --wav-float: a decoder's float samples kept as floats
};

// --wav FILE ("-": `standardOutput`): one audio track as PCM, or copied,
// written whole before any picture.
std::unique_ptr<Output> MakeWavOutput(std::string path, std::FILE *standardOutput, WavChoice choice);

// The name of a frame file in a frame folder: frame-000001.png.
std::string FrameFileName(std::uint32_t frameNumber);

}  // namespace dovu::host
