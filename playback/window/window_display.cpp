// SPDX-License-Identifier: BSD-2-Clause
#include <cstdlib>

#include "playback/window/window_player.h"

namespace dovu::host {

// Returns an empty string as soon as either variable is set and not empty; the display itself is
// not tried.
std::string WhyNoDisplay() {
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0') return "";
    }
    return "no DISPLAY or WAYLAND_DISPLAY";
}

}  // namespace dovu::host
