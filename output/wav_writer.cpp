#include "output/wav_writer.h"

#include <cstdint>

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

// The stream's length in sample frames, for the fact chunk that formats
// other than PCM carry: the stream's duration (its chunks in the header's
// units of scale / rate seconds) times the sample rate.  0 when the header
// gives no rate.
std::uint32_t SampleFrames(const AudioTrack &track) {
    const StreamHeader &header = track.header;
    if (header.scale == 0 || header.rate == 0) return 0;
    const double units = header.sampleSize != 0 ? static_cast<double>(track.bytes / header.sampleSize)
                                                : static_cast<double>(track.packets.size());
    const double frames = units * header.scale / header.rate * track.sampleRate + 0.5;
    return frames >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(frames);
}

}  // namespace

std::string CheckWavTrack(const AudioTrack &track) {
    const std::string name = "stream " + std::to_string(track.number);
    if (!track.notCopied.empty()) return name + " cannot be copied into a WAV: " + track.notCopied;
    if (track.format.size() < kWaveFormatSize) return name + " has no whole audio format (strf)";
    if (track.bytes > kLargestData) return name + " holds more sound than a WAV file can (4 GiB)";
    return "";
}

bool WriteWav(std::FILE *out, ByteSpan file, const AudioTrack &track) {
    const auto formatSize = static_cast<std::uint32_t>(track.format.size());
    const std::uint32_t formatPad = formatSize & 1;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(track.bytes);
    const std::uint32_t dataPad = dataSize & 1;
    // Formats other than PCM say how many sample frames the data hold.
    const bool fact = track.formatTag != kPcm;
    const std::uint32_t riffSize = 4 + 8 + formatSize + formatPad + (fact ? 12 : 0) + 8 + dataSize + dataPad;
    bool ok = Put(out, "RIFF", 4) && Put32(out, riffSize) && Put(out, "WAVE", 4) && Put(out, "fmt ", 4) &&
              Put32(out, formatSize) && Put(out, track.format.data(), formatSize) &&
              (formatPad == 0 || Put(out, "", 1));
    ok = ok && (!fact || (Put(out, "fact", 4) && Put32(out, 4) && Put32(out, SampleFrames(track))));
    ok = ok && Put(out, "data", 4) && Put32(out, dataSize);
    for (const AudioPacket &packet : track.packets) {
        if (!ok) return false;
        ok = Put(out, file.At(packet.offset), packet.size);
    }
    return ok && (dataPad == 0 || Put(out, "", 1)) && std::fflush(out) == 0;
}

}  // namespace dovu::host
