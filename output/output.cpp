// SPDX-License-Identifier: BSD-2-Clause
#include "output/output.h"

#include <cerrno>
#include <cstring>

#include "media/play_messages.h"

namespace dovu::host {

// Records why an output failed and words what was kept; WriteFailed reads errno, so it must be
// called before anything else can change it, and a closed standard output pipe leaves an empty
// message.
bool Output::WriteFailed(const std::string &what, bool toStandardOutput, const std::string &suffix) {
    const int reason = errno;
    if (toStandardOutput && reason == EPIPE) {
        failure_ = {"", true};
        return false;
    }
    return Fail("cannot write " + what + ": " + std::strerror(reason) + suffix);
}

std::string AfterWriting(std::uint32_t frames, const std::string &folder) {
    if (frames == 0) return "";
    return " (after writing " + FrameCountText(frames) + (folder.empty() ? "" : " to " + folder) + ")";
}

}  // namespace dovu::host
