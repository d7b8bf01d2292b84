// SPDX-License-Identifier: BSD-2-Clause
// Output files on their way.  Each output is written beside its place and
// moved in only when whole.  Where the file system allows it, the file has
// no name while it is written (O_TMPFILE) and gets its final name in one step
// (linkat through /proc/self/fd), so that nothing is left to remove when the
// program ends early, even by SIGKILL: the file goes with its descriptor.
// Elsewhere (file systems without unnamed files, a system without /proc) it
// is written under a hidden name beside its place (.NAME.XXXXXX).  Every such
// named file, from whichever thread writes it, is known here, so that an
// interruption (SIGINT, SIGTERM, SIGHUP) removes all of them while the
// finished files stay, and the program ends with one line saying how many
// frames it wrote and the status 128 + the signal's number.
//
// Creating and discarding a named file, finishing any file, and the
// watcher's clean-up take one lock: a named file is either registered or not
// there at all, and the count of frames written is that of the frames in
// place, whatever moment a signal comes.
#pragma once

#include <cstdint>
#include <string>

namespace dovu::host {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every
// thread it starts later) and starts the thread that waits for them.  Call
// it at the start of main, before any other thread exists.  `program` starts
// the line the watcher prints.
void CleanUpOnInterruption(const std::string &program);

// What the line on an interruption names: the input being played, and where
// its frames go ("out/", "standard output"; empty when frames go nowhere).
// Also sets the count of frames written to zero.
void DescribeRunForInterruption(const std::string &input, const std::string &framesDestination);

// Counts a frame put out other than as a file of its own (--raw).
void CountFrameWritten();

enum class TemporaryNaming {
    UnnamedWherePossible,
    // Always under a hidden name: for a writer that opens the file again by
    // name or hands its descriptor on, and what a file system without
    // unnamed files gets.
    Named,
};

// One output file being written beside its place.  It owns its descriptor;
// one that is neither finished nor discarded is discarded when it goes.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { Discard(); }
    TemporaryFile(TemporaryFile &&other) noexcept;
    TemporaryFile &operator=(TemporaryFile &&other) noexcept;
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // Creates the file, empty, in the folder of `path`, with the mode a new
    // file gets there (0666 less the umask).  Gives false with errno set.
    bool Create(const std::string &path, TemporaryNaming naming = TemporaryNaming::UnnamedWherePossible);

    // Open from Create until Finish, Discard or ReleaseDescriptor; else -1.
    int descriptor() const { return fd_; }
    // The hidden name; empty for an unnamed file.
    const std::string &name() const { return name_; }
    // Created and neither finished nor discarded.
    bool exists() const { return fd_ >= 0 || !name_.empty(); }

    // Hands the descriptor to the caller, who closes it.  A named file only:
    // an unnamed one would be gone with it.
    int ReleaseDescriptor();

    // Closes the file and moves it, whole, to `path`.  Without `replace` a
    // file already at `path` is kept and EEXIST is given.  `isFrame` counts
    // the file among the frames written.  Gives 0 or an errno value; the
    // temporary file is gone either way.
    int Finish(const std::string &path, bool replace, bool isFrame);

    // Closes and removes a file that will not be finished.
    void Discard();

private:
    int fd_ = -1;
    std::string name_;
};

}  // namespace dovu::host
