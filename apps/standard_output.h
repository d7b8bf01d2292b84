// SPDX-License-Identifier: BSD-2-Clause
// Standard output's last check: text that could not be written to it is a
// failure of the program, told in one line, as a failed write of a file is.
#pragma once

#include <cstdio>
#include <string>

namespace dovu::apps {

// A stream for text bound for standard output, for writers that flush it
// themselves: stdio drops what it could not write, and with it the reason,
// at the first failed flush; this stream writes through at each flush and
// keeps the reason for the last check.
std::FILE *TextToStandardOutput();

// After the program's last write: true when standard output took all of
// it, or when its reader went away (a filter whose reader closes stops
// quietly); else prints "program: cannot write standard output: reason"
// and gives false.
bool StandardOutputWritten(const std::string &program);

}  // namespace dovu::apps
