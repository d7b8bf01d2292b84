// SPDX-License-Identifier: BSD-2-Clause
// The player's sentences about a run: counts with the right plural, and the
// one warning line for a damaged file, shared by playing and --info.
#pragma once

#include <cstdint>
#include <string>

#include "media/movie.h"

namespace dovu::host {

// "1 frame", "3 frames".
std::string FrameCountText(std::uint64_t count);

// What a damaged file gave, for the warning line.
struct DamageCounts {
    bool video = true;                             // false for a file of sound alone: no frames to count
    std::uint32_t framesInFile = 0;                // whole frame chunks the reader found
    std::uint32_t declaredFrames = 0;              // the container's count; 0 when it gives none
    std::string declaredBy = "the stream header";  // what gives that count
    bool played = false;                           // false for --info, which decodes nothing
    std::uint32_t framesPlayed = 0;                // frames put out (those in the --frames range)
    std::uint32_t framesIncomplete = 0;            // of those, frames shorter than a picture
};

// The counts of a run over `video`: the frames its file holds and declares,
// and what the run made of them.
DamageCounts CountsOfRun(const VideoTrack &video, bool played, std::uint32_t framesPlayed,
                         std::uint32_t framesIncomplete);

// "clip.avi is damaged (DAMAGE); played 12 frames, 1 of them incomplete" or,
// for --info, "clip.avi is damaged (DAMAGE); 3 whole frames (the stream header declares 30)";
// "clip.avi is damaged (DAMAGE)" for a file of sound alone.
std::string DamageWarning(const std::string &input, const std::string &damage, const DamageCounts &counts);

// Two clauses of damage as one ("A; B"), either of them empty.
std::string JoinedDamage(const std::string &first, const std::string &second);

// The frames line of --info: "3", or "3 (the stream header declares 30)" when they differ.
std::string InfoFrameCount(std::uint32_t framesInFile, std::uint32_t declaredFrames, const std::string &declaredBy);

}  // namespace dovu::host
