// SPDX-License-Identifier: BSD-2-Clause
// The table of the outputs a play request can ask for.
#pragma once

#include <memory>
#include <vector>

#include "output/output.h"
#include "playback/player.h"

namespace dovu::host {

// The outputs `request` asks for, in the order the run drives them (the
// sound first: it is written whole before the pictures).
std::vector<std::unique_ptr<Output>> OutputsFor(const PlayRequest &request);

}  // namespace dovu::host
