// SPDX-License-Identifier: BSD-2-Clause
// dovuCodecEntry's walk over hostile code strings, against a scripted fake
// registry function defined here (it takes the place of the registry
// library's).  The string sits in an allocation of exactly its size, so a
// read past the terminating zero is caught; each code must get a fresh
// record, then the same record back as the fake left it, as often as the
// fake answers 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dovu/codecreg.h"
#include "frame/module_entries.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Script {
    std::vector<std::uint32_t> codes;   // what the string should yield, in order
    std::vector<std::uint8_t> repeats;  // answers of 0 before the non-zero one, per code
    std::size_t code = 0;               // the code being removed
    std::size_t callsForCode = 0;
    std::uint8_t left[CODEC_REGISTRY_RECORD_SIZE];  // the record as the fake left it
    std::uint8_t scribble = 0;
    std::size_t calls = 0;
};

Script script;

std::uint32_t LoadLittleEndian(const std::uint8_t *at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

}  // namespace

extern "C" std::uint32_t mmioCodecRegistry(void *recordAddress, std::uint32_t flags) {
    auto *record = static_cast<std::uint8_t *>(recordAddress);
    ++script.calls;
    if (flags != 0x802u || script.code >= script.codes.size()) std::abort();
    if (script.callsForCode == 0) {
        if (LoadLittleEndian(record) != CODEC_REGISTRY_RECORD_SIZE) std::abort();
        if (LoadLittleEndian(record + 300) != script.codes[script.code]) std::abort();
        for (std::size_t i = 4; i < CODEC_REGISTRY_RECORD_SIZE; ++i) {
            if ((i < 300 || i >= 304) && record[i] != 0) std::abort();
        }
    } else if (std::memcmp(record, script.left, sizeof script.left) != 0) {
        std::abort();
    }
    // Write into the record, as a registry may, and remember what was left.
    record[4 + script.scribble % 296] ^= 0x5A;
    record[304 + script.scribble % 100] = script.scribble;
    ++script.scribble;
    std::memcpy(script.left, record, sizeof script.left);

    if (script.callsForCode < script.repeats[script.code]) {
        ++script.callsForCode;
        return 0;
    }
    ++script.code;
    script.callsForCode = 0;
    return 1 + script.scribble % 7;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    dovu::fuzz::FuzzInput input(data, size);
    const std::uint8_t repeatSeed = input.u8();
    std::vector<std::uint8_t> string = input.take(input.remaining());
    string.push_back(0);
    string.shrink_to_fit();

    script = Script{};
    std::size_t expectedCalls = 0;
    for (std::size_t k = 0; k + 3 < string.size(); k += 4) {
        if (string[k] == 0 || string[k + 1] == 0 || string[k + 2] == 0 || string[k + 3] == 0) break;
        script.codes.push_back(CODEC_CODE_VALUE(string[k], string[k + 1], string[k + 2], string[k + 3]));
        script.repeats.push_back(static_cast<std::uint8_t>((repeatSeed >> (script.codes.size() % 4 * 2)) & 3));
        expectedCalls += script.repeats.back() + 1u;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(string.data());
    if (dovuCodecEntry(1, 2, 3, address) != address) std::abort();
    if (script.code != script.codes.size() || script.calls != expectedCalls) std::abort();
    if (dovuCodecEntry(0, 0, 0, 0) != 0 || script.calls != expectedCalls) std::abort();
    return 0;
}
