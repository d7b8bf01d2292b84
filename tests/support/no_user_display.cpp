// SPDX-License-Identifier: BSD-2-Clause
// Linked into every test program: the programs a test runs (dovuplay
// above all) find no display of the user's to open a window on, so that a
// test runs alike at a desktop and in CI.  The window's own tests give
// the programs they run a display they started.
#include <cstdlib>

namespace {

const bool kDisplaysForgotten = [] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    return true;
}();

}  // namespace
