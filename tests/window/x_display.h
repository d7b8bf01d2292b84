// SPDX-License-Identifier: BSD-2-Clause
// A display for the window's tests: an Xvfb server on a display number it
// chooses itself (-displayfd), the programs the tests run on it, its
// windows found by their titles, keys pressed in them (a bare Xvfb has no
// window manager: xdotool gives the window the focus first), and their
// pictures taken with xwd.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace dovu::test {

using namespace std::chrono_literals;

// A picture as the player's --raw gives it: blue, green, red, top row first.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;
};

class XDisplay {
public:
    // Starts Xvfb; ok() is false, and why() says why, when it cannot.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string &why() const { return why_; }
    const std::string &name() const { return name_; }  // ":12"

    // The first window whose title matches the regular expression, waiting
    // for it at most `patience`; "" when none appears.
    std::string FindWindow(const std::string &title, std::chrono::milliseconds patience = 60s) const;
    // A key pressed and let go in the window, which is given the
    // keyboard's focus first (xdotool windowfocus --sync).
    bool SendKey(const std::string &window, const std::string &key) const;
    // The windows on the display and their titles, for a failure's message.
    std::string Windows() const;
    bool Resize(const std::string &window, int width, int height) const;
    // The window's picture; an empty one when xwd fails.
    Screenshot Take(const std::string &window) const;

private:
    pid_t server_ = -1;
    void *held_ = nullptr;  // the test's own connection (Display *)
    std::string name_;
    std::string why_;
};

// A program run with more settings in its environment, its output going
// to files, waited for with a limit so that a hang fails the test.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string> &argv, const std::vector<std::string> &settings,
                   const std::string &outPath, const std::string &errPath);
    ~RunningProgram();

    bool started() const { return pid_ > 0; }
    // The exit status, or -1 when it ended by a signal or had not ended
    // within `patience` (it is then killed).
    int Wait(std::chrono::milliseconds patience = 90s);
    // Waits until standard error holds `text`, at most `patience`.
    bool ErrorSays(const std::string &text, std::chrono::milliseconds patience = 60s) const;
    std::string Error() const;
    std::string Output() const;

private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

}  // namespace dovu::test
