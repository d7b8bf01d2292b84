// Decoding speed: every committed sample decoded through our module and
// through libavcodec's decoder for the same stream, from the same packets
// held in memory.  Our modules write BGR24; libavcodec writes its native
// format (pal8, rgb555 or rgb24), so its figures leave out a conversion that
// ours include.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dovu/codec.h"

namespace {

struct Stream {
    std::string name;
    AVCodecParameters *parameters = nullptr;
    std::vector<std::vector<std::uint8_t>> packets;
};

CodecProcedure ProcedureFor(const AVCodecParameters &parameters) {
    switch (parameters.codec_id) {
#ifdef DOVU_BENCH_DOVURGB
        case AV_CODEC_ID_RAWVIDEO: return parameters.bits_per_coded_sample == 8 ? dovuRGBEntry : nullptr;
#endif
#ifdef DOVU_BENCH_DOVUCVID
        case AV_CODEC_ID_CINEPAK: return dovuCVIDEntry;
#endif
#ifdef DOVU_BENCH_DOVUCRAM
        case AV_CODEC_ID_MSVIDEO1: return dovuCRAMEntry;
#endif
#ifdef DOVU_BENCH_DOVURLE
        case AV_CODEC_ID_MSRLE: return dovuRLEEntry;
#endif
        default: return nullptr;
    }
}

bool ReadStream(const std::filesystem::path &path, Stream &stream) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return false;
    }
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&format);
        return false;
    }
    stream.name = path.filename().string();
    stream.parameters = avcodec_parameters_alloc();
    avcodec_parameters_copy(stream.parameters, format->streams[index]->codecpar);
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) stream.packets.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return true;
}

// Uncompressed rows are padded to 4 bytes in the file; the module reads
// unpadded rows.
std::vector<std::uint8_t> Unpadded(const std::vector<std::uint8_t> &frame, std::uint32_t width, std::uint32_t height) {
    const std::size_t stride = (width + 3u) & ~3u;
    std::vector<std::uint8_t> rows(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height && (y + 1) * stride <= frame.size(); ++y) {
        std::memcpy(rows.data() + std::size_t{y} * width, frame.data() + y * stride, width);
    }
    return rows;
}

void DecodeWithModule(benchmark::State &state, const Stream *stream, CodecProcedure procedure) {
    const AVCodecParameters &parameters = *stream->parameters;
    std::vector<PaletteEntry> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = PaletteEntry{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
    VideoFormatHeader source{};
    source.width = static_cast<std::uint32_t>(parameters.width);
    source.height = static_cast<std::uint32_t>(parameters.height);
    source.bitCount = parameters.codec_id == AV_CODEC_ID_CINEPAK ? 24 : static_cast<std::uint16_t>(parameters.bits_per_coded_sample);
    source.palette = palette.data();
    std::vector<std::vector<std::uint8_t>> frames = stream->packets;
    if (parameters.codec_id == AV_CODEC_ID_RAWVIDEO) {
        for (auto &frame : frames) frame = Unpadded(frame, source.width, source.height);
    }
    CodecOpenRecord open{CODEC_OPEN_DECOMPRESS, 0, &source, nullptr};
    std::uint32_t handle = 0;
    if (procedure(&handle, CODEC_OPEN, reinterpret_cast<std::uintptr_t>(&open), 0) != 0) {
        state.SkipWithError("the module refused the open");
        return;
    }
    std::vector<std::uint8_t> picture(std::size_t{source.width} * source.height * 3);
    for (auto _ : state) {
        for (const auto &frame : frames) {
            DecompressRecord record{0, frame.empty() ? CODEC_DECOMPRESS_SKIP : 0u,
                                    static_cast<std::uint32_t>(frame.size()), frame.data(),
                                    static_cast<std::uint32_t>(picture.size()), picture.data(), &record};
            procedure(&handle, CODEC_DECOMPRESS, reinterpret_cast<std::uintptr_t>(&record), 0);
        }
        benchmark::DoNotOptimize(picture.data());
    }
    procedure(&handle, CODEC_CLOSE, 0, 0);
    state.counters["frames/s"] = benchmark::Counter(double(frames.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void DecodeWithLibavcodec(benchmark::State &state, const Stream *stream) {
    const AVCodec *codec = avcodec_find_decoder(stream->parameters->codec_id);
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->parameters);
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("libavcodec refused the stream");
        avcodec_free_context(&context);
        return;
    }
    for (auto _ : state) {
        avcodec_flush_buffers(context);
        for (const auto &bytes : stream->packets) {
            if (av_new_packet(packet, static_cast<int>(bytes.size())) < 0) break;
            if (!bytes.empty()) std::memcpy(packet->data, bytes.data(), bytes.size());
            if (avcodec_send_packet(context, packet) == 0) {
                while (avcodec_receive_frame(context, frame) == 0) benchmark::DoNotOptimize(frame->data[0]);
            }
            av_packet_unref(packet);
        }
    }
    avcodec_free_context(&context);
    av_packet_free(&packet);
    av_frame_free(&frame);
    state.counters["frames/s"] =
        benchmark::Counter(double(stream->packets.size()), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char **argv) {
    av_log_set_level(AV_LOG_QUIET);
    static std::vector<Stream> streams;
    const char *folder = std::getenv("DOVU_SAMPLES_DIR");
    std::filesystem::path samples = folder ? folder : DOVU_SAMPLES_DIR;
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(samples)) {
        for (const auto &entry : std::filesystem::directory_iterator(samples)) {
            if (entry.path().extension() == ".avi") files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    streams.reserve(files.size());
    for (const auto &file : files) {
        Stream stream;
        if (ReadStream(file, stream) && ProcedureFor(*stream.parameters) != nullptr) streams.push_back(std::move(stream));
    }
    for (const Stream &stream : streams) {
        benchmark::RegisterBenchmark(("dovu/" + stream.name).c_str(), DecodeWithModule, &stream,
                                     ProcedureFor(*stream.parameters));
        benchmark::RegisterBenchmark(("libavcodec/" + stream.name).c_str(), DecodeWithLibavcodec, &stream);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
