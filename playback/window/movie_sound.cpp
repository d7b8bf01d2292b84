// SPDX-License-Identifier: BSD-2-Clause
#include "playback/window/movie_sound.h"

namespace dovu::host {

namespace {

// Sound queued ahead of the device: enough to outlast a slow frame's decoding.
constexpr double kLead = 0.5;

SoundFormat FormatOf(const PcmFormat &pcm) {
    return {.channels = pcm.channels, .sampleRate = pcm.sampleRate, .bits = pcm.bits, .isFloat = pcm.isFloat};
}

}  // namespace

// A file with no audio track, when no stream was asked for, gives nullptr with `error` untouched
// and `refused` false, so a null result alone does not mean a failure.
std::unique_ptr<MovieSound> MovieSound::Open(const Movie &movie, ByteSpan bytes, std::optional<std::uint32_t> stream,
                                             std::string &error, bool &refused) {
    refused = false;
    std::optional<std::size_t> track;
    for (const StreamEntry &entry : movie.streams) {
        // With a number given, only the entry bearing it passes, whatever its kind, so that the
        // next check can report a stream that is not audio. Without one, entries lacking an audio
        // track are skipped.
        if (stream ? entry.number != *stream : !entry.audioTrack) continue;
        if (!entry.audioTrack) {
            error = "--audio-stream " + std::to_string(*stream) + ": stream " + std::to_string(entry.number) +
                    " is not an audio stream";
            return nullptr;
        }
        track = *entry.audioTrack;
        break;
    }
    if (!track) {
        if (stream)
            error = "--audio-stream " + std::to_string(*stream) + ": the file has no stream " + std::to_string(*stream);
        return nullptr;
    }
    // The object has no decoder or device until OpenTrack succeeds, and the other methods
    // dereference both unchecked, so it is handed out only after that.
    std::unique_ptr<MovieSound> sound(new MovieSound(movie, bytes));
    if (!sound->OpenTrack(*track, error)) {
        refused = true;
        return nullptr;
    }
    return sound;
}

// The members change only once both decoder and device are open, so a failed attempt leaves the
// current track, its decoder and its device as they were.
bool MovieSound::OpenTrack(std::size_t track, std::string &error) {
    std::unique_ptr<AudioDecoder> decoder = AudioDecoder::Open(bytes_, movie_.audio[track], {}, error);
    if (!decoder) {
        error = "stream " + std::to_string(movie_.audio[track].number) + ": " + error;
        return false;
    }
    // A device of the track's own format: the samples go out as decoded.
    const SoundFormat format = FormatOf(decoder->format());
    // The open device is kept only if all four properties match; going from 44100 to 48000 samples
    // a second, for instance, opens another.
    if (!output_ || output_->format().channels != format.channels ||
        output_->format().sampleRate != format.sampleRate || output_->format().bits != format.bits ||
        output_->format().isFloat != format.isFloat) {
        std::unique_ptr<SoundOutput> output = SoundOutput::Open(format, error);
        if (!output) return false;
        output_ = std::move(output);
    }
    decoder_ = std::move(decoder);
    track_ = track;
    decoded_ = false;
    return true;
}

// Decoder and device both move to the new time before Feed queues anything. Clearing decoded_ lets
// Feed run again after a track that had reached its end.
void MovieSound::Restart(double seconds) {
    decoder_->Restart(seconds);
    output_->Restart(seconds);
    decoded_ = false;
    Feed();
}

void MovieSound::Feed() {
    AudioDecoder::Block block;
    // The lead is checked before each block, so it can overshoot by up to one block: with 0.45 s
    // queued, a 0.1 s block is still added, giving 0.55 s.
    while (!decoded_ && output_->Ahead() < kLead) {
        if (!decoder_->Next(block)) {
            decoded_ = true;
            break;
        }
        output_->Queue(block.bytes, block.size);
    }
}

bool MovieSound::NextTrack(double seconds) {
    // Tries the other tracks in order, wrapping round: from track 1 of 3 it tries 2, then 0. With
    // a single track the loop never runs.
    for (std::size_t step = 1; step < movie_.audio.size(); ++step) {
        const std::size_t candidate = (track_ + step) % movie_.audio.size();
        std::string error;
        // Read before OpenTrack, which may replace the device and with it the paused state.
        const bool paused = output_->paused();
        if (!OpenTrack(candidate, error)) continue;
        output_->Pause(paused);
        Restart(seconds);
        return true;
    }
    return false;
}

}  // namespace dovu::host
