// SPDX-License-Identifier: BSD-2-Clause
// The rows of the conformance table, read from tests/conformance/cases/*.tsv
// (format in cases/README.md).
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace dovu::test {

enum class CompareMode { Ffmpeg, Expected, FfmpegOffset };

// The Cinepak colour conversion the player is asked for: the stream's (its
// default) or the platform's (--system-colour).  Other modules have one.
enum class ColourConversion { Stream, System };

struct ConformanceRow {
    std::string table;  // the .tsv file's name
    int line = 0;
    std::string sample;  // under samples/
    ColourConversion colour = ColourConversion::Stream;
    CompareMode mode = CompareMode::Ffmpeg;
    std::string expected;         // Expected: the file under samples/expected/
    std::array<int, 3> offset{};  // FfmpegOffset: blue, green, red
    std::string why;
    std::string problem;  // a row that cannot be used says why here
    std::string testName;
};

// How a row shows in test names and messages: where it stands.
inline void PrintTo(const ConformanceRow &row, std::ostream *out) { *out << row.table << ":" << row.line; }

std::vector<ConformanceRow> ReadConformanceRows(const std::string &casesFolder);

// One row from its tab-separated fields (exposed for the table's own test).
ConformanceRow ParseConformanceRow(const std::string &line);

}  // namespace dovu::test
