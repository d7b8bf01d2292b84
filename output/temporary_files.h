// SPDX-License-Identifier: BSD-2-Clause
// Output files on their way.  Each output is written under a hidden name
// beside its place (.NAME.XXXXXX) and moved in only when whole.  Every such
// temporary file, from whichever thread writes it, is known here, so that an
// interruption (SIGINT, SIGTERM, SIGHUP) removes all of them while the
// finished files stay, and the program ends with one line saying how many
// frames it wrote and the status 128 + the signal's number.
//
// Creating, finishing and discarding a temporary file, and the watcher's
// clean-up, take one lock: a file is either registered or not there at all,
// whatever moment a signal comes.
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

// Creates a temporary file beside `path`, with the mode a new file gets
// (mkstemp's own is private), and registers it.  Gives the open descriptor
// and the temporary file's name, or -1 with errno set.
int CreateTemporaryFile(const std::string &path, std::string &temporary);

// Moves a whole temporary file to `path` and forgets it.  Without `replace`
// a file already at `path` is kept and EEXIST is given.  `isFrame` counts
// the file among the frames written.  Gives 0 or an errno value; the
// temporary file is gone either way.
int FinishTemporaryFile(const std::string &temporary, const std::string &path, bool replace, bool isFrame);

// Removes a temporary file that will not be finished, and forgets it.
void DiscardTemporaryFile(const std::string &temporary);

}  // namespace dovu::host
