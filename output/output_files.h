// SPDX-License-Identifier: BSD-2-Clause
// Writing output files without losing anything: a file that exists is
// replaced only when the user allows it, and each file appears whole or
// not at all (written beside its place, then moved in).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "output/temporary_files.h"

namespace dovu::host {

enum class OverwritePolicy {
    Ask,     // ask on a terminal, refuse otherwise
    Always,  // -y
    Never,   // -n
};

// Checks the files that a run will write.  Gives an empty string when the
// run may go on (none exists, or replacing them is allowed), otherwise the
// reason it may not.  Ask puts one question on the terminal for all of them.
// `replace` tells whether the run may replace files: only with -y or after
// the user said so, so that a file appearing meanwhile is still kept.
std::string ConfirmOverwrite(const std::vector<std::string> &paths, OverwritePolicy policy, bool &replace);

// What a written file counts as in the line an interruption prints.
enum class OutputKind {
    Other,
    Frame,
};

// Writes `path` through `write`, which gets the open file and reports
// failure with false and a reason.  With `replace` false an existing file
// is left alone and the write fails.  On failure nothing is left behind and
// `error` gives the system's reason when the system refused a write.
bool WriteWholeFile(const std::string &path, bool replace, const std::function<bool(std::FILE *, std::string &)> &write,
                    std::string &error, OutputKind kind = OutputKind::Other);

// WriteWholeFile in its two steps, for writers that finish their files in an
// order of their own: the file written beside `path` (any thread), then
// moved into place.  A file that will not be moved in is discarded by
// TemporaryFile::Discard or when it goes.
bool WriteTemporaryFile(const std::string &path, const std::function<bool(std::FILE *, std::string &)> &write,
                        TemporaryFile &temporary, std::string &error,
                        TemporaryNaming naming = TemporaryNaming::UnnamedWherePossible);
bool MoveIntoPlace(TemporaryFile &temporary, const std::string &path, bool replace, std::string &error,
                   OutputKind kind);

}  // namespace dovu::host
