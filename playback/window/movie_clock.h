// SPDX-License-Identifier: BSD-2-Clause
// The movie's clock: the sound's while there is sound to hear (what the
// device plays is what the pictures follow), the system's otherwise: for a
// silent movie, and after the sound's end for a movie longer than its sound,
// where it carries on from the sound's last time.
#pragma once

#include "playback/window/movie_sound.h"
#include "playback/window/system_clock.h"

namespace dovu::host {

class MovieClock {
public:
    // `sound` may be null; it outlives the clock.
    explicit MovieClock(MovieSound *sound) : sound_(sound) {}

    double Now() {
        if (!hearing()) return system_.Now();
        const double seconds = sound_->Clock();
        system_.Set(seconds);
        return seconds;
    }
    // The movie is at `seconds`: the sound starts again there.
    void Set(double seconds) {
        system_.Set(seconds);
        if (sound_ != nullptr) sound_->Restart(seconds);
    }
    void Pause(bool paused) {
        if (paused == system_.paused()) return;
        if (paused) {
            Now();
            system_.Pause();
        } else {
            system_.Resume();
        }
        if (sound_ != nullptr) sound_->Pause(paused);
    }
    bool paused() const { return system_.paused(); }
    // Keeps the sound queued ahead of the device.
    void Feed() {
        if (sound_ != nullptr) sound_->Feed();
    }
    // There is sound still to hear: the clock is the sound's.
    bool hearing() const { return sound_ != nullptr && !sound_->finished(); }
    const char *name() const { return hearing() ? "audio clock" : "system clock"; }

private:
    MovieSound *sound_;
    SystemClock system_;
};

}  // namespace dovu::host
