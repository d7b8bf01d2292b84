// SPDX-License-Identifier: BSD-2-Clause
#include "output/hidden_name.h"

#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>

namespace dovu::host {

namespace {

// The seed of this thread's names: from the system's random source, or from
// the clock, the process and the thread where that gives nothing.
std::uint64_t Seed() {
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(getpid()) << 40) ^ static_cast<std::uint64_t>(gettid());
}

// splitmix64: every call a new 64-bit value, well mixed from a counter.
std::uint64_t NextBits() {
    thread_local std::uint64_t state = Seed();
    state += 0x9e3779b97f4a7c15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

}  // namespace

std::string FolderOf(const std::string &path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string HiddenNameBeside(const std::string &path) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::filesystem::path target(path);
    // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) in Release
    // builds about "." + std::string.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += '.';
    std::uint64_t bits = NextBits();
    for (int i = 0; i < 6; ++i) {
        hidden += kLetters[bits % (sizeof kLetters - 1)];
        bits /= sizeof kLetters - 1;
    }
    return (target.parent_path() / hidden).string();
}

}  // namespace dovu::host
