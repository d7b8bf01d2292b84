// SPDX-License-Identifier: BSD-2-Clause
#include "playback/window/frame_cursor.h"

#include <algorithm>

namespace dovu::host {

FrameCursor::FrameCursor(const VideoTrack &track, ByteSpan bytes, std::string moduleName, DecoderOpener open)
    : track_(track),
      bytes_(bytes),
      moduleName_(std::move(moduleName)),
      open_(std::move(open)),
      index_(track),
      incomplete_(index_.frames(), false) {}

bool FrameCursor::Reopen() {
    decoder_.reset();  // a module holds few instances: the old one goes first
    std::string error;
    decoder_ = open_(error);
    if (!decoder_) return Fail(error);
    nextSample_ = 0;
    frame_ = 0;
    return true;
}

// Samples in order from the next one up to and including `frame`'s.
bool FrameCursor::DecodeThrough(std::uint32_t frame) {
    const std::size_t last = index_.SampleOf(frame);
    for (; nextSample_ <= last; ++nextSample_) {
        const TrackSample &sample = track_.samples[nextSample_];
        std::uint32_t size = 0;
        const std::uint8_t *data = SampleBytes(bytes_, sample, sampleBytes_, size);
        if (sample.kind == TrackSampleKind::PaletteChange) {
            if (!decoder_->ChangePalette(data, size) && damage_.empty()) {
                damage_ = "a palette change is cut short";
            }
            continue;
        }
        ++frame_;
        const FrameOutcome decoded = decoder_->DecodeFrame(data, size);
        if (decoded.result != CODEC_DONE) {
            return Fail("the module " + moduleName_ + " answered " + std::to_string(decoded.result) + " to frame " +
                        std::to_string(frame_));
        }
        if (decoded.incomplete) {
            if (damage_.empty()) damage_ = ShortFrameText(track_.format, frame_, size);
            incomplete_[frame_ - 1] = true;
        }
        furthest_ = std::max(furthest_, frame_);
    }
    return true;
}

bool FrameCursor::Next() {
    if (frame_ >= frames()) return Fail("there is no frame after frame " + std::to_string(frame_));
    if (!decoder_ && !Reopen()) return false;
    return DecodeThrough(frame_ + 1);
}

bool FrameCursor::SeekTo(std::uint32_t frame) {
    if (frame < 1 || frame > frames()) return Fail("there is no frame " + std::to_string(frame));
    if (decoder_ && frame == frame_) return true;
    const std::uint32_t key = index_.KeyFrameAtOrBefore(frame);
    // Forward with no key frame passed: the frames decoded so far are the
    // ones a start from the key frame would decode.
    if (!decoder_ || frame < frame_ || key > frame_) {
        if (!Reopen()) return false;
        // The palette as it stands at the key frame, its frames not decoded.
        const std::size_t keySample = index_.SampleOf(key);
        for (; nextSample_ < keySample; ++nextSample_) {
            const TrackSample &sample = track_.samples[nextSample_];
            if (sample.kind != TrackSampleKind::PaletteChange) continue;
            std::uint32_t size = 0;
            const std::uint8_t *data = SampleBytes(bytes_, sample, sampleBytes_, size);
            if (!decoder_->ChangePalette(data, size) && damage_.empty()) {
                damage_ = "a palette change is cut short";
            }
        }
        frame_ = key - 1;
    }
    return DecodeThrough(frame);
}

std::uint32_t FrameCursor::incompleteFrames() const {
    return static_cast<std::uint32_t>(std::count(incomplete_.begin(), incomplete_.begin() + furthest_, true));
}

}  // namespace dovu::host
