// Which container a file is, by its first bytes rather than its name.
#pragma once

#include "host/file_bytes.h"

namespace dovu::host {

enum class ContainerKind { Empty, Avi, QuickTime, Unknown };

// RIFF files go to the AVI reader (which names other RIFF forms); a file
// that begins with one of the atoms a QuickTime movie begins with is taken
// for a movie.
ContainerKind DetectContainer(ByteSpan bytes);

}  // namespace dovu::host
