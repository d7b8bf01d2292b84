// A QuickTime movie's video track as the player's common track description.
#pragma once

#include <string>

#include "media/quicktime/quicktime_reader.h"
#include "media/video_track.h"

namespace dovu::host {

// The track, and a refusal for a format or depth that no module plays:
// 'cvid' at depth 24 goes to the Cinepak module as it stands; 'raw ' at
// depth 8 is rows of indices, top row first, each padded to an even number
// of bytes, with the palette of the sample description.
VideoTrack TrackFromQuickTime(const QuickTimeMovie &movie);

// "24", or "40 (8-bit grey)" for the grey depths.
std::string QuickTimeDepthText(std::uint16_t depth);

}  // namespace dovu::host
