// SPDX-License-Identifier: BSD-2-Clause
#include "output/wav_writer.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "media/sound/sound_codec.h"
#include "output/wave_format.h"
#include "platform/byte_writer.h"

namespace dovu::host {

namespace {

// WAVEFORMAT: tag, channels, rate, bytes a second, block align.
constexpr std::uint32_t kWaveFormatSize = 14;
constexpr std::uint16_t kPcm = 1;
// RIFF sizes are 32 bits; the header and format come on top of the data.
constexpr std::uint64_t kLargestData = 0xFFFFFFFFu - 4096;

bool Put(std::FILE *out, const void *data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, out) == size;
}

bool Put32(std::FILE *out, std::uint32_t value) {
    std::uint8_t bytes[4];
    StoreLe32(bytes, value);
    return Put(out, bytes, 4);
}

std::uint32_t Clamped32(double value) {
    if (!(value > 0)) return 0;
    return value >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// Everything before the data: RIFF, WAVE, the format chunk (padded to an
// even size), the fact chunk when `frames` is given, and the data chunk's
// header; the data, padded to an even size, follow.
bool PutHeader(std::FILE *out, const std::vector<std::uint8_t> &format, const std::optional<std::uint32_t> &frames,
               std::uint32_t dataSize) {
    const auto formatSize = static_cast<std::uint32_t>(format.size());
    const std::uint32_t formatPad = formatSize & 1;
    const std::uint32_t riffSize = 4 + 8 + formatSize + formatPad + (frames ? 12 : 0) + 8 + dataSize + (dataSize & 1);
    bool ok = Put(out, "RIFF", 4) && Put32(out, riffSize) && Put(out, "WAVE", 4) && Put(out, "fmt ", 4) &&
              Put32(out, formatSize) && Put(out, format.data(), formatSize) && (formatPad == 0 || Put(out, "", 1));
    ok = ok && (!frames || (Put(out, "fact", 4) && Put32(out, 4) && Put32(out, *frames)));
    return ok && Put(out, "data", 4) && Put32(out, dataSize);
}

std::string TooLarge(const AudioTrack &track) {
    return "stream " + std::to_string(track.number) + " holds more sound than a WAV file can (4 GiB)";
}

// The stream's length in sample frames, for the fact chunk of a copy: the
// stream's duration (its chunks in the AVI header's units of scale / rate
// seconds) times the sample rate, else the duration the container gives.
std::uint32_t SampleFrames(const AudioTrack &track) {
    const StreamHeader &header = track.header;
    if (header.scale == 0 || header.rate == 0) return Clamped32(std::round(track.durationSeconds * track.sampleRate));
    const double units = header.sampleSize != 0 ? static_cast<double>(track.bytes / header.sampleSize)
                                                : static_cast<double>(track.packets.size());
    return Clamped32(units * header.scale / header.rate * track.sampleRate + 0.5);
}

// The format a copy is written with: the track's own, or one made of its
// fields and its WAVE format tag.
std::vector<std::uint8_t> CopyFormat(const AudioTrack &track, std::uint16_t tag) {
    if (!track.format.empty()) return track.format;
    const std::uint16_t blockAlign =
        track.pcm ? static_cast<std::uint16_t>(track.channels * (track.pcm->bits / 8u)) : track.blockAlign;
    const std::uint32_t bytesPerSecond = track.pcm ? track.sampleRate * blockAlign : track.bytesPerSecond;
    std::vector<std::uint8_t> format(18 + track.extradata.size());
    StoreLe16(format.data(), tag);
    StoreLe16(format.data() + 2, track.channels);
    StoreLe32(format.data() + 4, track.sampleRate);
    StoreLe32(format.data() + 8, bytesPerSecond);
    StoreLe16(format.data() + 12, blockAlign);
    StoreLe16(format.data() + 14, track.bitsPerSample);
    StoreLe16(format.data() + 16, static_cast<std::uint16_t>(track.extradata.size()));
    std::copy(track.extradata.begin(), track.extradata.end(), format.begin() + 18);
    return format;
}

}  // namespace

bool WritePcmWav(std::FILE *out, bool seekable, AudioDecoder &decoder, std::string &problem) {
    const PcmFormat &pcm = decoder.format();
    const std::vector<std::uint8_t> format = WaveFormatOf(pcm);
    AudioDecoder::Block block;
    std::uint64_t size = 0;
    if (!seekable) {
        // A pipe takes the header first: the sound is sized by a decoding of its own.
        while (decoder.Next(block)) size += block.size;
        if (size > kLargestData) {
            problem = "the sound holds more than a WAV file can (4 GiB)";
            return false;
        }
        decoder.Restart(0);
    }
    auto frames = [&]() -> std::optional<std::uint32_t> {
        if (!pcm.isFloat) return std::nullopt;
        return static_cast<std::uint32_t>(size / pcm.frameBytes());
    };
    if (!PutHeader(out, format, frames(), static_cast<std::uint32_t>(size))) return false;
    std::uint64_t written = 0;
    while (decoder.Next(block)) {
        written += block.size;
        if (written > kLargestData) {
            problem = "the sound holds more than a WAV file can (4 GiB)";
            return false;
        }
        if (!Put(out, block.bytes, block.size)) return false;
    }
    if ((written & 1) != 0 && !Put(out, "", 1)) return false;
    if (seekable) {
        size = written;
        if (std::fflush(out) != 0 || std::fseek(out, 0, SEEK_SET) != 0) return false;
        if (!PutHeader(out, format, frames(), static_cast<std::uint32_t>(size))) return false;
    }
    return std::fflush(out) == 0;
}

std::string CheckWavCopy(const AudioTrack &track) {
    const std::string name = "stream " + std::to_string(track.number);
    if (!track.notCopied.empty()) return name + " cannot be copied into a WAV: " + track.notCopied;
    if (!track.hasFormat || (!track.format.empty() && track.format.size() < kWaveFormatSize)) {
        return name + " has no whole audio format";
    }
    if (track.format.empty() && !WaveFormatTagOf(track)) {
        return name + " is " + track.codeText +
               ", which has no WAVE format tag: --audio-copy cannot keep it in a WAV file (without it the sound is "
               "decoded)";
    }
    if (track.bytes > kLargestData) return TooLarge(track);
    return "";
}

bool WriteWavCopy(std::FILE *out, ByteSpan file, const AudioTrack &track) {
    const std::vector<std::uint8_t> format = CopyFormat(track, WaveFormatTagOf(track).value_or(0));
    const std::uint16_t tag = static_cast<std::uint16_t>(format[0] | format[1] << 8);
    const std::uint32_t dataSize = static_cast<std::uint32_t>(track.bytes);
    // Formats other than PCM say how many sample frames the data hold.
    const std::optional<std::uint32_t> frames =
        tag != kPcm ? std::optional<std::uint32_t>(SampleFrames(track)) : std::nullopt;
    bool ok = PutHeader(out, format, frames, dataSize);
    for (const AudioPacket &packet : track.packets) {
        if (!ok) return false;
        ok = Put(out, file.At(packet.offset), packet.size);
    }
    return ok && ((dataSize & 1) == 0 || Put(out, "", 1)) && std::fflush(out) == 0;
}

}  // namespace dovu::host
