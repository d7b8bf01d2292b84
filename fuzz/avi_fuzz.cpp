// The AVI reader on hostile files, and the player's driver behind it: every
// chunk the reader reports must lie inside the file, and palette changes
// and uncompressed frames go through the driver into DOVURGB.  What was
// read is also converted, as --avi and --wav do, into /dev/null: the AVI
// writer's plan must hold for every chunk (a small RIFF limit takes it into
// the OpenDML layout).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dovu/codec.h"
#include "frame/module_entries.h"
#include "fuzz/fuzz_support.h"
#include "output/avi_conversion.h"
#include "media/avi/avi_reader.h"
#include "media/avi/avi_track.h"
#include "playback/stream_decoder.h"
#include "output/wav_writer.h"

namespace {

void Convert(const dovu::host::ByteSpan bytes, const dovu::host::AviFile &file) {
    for (const dovu::host::AviAudioChunk &chunk : file.audioChunks) {
        if (!bytes.Has(chunk.offset, chunk.size) || chunk.before > file.chunks.size()) std::abort();
    }
    static std::FILE *const sink = std::fopen("/dev/null", "wb");
    if (sink == nullptr) return;
    for (const dovu::host::AviStreamInfo &stream : file.streams) {
        if (stream.formatSize != 0 && !bytes.Has(stream.formatOffset, stream.formatSize)) std::abort();
        if (dovu::host::CheckWavStream(stream).empty() && !dovu::host::WriteWav(sink, bytes, file, stream)) std::abort();
    }
    if (file.frameCount > 64) return;
    const std::vector<std::uint8_t> picture(4 * 3 * 3, 0x80);
    dovu::host::AviConversion conversion(sink, bytes, file, 4, 3, 4096);
    if (!conversion.Check().empty()) return;
    if (!conversion.Start()) std::abort();
    for (std::size_t i = 0; i < file.chunks.size(); ++i) {
        if (!conversion.BeforeChunk(i)) std::abort();
        if (file.chunks[i].kind == dovu::host::AviChunkKind::Frame && !conversion.Frame(picture.data())) std::abort();
    }
    if (!conversion.Finish()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const dovu::host::ByteSpan bytes(data, size);
    const dovu::host::AviReadResult read = dovu::host::ReadAvi(bytes);
    if (!read.file) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    const dovu::host::AviFile &file = *read.file;
    std::uint32_t frames = 0;
    for (const dovu::host::AviChunk &chunk : file.chunks) {
        if (!bytes.Has(chunk.offset, chunk.size)) std::abort();
        if (chunk.kind == dovu::host::AviChunkKind::Frame) ++frames;
    }
    if (frames != file.frameCount || file.video.paletteEntries > 256) std::abort();
    Convert(bytes, file);

    // Drive small uncompressed pictures through the expander as the player does.
    const dovu::host::AviVideoFormat &video = file.video;
    const std::int64_t height = video.height < 0 ? -std::int64_t{video.height} : video.height;
    if (!video.uncompressed() || video.width <= 0 || height == 0 ||
        std::int64_t{video.width} * height > static_cast<std::int64_t>(dovu::fuzz::kMaxArea)) {
        return 0;
    }
    dovu::host::AviVideoFormat format = video;
    format.bitCount = 8;
    std::string error;
    auto decoder = dovu::host::StreamDecoder::Open(dovuRGBEntry, "DOVURGB", dovu::host::AviStreamFormat(format), error);
    if (!decoder) return 0;
    int decoded = 0;
    for (const dovu::host::AviChunk &chunk : file.chunks) {
        // An exact-size copy, so that a read past the chunk is caught.
        std::vector<std::uint8_t> payload(data + chunk.offset, data + chunk.offset + chunk.size);
        payload.shrink_to_fit();
        if (chunk.kind == dovu::host::AviChunkKind::PaletteChange) {
            decoder->ChangePalette(payload.data(), static_cast<std::uint32_t>(payload.size()));
        } else {
            if (decoder->DecodeFrame(payload.data(), static_cast<std::uint32_t>(payload.size())).result != 0) {
                std::abort();
            }
            if (++decoded == 16) break;
        }
    }
    return 0;
}
