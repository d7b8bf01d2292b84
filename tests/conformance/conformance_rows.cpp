// SPDX-License-Identifier: BSD-2-Clause
#include "conformance/conformance_rows.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace dovu::test {

namespace {

// Turns the tab-separated tables of a folder into rows that tests can be made from.
// ReadConformanceRows takes the .tsv files in sorted order and hands each line with content to
// ParseConformanceRow, which splits and checks it and puts what is wrong into the row's problem
// text instead of dropping the row. The reader then adds the table, line number and test name, so
// a bad row still reaches the tests and can fail there.
std::vector<std::string> SplitTabs(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        // The text after the last tab is a field too, even when empty, so the result has at least
        // one field and fields[0] is valid for an empty line. "a\t" gives "a" and "".
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

std::string TestNameFor(const std::string &sample) {
    std::string name;
    // googletest takes only letters, digits and underscores in parameter names, so "a/b-1.avi"
    // becomes "a_b_1_avi". The cast matters because isalnum is undefined for negative char values.
    for (char c : sample) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

bool ParseOffsets(const std::string &text, std::array<int, 3> &offset) {
    std::istringstream in(text);
    char comma1 = 0;
    char comma2 = 0;
    if (!(in >> offset[0] >> comma1 >> offset[1] >> comma2 >> offset[2]) || comma1 != ',' || comma2 != ',') {
        return false;
    }
    in >> std::ws;
    // Only white space may follow the third number, so "1,-1,1x" is refused. Two bytes differ by
    // at most 255, which bounds the offsets.
    return in.eof() && std::all_of(offset.begin(), offset.end(), [](int v) { return v >= -255 && v <= 255; });
}

}  // namespace

ConformanceRow ParseConformanceRow(const std::string &line) {
    ConformanceRow row;
    std::string text = line;
    // getline leaves the carriage return of a CRLF file, which would otherwise make the last field
    // "ffmpeg\r" and the mode unknown.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::vector<std::string> fields = SplitTabs(text);
    row.sample = fields[0];
    // An optional second field names the colour conversion.
    if (fields.size() > 1 && (fields[1] == "stream" || fields[1] == "system")) {
        row.colour = fields[1] == "system" ? ColourConversion::System : ColourConversion::Stream;
        // With the colour removed, mode and reason sit at indexes 1 and 2 in both row forms.
        // "a.avi\tsystem" is left with one field and fails the next check.
        fields.erase(fields.begin() + 1);
    }
    if (fields.size() < 2 || fields[1].empty()) {
        row.problem = "a row needs a sample and a mode, separated by a tab";
        return row;
    }
    const std::string &mode = fields[1];
    if (fields.size() > 2) row.why = fields[2];
    if (mode == "ffmpeg") {
        row.mode = CompareMode::Ffmpeg;
    } else if (mode.rfind("expected:", 0) == 0 && mode.size() > 9) {
        row.mode = CompareMode::Expected;
        // The prefix is nine characters long. A bare "expected:" never gets here, so front() below
        // has a character to read.
        row.expected = mode.substr(9);
        if (row.expected.find("..") != std::string::npos || row.expected.front() == '/') {
            row.problem = "the expected file must lie under samples/expected/";
        }
    } else if (mode.rfind("ffmpeg-offset:", 0) == 0) {
        row.mode = CompareMode::FfmpegOffset;
        if (!ParseOffsets(mode.substr(14), row.offset)) row.problem = "ffmpeg-offset takes B,G,R, e.g. 1,-1,1";
    } else {
        row.problem = "unknown mode '" + mode + "' (ffmpeg, expected:NAME or ffmpeg-offset:B,G,R)";
    }
    // Asked only when nothing else is wrong, so that a more exact message is not replaced.
    if (row.problem.empty() && row.mode != CompareMode::Ffmpeg && row.why.empty()) {
        row.problem = "a row whose pictures differ from ffmpeg's says why in its third field";
    }
    // This check comes last and overrides an earlier problem. The empty test must stay first,
    // since front() needs a character.
    if (row.sample.empty() || row.sample.find("..") != std::string::npos || row.sample.front() == '/') {
        row.problem = "the sample must be a file under samples/";
    }
    return row;
}

std::vector<ConformanceRow> ReadConformanceRows(const std::string &casesFolder) {
    std::vector<std::filesystem::path> tables;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives no rows instead of an exception.
    for (const auto &entry : std::filesystem::directory_iterator(casesFolder, error)) {
        if (entry.path().extension() == ".tsv") tables.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the row order and the numbering of repeated
    // names the same from run to run.
    std::sort(tables.begin(), tables.end());
    std::vector<ConformanceRow> rows;
    std::map<std::string, int> names;
    for (const auto &table : tables) {
        std::ifstream in(table);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            // Counted before comments and blank lines are skipped, so the number matches the line
            // in the file.
            ++number;
            if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos) continue;
            ConformanceRow row = ParseConformanceRow(line);
            row.table = table.filename().string();
            row.line = number;
            std::string name = row.sample;
            if (row.colour == ColourConversion::System) name += "_system_colour";
            if (row.sample.empty()) {
                name = row.table;
                name += '_';
                name += std::to_string(number);
            }
            row.testName = TestNameFor(name);
            // The map holds how often a name was used before: a second "a.avi" becomes "a_avi_2",
            // a third "a_avi_3". googletest refuses duplicate names within a suite.
            if (int seen = names[row.testName]++; seen > 0) {
                row.testName += '_';
                row.testName += std::to_string(seen + 1);
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace dovu::test
