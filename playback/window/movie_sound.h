// SPDX-License-Identifier: BSD-2-Clause
// The sound a movie plays with in the window: one of its audio tracks,
// decoded by the audio decoder behind the media model and queued to SDL's
// audio device a little ahead of what is heard.  Its clock is the one the
// pictures follow while there is sound; a seek or a step starts it again at
// the picture's time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/file_bytes.h"
#include "media/movie.h"
#include "media/sound/audio_decoder.h"
#include "playback/window/sound_output.h"

namespace dovu::host {

class MovieSound {
public:
    // The track of stream `stream` (as --info numbers them), else the first
    // audio track.  None, with `error` set, when the stream asked for is no
    // audio stream (`refused` false) or when no track can be decoded or
    // heard (`refused` true: the movie then plays silently).
    static std::unique_ptr<MovieSound> Open(const Movie &movie, ByteSpan bytes, std::optional<std::uint32_t> stream,
                                            std::string &error, bool &refused);

    // Heard from `seconds` on (paused or not as before); what was queued is dropped.
    void Restart(double seconds);
    // Queues decoded sound until it runs this far ahead of the device.
    void Feed();
    // The next audio track that can be decoded, from `seconds` on; false
    // when there is no other.
    bool NextTrack(double seconds);

    // All of the track has been heard.
    bool finished() const { return decoded_ && output_->Drained(); }
    double Clock() const { return output_->Clock(); }
    void Pause(bool paused) { output_->Pause(paused); }
    SoundOutput &output() { return *output_; }
    std::uint32_t stream() const { return movie_.audio[track_].number; }
    // The decoder's account of damage, "" when there was none.
    std::string DamageText() const { return decoder_->DamageText(); }

private:
    MovieSound(const Movie &movie, ByteSpan bytes) : movie_(movie), bytes_(bytes) {}
    bool OpenTrack(std::size_t track, std::string &error);

    const Movie &movie_;
    ByteSpan bytes_;
    std::size_t track_ = 0;  // in movie_.audio
    std::unique_ptr<AudioDecoder> decoder_;
    std::unique_ptr<SoundOutput> output_;
    bool decoded_ = false;  // the decoder has given its last block
};

}  // namespace dovu::host
