// SPDX-License-Identifier: BSD-2-Clause
// The QuickTime container's entry of the inputs table, and what it makes
// of the QuickTime reader's movie: the model's video track, an audio track
// for each sound track, and the list of the movie's tracks.
#pragma once

#include <string>

#include "media/inputs.h"
#include "media/quicktime/quicktime_reader.h"

namespace dovu::host {

extern const InputFormat kQuickTimeInput;

// The video track, and a refusal for a format or depth that is not played:
// 'cvid' at depth 24 or a grey depth (34, 36, 40) goes to the Cinepak module
// as it stands; 'MSVC' and 'CRAM' (Video 1) at depth 16, or 8 with the
// palette of the sample description, to the module the registry names for
// the code; 'raw ' at depth 8 is rows of indices, top row first, each padded
// to an even number of bytes, with that palette; 'raw ' at depths 16, 24
// and 32 is rows of colours laid out alike, shown as they are.  A sound
// track's packets are placed among the video's samples by their offsets;
// its first edit's media time is the priming that is skipped, and the
// edits around it are notes.
Movie MovieFromQuickTime(const QuickTimeMovie &quickTime);

// "24", or "40 (8-bit grey)" for the grey depths.
std::string QuickTimeDepthText(std::uint16_t depth);

}  // namespace dovu::host
