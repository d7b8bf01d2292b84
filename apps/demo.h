// SPDX-License-Identifier: BSD-2-Clause
// dovuplay --demo: plays every bundled sample into a folder of its own.
#pragma once

#include <string>

namespace dovu::host {

// The folder of bundled samples, or an empty string when none is found.
std::string FindSamplesFolder();

// Plays the samples into `folder` and prints where the results are.
// Gives the program's exit status.
int RunDemo(const std::string &folder, bool progress);

}  // namespace dovu::host
