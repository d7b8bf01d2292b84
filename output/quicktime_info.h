// What --info prints about a QuickTime movie: its video track, the module
// that decodes it and how the movie is laid out; as text and as one JSON
// object whose fields match those of an AVI file where they mean the same.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "output/media_info.h"
#include "media/quicktime/quicktime_reader.h"
#include "media/video_track.h"

namespace dovu::host {

struct InfoLine {
    std::string label;
    std::string value;
};

// The movie's lines of the text, in order, before the module's.
std::vector<InfoLine> QuickTimeInfoLines(const QuickTimeMovie &movie, const VideoTrack &track);

void PrintQuickTimeInfoText(std::FILE *out, const std::string &input, const QuickTimeMovie &movie,
                            const VideoTrack &track, const ModuleFacts &module);

// One JSON object, without a final newline.
std::string QuickTimeInfoJson(const std::string &input, const QuickTimeMovie &movie, const VideoTrack &track,
                              const ModuleFacts &module);

}  // namespace dovu::host
