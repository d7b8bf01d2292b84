// SPDX-License-Identifier: BSD-2-Clause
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

// What --to's encoded files are made with.
struct EncodedFileSettings {
    unsigned scale = 1;     // --scale: each pixel as a square of N x N
    unsigned crf = 18;      // --crf: libx264's constant rate factor, for .mp4
    bool verify = false;    // decode the file back: MD5s for .mkv, PSNR for .mp4
    bool pcmSound = false;  // --audio pcm: the .mkv's sound as PCM rather than FLAC
    unsigned threads = 0;   // the encoder's threads; 0: one a core
};

// --to FILE.mkv: the lossless master, FFV1 version 3 in Matroska, every
// frame a key frame with CRCs on its slices, pictures as bgr0.
std::unique_ptr<Output> MakeMatroskaOutput(std::string path, EncodedFileSettings settings);

// --to FILE.mp4: H.264 (libx264) in yuv420p, BT.601 limited range, the
// index at the front.
std::unique_ptr<Output> MakeMp4Output(std::string path, EncodedFileSettings settings);

// The name of a frame file in a frame folder: frame-000001.png.
std::string FrameFileName(std::uint32_t frameNumber);

}  // namespace dovu::host
