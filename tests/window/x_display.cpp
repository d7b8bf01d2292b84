// SPDX-License-Identifier: BSD-2-Clause
#include "window/x_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "conformance/run_command.h"

// Runs an X server and the programs under test as child processes, and gives tests a way to find,
// drive and photograph windows. The XDisplay constructor starts the server, learns its number
// through a pipe and connects to it; the later calls run xdotool, xwd or xwininfo with DISPLAY set
// to that name, so they need ok() to be true first. A window id goes from FindWindow as text into
// SendKey, Resize and Take, and Take passes xwd's output to FromXwd. RunningProgram sends a
// child's output to two files, which can be read while it runs and after it ends. In both classes
// a positive pid means a child still to be killed and reaped by the destructor.
extern char **environ;

namespace dovu::test {

namespace {

// A file that cannot be opened reads as "", so a caller polling it sees no text yet rather than an
// error.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process's environment with `settings` ("NAME=value") in place of
// the entries of the same names.
std::vector<std::string> Environment(const std::vector<std::string> &settings) {
    std::vector<std::string> environment = settings;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto sameName = [&](const std::string &setting) {
            // Only the part before '=' is compared: a setting "DISPLAY=:12" drops an inherited
            // "DISPLAY=:0" but keeps "DISPLAYS=1".
            return setting.substr(0, setting.find('=')) == text.substr(0, text.find('='));
        };
        if (std::none_of(settings.begin(), settings.end(), sameName)) environment.push_back(text);
    }
    return environment;
}

// Returns the child's pid, or -1 when it could not be started. The caller keeps ownership of
// `actions` and destroys it afterwards.
pid_t Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &settings,
            posix_spawn_file_actions_t &actions) {
    std::vector<std::string> environment = Environment(settings);
    std::vector<char *> envp;
    // The pointers lead into the strings' own storage, so `environment`, like `words` below, must
    // not grow or go away before posix_spawnp returns.
    for (std::string &entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = argv;
    std::vector<char *> args;
    for (std::string &word : words) args.push_back(word.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    return pid;
}

std::uint32_t BigEndian32(const std::string &bytes, std::size_t at) {
    // Each char goes through uint8_t first: where char is signed, a byte such as 0xFF would
    // otherwise widen with its sign and spoil the higher bits. The caller makes sure that at + 3
    // is within the string.
    return std::uint32_t{static_cast<std::uint8_t>(bytes[at])} << 24 |
           std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(bytes[at + 2])} << 8 | static_cast<std::uint8_t>(bytes[at + 3]);
}

int LowestBit(std::uint32_t mask) {
    int shift = 0;
    // A zero mask has no lowest bit; the first test ends the loop for it and gives 0. For
    // 0x00FF0000 the result is 16.
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// An xwd file of a TrueColor window at 32 bits a pixel (Xvfb's 24-bit
// screen), as blue, green, red bytes.
Screenshot FromXwd(const std::string &xwd) {
    Screenshot shot;
    // The fields read below end at byte 80, so this check covers every header read.
    if (xwd.size() < 100) return shot;
    const std::uint32_t headerSize = BigEndian32(xwd, 0);
    const std::uint32_t width = BigEndian32(xwd, 16);
    const std::uint32_t height = BigEndian32(xwd, 20);
    const std::uint32_t byteOrder = BigEndian32(xwd, 28);  // 0: least significant byte first
    const std::uint32_t bitsPerPixel = BigEndian32(xwd, 44);
    const std::uint32_t bytesPerLine = BigEndian32(xwd, 48);
    const std::uint32_t masks[3] = {BigEndian32(xwd, 56), BigEndian32(xwd, 60), BigEndian32(xwd, 64)};
    const std::uint32_t colours = BigEndian32(xwd, 76);
    // The pixels follow the header and a table of 12 bytes a colour: a header of 104 bytes and 256
    // colours put them at 104 + 3072 = 3176.
    const std::size_t pixels = std::size_t{headerSize} + std::size_t{colours} * 12;
    // Width and height are stored only after these checks, so a refused picture is 0 by 0 with no
    // bytes. The sums are done in size_t because 32-bit products could wrap round and let a short
    // file pass.
    if (bitsPerPixel != 32 || width > 8192 || height > 8192 ||
        xwd.size() < pixels + std::size_t{bytesPerLine} * height) {
        return shot;
    }
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    shot.bgr.reserve(std::size_t{width} * height * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows are bytesPerLine apart, not width * 4, since a row may end in padding.
            const std::size_t at = pixels + std::size_t{y} * bytesPerLine + std::size_t{x} * 4;
            std::uint32_t pixel = 0;
            for (int i = 0; i < 4; ++i) {
                const std::uint32_t byte = static_cast<std::uint8_t>(xwd[at + static_cast<std::size_t>(i)]);
                // The bytes 33 22 11 00 (hex) give 0x00112233 with the least significant first,
                // and 0x33221100 otherwise.
                pixel |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
            }
            // Blue, green, red: the masks are red's, green's, blue's.
            for (int channel = 2; channel >= 0; --channel) {
                const std::uint32_t mask = masks[channel];
                // With pixel 0x00112233 and red mask 0x00FF0000 this pushes 0x11, after blue's
                // 0x33 and green's 0x22.
                shot.bgr.push_back(static_cast<std::uint8_t>((pixel & mask) >> LowestBit(mask)));
            }
        }
    }
    return shot;
}

}  // namespace

