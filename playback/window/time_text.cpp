// SPDX-License-Identifier: BSD-2-Clause
#include "playback/window/time_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace dovu::host {

namespace {

// Reads a typed time field by field and writes a time back as text. Digits accepts one to nine
// decimal digits and nothing else, so signs, spaces, exponents and empty fields are turned away
// before std::stod sees them.
bool Digits(const std::string &text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::optional<double> ParseTimeText(const std::string &text) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1) {
        fields.push_back(text.substr(from, colon - from));
    }
    std::string last = text.substr(from);
    if (fields.size() > 2) return std::nullopt;
    // The fraction belongs to the seconds, the last field.
    std::string fraction;
    if (const std::size_t point = last.find('.'); point != std::string::npos) {
        fraction = last.substr(point + 1);
        last.resize(point);
        // A point needs digits after it: "5." is refused here, and ".5" below for its empty whole
        // part.
        if (!Digits(fraction)) return std::nullopt;
    }
    fields.push_back(last);
    double seconds = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!Digits(fields[i])) return std::nullopt;
        const double value = std::stod(fields[i]);
        // After a colon, minutes and seconds are at most two digits, below 60.
        if (i > 0 && (fields[i].size() > 2 || value >= 60)) return std::nullopt;
        // Each field moves the earlier ones up by 60: "1:02:03.25" goes 1, 62, 3723, and the
        // fraction makes it 3723.25.
        seconds = seconds * 60 + value;
    }
    if (!fraction.empty()) seconds += std::stod("0." + fraction);
    return seconds;
}

std::string TimeText(double seconds) {
    // Rounded to milliseconds before splitting, so a carry reaches the minutes: 59.9996 gives
    // "1:00.000", not "0:60.000". Negative times count as 0.
    const long long millis = std::llround(std::max(0.0, seconds) * 1000);
    const long long hours = millis / 3600000;
    const long long minutes = millis / 60000 % 60;
    const double rest = static_cast<double>(millis % 60000) / 1000;
    char text[48];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%06.3f", hours, minutes, rest);
    } else {
        std::snprintf(text, sizeof text, "%lld:%06.3f", minutes, rest);
    }
    return text;
}

}  // namespace dovu::host
