// Which container a file is, by its first bytes rather than its name.
#pragma once

#include <optional>
#include <string>

#include "media/avi/avi_reader.h"
#include "media/file_bytes.h"
#include "media/quicktime/quicktime_reader.h"
#include "media/video_track.h"

namespace dovu::host {

enum class ContainerKind { Empty, Avi, QuickTime, Unknown };

// RIFF files go to the AVI reader (which names other RIFF forms); a file
// that begins with one of the atoms a QuickTime movie begins with is taken
// for a movie.
ContainerKind DetectContainer(ByteSpan bytes);

// A file's video track, and what its container's reader read, for the
// facts that only that container has.
struct ContainerReadResult {
    std::optional<VideoTrack> track;
    std::optional<AviFile> avi;
    std::optional<QuickTimeMovie> quickTime;
    std::string error;  // set when there is no track
};

// Reads the video track of an AVI file or a QuickTime movie, which it tells
// apart by the file's first bytes.
ContainerReadResult ReadContainer(ByteSpan bytes);

}  // namespace dovu::host