// Each early return leaves name_ empty, which is what makes ok() false.
XDisplay::XDisplay() {
    if (!ProgramInPath("Xvfb") || !ProgramInPath("xdotool") || !ProgramInPath("xwd")) {
        why_ = "Xvfb, xdotool and xwd are needed (Debian: xvfb, xdotool, x11-apps)";
        return;
    }
    int ready[2];
    if (pipe(ready) != 0) {
        why_ = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Descriptor 3 in the child is the one named after -displayfd below; the two must agree.
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    // -noreset: the server does not start over when its last client leaves
    // (as each player does before the next one starts).
    server_ =
        Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, {}, actions);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a server that exits early ends the pipe, and
    // read returns 0 at once instead of the loop running to its deadline.
    close(ready[1]);
    // Xvfb writes the display's number when it takes connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (server_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{ready[0], POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at the deadline even when nothing
        // arrives.
        if (poll(&wait, 1, 100) <= 0) continue;
        char bytes[16];
        const ssize_t got = read(ready[0], bytes, sizeof bytes);
        if (got <= 0) break;
        // The number may come in pieces, so only the newline marks it complete: "1" then "2\n" is
        // display 12.
        number.append(bytes, static_cast<std::size_t>(got));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        why_ = "Xvfb did not start";
        return;
    }
    name_ = number.substr(0, number.find('\n'));
    name_.insert(name_.begin(), ':');
    // A client of the test's own for as long as the display lives: a
    // server whose last client leaves starts over, and a player that
    // connects meanwhile finds no display.
    held_ = XOpenDisplay(name_.c_str());
    if (held_ == nullptr) {
        why_ = "cannot connect to Xvfb on " + name_;
        // The server is still running here; server_ keeps its pid so that the destructor ends it.
        name_.clear();
    }
}

XDisplay::~XDisplay() {
    // The connection is closed while the server still lives: Xlib's default handling of a lost
    // connection exits the whole process.
    if (held_ != nullptr) XCloseDisplay(static_cast<Display *>(held_));
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
}

// Searches at least once, even with a patience of zero. xdotool prints one id a line, and only the
// first is returned.
std::string XDisplay::FindWindow(const std::string &title, std::chrono::milliseconds patience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    do {
        const CommandResult found = RunCommand({"env", "DISPLAY=" + name_, "xdotool", "search", "--name", title});
        if (found.exitStatus == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
}

bool XDisplay::SendKey(const std::string &window, const std::string &key) const {
    // The window takes the keyboard's focus (nothing gives it, with no
    // window manager), then the key is pressed and let go through XTEST as
    // a keyboard would, the server keeping the keys' state.  A key sent to
    // the window as an event of its own is not: one whose release the last
    // player never saw (it quit on the press) was ignored by the next.
    return RunCommand({"env", "DISPLAY=" + name_, "timeout", "10", "xdotool", "windowfocus", "--sync", window, "key",
                       key})
               .exitStatus == 0;
}

std::string XDisplay::Windows() const {
    return RunCommand({"env", "DISPLAY=" + name_, "xwininfo", "-root", "-tree"}).out;
}

// True means that xdotool made the request. Without --sync it does not wait for the window to take
// the new size.
bool XDisplay::Resize(const std::string &window, int width, int height) const {
    return RunCommand({"env", "DISPLAY=" + name_, "xdotool", "windowsize", window, std::to_string(width),
                       std::to_string(height)})
               .exitStatus == 0;
}

// The picture is also empty when xwd succeeds but FromXwd refuses its format.
Screenshot XDisplay::Take(const std::string &window) const {
    const CommandResult xwd = RunCommand({"env", "DISPLAY=" + name_, "xwd", "-silent", "-id", window});
    if (xwd.exitStatus != 0) return {};
    return FromXwd(xwd.out);
}

RunningProgram::RunningProgram(const std::vector<std::string> &argv, const std::vector<std::string> &settings,
                               const std::string &outPath, const std::string &errPath)
    : outPath_(outPath), errPath_(errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC clears an earlier run's text, which ErrorSays could otherwise take for this
    // program's.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_ = Spawn(argv, settings, actions);
    posix_spawn_file_actions_destroy(&actions);
}

// After Wait pid_ is -1 and nothing is done here, so a pid that the system has since given to
// another process is not killed.
RunningProgram::~RunningProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

int RunningProgram::Wait(std::chrono::milliseconds patience) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    for (;;) {
        // waitpid has no time limit of its own, so it is asked without blocking every 10 ms.
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) break;
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    // The child is reaped and its pid no longer ours. From here started() is false and a second
    // Wait returns -1.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the whole file again each round, so text that was written in several pieces is still
// found. It does not depend on pid_ and works after Wait too.
bool RunningProgram::ErrorSays(const std::string &text, std::chrono::milliseconds patience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    do {
        if (Error().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::string RunningProgram::Error() const { return ReadFile(errPath_); }
std::string RunningProgram::Output() const { return ReadFile(outPath_); }

}  // namespace dovu::test
