// SPDX-License-Identifier: BSD-2-Clause
// The PCM the audio decoder gives: interleaved sample frames in one of the
// forms WAV files hold, little-endian whatever the machine: 8-bit offset
// binary, signed 16, 24 and 32-bit integers, or 32 and 64-bit floats.
#pragma once

#include <cstdint>
#include <string>

namespace dovu::host {

struct PcmFormat {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bits = 16;
    bool isFloat = false;
    // The speakers of the channels, as WAVE_FORMAT_EXTENSIBLE lists them
    // (bit 0 front left, 1 front right, 2 front centre, ...).
    std::uint32_t channelMask = 0;

    std::uint32_t frameBytes() const { return std::uint32_t{channels} * (bits / 8u); }
    // The byte that silence is made of.
    std::uint8_t silence() const { return bits == 8 && !isFloat ? 0x80 : 0x00; }
    // As ffmpeg names the codec of such data: "pcm_s16le", "pcm_u8", "pcm_f32le".
    std::string name() const {
        if (isFloat) return "pcm_f" + std::to_string(bits) + "le";
        return bits == 8 ? "pcm_u8" : "pcm_s" + std::to_string(bits) + "le";
    }
};

}  // namespace dovu::host
