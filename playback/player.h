// SPDX-License-Identifier: BSD-2-Clause
// Plays one AVI file or QuickTime movie through its codec module and writes what was asked:
// PNG frames, raw BGR24 frames, a contact sheet, the stream's facts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "output/media_info.h"
#include "output/output_files.h"
#include "output/outputs.h"
#include "playback/stream_decoder.h"

namespace dovu::host {

struct PlayRequest {
    std::string input;                         // a file, or "-" for standard input
    std::optional<std::string> frameFolder;    // -o: DIR/frame-000001.png ...
    std::optional<std::string> sheetPath;      // --sheet
    bool raw = false;                          // --raw: BGR24 to `rawOut`
    bool info = false;                         // --info: facts to `infoOut`
    bool systemColour = false;                 // --system-colour: Cinepak as the platform converts it
    bool json = false;                         // --json: --info as a JSON object in the outcome
    std::optional<std::string> wavPath;        // --wav: the sound as WAV ("-" for `rawOut`)
    std::optional<std::uint32_t> audioStream;  // --audio-stream: the file's stream number; else the first
    bool audioCopy = false;                    // --audio-copy: --wav copies the packets unchanged
    bool wavFloat = false;                     // --wav-float: a decoder's float samples kept as floats
    std::optional<std::string> aviPath;        // --avi: frames and sound as AVI ("-" for `rawOut`)
    std::optional<std::string> matroskaPath;   // --to FILE.mkv: the lossless master
    std::optional<std::string> mp4Path;        // --to FILE.mp4: H.264 for sharing
    EncodedFileSettings encoding;              // how those two are made
    std::optional<bool> verify;                // --verify, --no-verify; else each kind's default
    bool skipWhenDone = false;     // -n over a tree: every file the outputs would write exists, so it is skipped
    bool record = false;           // the file's --info --json object in the outcome, for a run's report
    bool md5 = false;              // --md5: a line a frame to `infoOut`
    bool frameMd5 = false;         // --framemd5: ffmpeg's framemd5 lines to `infoOut`
    std::string md5Prefix;         // put before each --md5 line ("clip.avi: ")
    std::uint32_t firstFrame = 1;  // --frames, numbered from 1, both included
    std::uint32_t lastFrame = UINT32_MAX;
    OverwritePolicy overwrite = OverwritePolicy::Ask;
    unsigned threads = 0;                         // --threads: PNG writers for -o; 0 the default, 1 none
    std::uint64_t maxPixels = kDefaultMaxPixels;  // --max-pixels: larger pictures are refused
    bool progress = false;
    std::FILE *rawOut = stdout;
    std::FILE *infoOut = stdout;
};

struct PlayOutcome {
    bool ok = false;
    bool moduleMissing = false;                       // the stream's module is not installed
    bool readerClosed = false;                        // output to a pipe stopped because its reader went away
    std::string error;                                // one line, when not ok
    std::string warning;                              // one line, for a damaged file that still played
    std::vector<std::string> notes;                   // for -v: what the reader passed over
    std::string notice;                               // one line worth saying unless -q (what an output leaves out)
    std::vector<Output::Verification> verifications;  // of the outputs checked once written
    std::vector<std::string> paths;                   // the files the outputs write (also when they were there already)
    bool skipped = false;                             // skipWhenDone: nothing written, the outputs being there
    std::optional<InfoJsonValue> infoJson;            // --info --json: the file's object, also when not ok
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double framesPerSecond = 0;
    std::uint32_t framesDecoded = 0;
    std::uint32_t framesWritten = 0;  // frames in the range that were put out
    std::uint32_t firstWritten = 0;
    std::uint32_t lastWritten = 0;
};

PlayOutcome Play(const PlayRequest &request);

}  // namespace dovu::host
