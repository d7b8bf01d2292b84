// An AVI file's video stream as the player's common track description.
#pragma once

#include "media/avi/avi_reader.h"
#include "media/video_track.h"

namespace dovu::host {

// How a module is opened for the stream: rows padded to 4 bytes (or, for a
// frame of exactly that size, unpadded), bottom row first unless the height
// is negative.
VideoStreamFormat AviStreamFormat(const AviVideoFormat &video);

VideoTrack TrackFromAvi(const AviFile &file);

// A track of another container as the AVI reader would give it, for what
// takes an AviFile (the converter): its frames and their rate (a variable
// rate as its mean), and no other stream.
AviFile AviSourceOf(const VideoTrack &track);

}  // namespace dovu::host
