// SPDX-License-Identifier: BSD-2-Clause
// Memory figures for the benchmark report: the peak resident size of the
// player decoding a file, and the bytes a Cinepak instance holds.
#pragma once

#include <cstdint>
#include <string>

#include "bench/our_decoder.h"

namespace dovu::bench {

// Runs `player --raw file` through the small launcher dovu-peak-rss
// (standard output to /dev/null, no shell) and gives the player's peak
// resident size in KiB.  On failure, or when the player does not exit 0,
// gives false and a reason.
bool PlayerPeakResidentKib(const std::string &launcher, const std::string &player, const std::string &file, long &kib,
                           std::string &error);

struct InstanceMemory {
    std::int64_t bytes = 0;  // held after the first frames
    std::int64_t blocks = 0;
    std::int64_t bytesAfterClose = 0;
    std::int64_t blocksAfterClose = 0;
    std::uint32_t frames = 0;  // frames decoded
};

// Opens a Cinepak instance (the module linked into this program, whose page
// allocator is ours to count) on `clip`, decodes its first `frames` frames
// and counts what it holds, then closes it and counts again.
bool CinepakInstanceMemory(const OurClip &clip, std::uint32_t frames, InstanceMemory &memory, std::string &error);

}  // namespace dovu::bench
