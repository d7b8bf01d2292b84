// SPDX-License-Identifier: BSD-2-Clause
// Times as a user writes and reads them: --start's seconds or
// [HH:]MM:SS[.fraction], as ffplay's -ss takes them, and the clock of the
// window's title.
#pragma once

#include <optional>
#include <string>

namespace dovu::host {

// "90", "2.5", "1:30", "01:02:03.25"; none for anything else (minutes and
// seconds after a colon are below 60).
std::optional<double> ParseTimeText(const std::string &text);

// "0:01.200", "1:02:03.250": minutes and seconds, hours when there are any.
std::string TimeText(double seconds);

}  // namespace dovu::host
