// SPDX-License-Identifier: BSD-2-Clause
#include "playback/play_outputs.h"

#include "output/outputs.h"

namespace dovu::host {

namespace {

// Turns a play request into the list of outputs it asks for. Each table entry pairs a test on the
// request with a maker, and OutputsFor walks the table once, calling a maker only after its own
// test said yes. The makers rely on that order: they dereference optional paths without checking
// them again. The table's order is also the order of the returned list, so moving an entry changes
// the order in which the outputs are driven.
struct OutputEntry {
    bool (*asked)(const PlayRequest &);
    std::unique_ptr<Output> (*make)(const PlayRequest &);
};

// The lambdas capture nothing, so they convert to the plain function pointers of OutputEntry.
constexpr OutputEntry kOutputs[] = {
    {[](const PlayRequest &r) { return r.wavPath.has_value(); },
     [](const PlayRequest &r) {
         return MakeWavOutput(*r.wavPath, r.rawOut, {r.audioStream, r.audioCopy, r.wavFloat});
     }},
    {[](const PlayRequest &r) { return r.raw; }, [](const PlayRequest &r) { return MakeRawOutput(r.rawOut); }},
    {[](const PlayRequest &r) { return r.md5; },
     [](const PlayRequest &r) { return MakeMd5Output(r.infoOut, r.md5Prefix); }},
    {[](const PlayRequest &r) { return r.frameMd5; },
     [](const PlayRequest &r) { return MakeFrameMd5Output(r.infoOut); }},
    {[](const PlayRequest &r) { return r.aviPath.has_value(); },
     [](const PlayRequest &r) { return MakeAviOutput(*r.aviPath, r.rawOut); }},
    {[](const PlayRequest &r) { return r.matroskaPath.has_value(); },
     [](const PlayRequest &r) {
         EncodedFileSettings settings = r.encoding;
         // Left unset by the request, verification is on here but off for MP4 below.
         settings.verify = r.verify.value_or(true);
         return MakeMatroskaOutput(*r.matroskaPath, settings);
     }},
    {[](const PlayRequest &r) { return r.mp4Path.has_value(); },
     [](const PlayRequest &r) {
         EncodedFileSettings settings = r.encoding;
         settings.verify = r.verify.value_or(false);
         return MakeMp4Output(*r.mp4Path, settings);
     }},
    {[](const PlayRequest &r) { return r.frameFolder.has_value(); },
     [](const PlayRequest &r) { return MakeFrameFilesOutput(*r.frameFolder, r.threads); }},
    {[](const PlayRequest &r) { return r.sheetPath.has_value(); },
     [](const PlayRequest &r) { return MakeSheetOutput(*r.sheetPath, r.frameFolder); }},
};

}  // namespace

std::vector<std::unique_ptr<Output>> OutputsFor(const PlayRequest &request) {
    std::vector<std::unique_ptr<Output>> outputs;
    for (const OutputEntry &entry : kOutputs) {
        // Several entries may match; a request that asks for none gives an empty list.
        if (entry.asked(request)) outputs.push_back(entry.make(request));
    }
    return outputs;
}

}  // namespace dovu::host
