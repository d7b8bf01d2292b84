// SPDX-License-Identifier: BSD-2-Clause
// Names of the WAVEFORMATEX format tags an AVI file's audio stream is
// likely to carry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace dovu::host {

// "PCM", "IMA ADPCM", ...; empty for a tag not known here.
inline std::string AudioFormatName(std::uint16_t tag) {
    switch (tag) {
        case 0x0001: return "PCM";
        case 0x0002: return "MS ADPCM";
        case 0x0003: return "IEEE float";
        case 0x0006: return "A-law";
        case 0x0007: return "\xc2\xb5-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0022: return "TrueSpeech";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG layer 1/2";
        case 0x0055: return "MPEG layer 3";
        case 0x00FF: return "AAC";
        case 0x0161: return "WMA";
        case 0x2000: return "AC-3";
        case 0x2001: return "DTS";
        case 0xFFFE: return "extensible";
        default: return "";
    }
}

// The name with its number, or the number alone: "PCM (0x0001)", "format 0x1234".
inline std::string AudioFormatText(std::uint16_t tag) {
    char number[8];
    std::snprintf(number, sizeof number, "0x%04x", tag);
    const std::string name = AudioFormatName(tag);
    return name.empty() ? "format " + std::string(number) : name + " (" + number + ")";
}

}  // namespace dovu::host
