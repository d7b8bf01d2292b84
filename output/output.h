// SPDX-License-Identifier: BSD-2-Clause
// One output of a play run (PNG frames, raw pictures, a contact sheet,
// checksums, an AVI, a WAV): the one interface the run drives them all
// through.  The run asks every output for the files it will write (one
// overwrite question for all), starts each in turn, gives each picture of
// the range to all of them in frame order, and finishes them; an output
// destroyed before Finish succeeded removes what it was writing.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/file_bytes.h"
#include "media/movie.h"

namespace dovu::host {

// What every output starts from.
struct OutputStart {
    const Movie &movie;
    ByteSpan bytes;           // the file, for outputs that copy its data
    std::uint32_t width = 0;  // of the decoded pictures; 0 when nothing is decoded
    std::uint32_t height = 0;
    std::uint32_t firstFrame = 1;  // the range put out, numbered from 1
    std::uint32_t lastFrame = 1;
    bool replace = false;  // files that exist may be replaced
    std::string input;     // the input's name as given
};

class Output {
public:
    virtual ~Output() = default;

    // False when the output takes no pictures (the sound alone).
    virtual bool needsPictures() const { return true; }
    // Where it puts the frames, for the line an interruption prints: a
    // folder, "standard output", or nothing.
    virtual std::string framesDestination() const { return ""; }
    // True when its frames are files, counted as each is moved into place.
    virtual bool framesAreFiles() const { return false; }
    // The files it will write for frames first..last; none for standard output.
    virtual std::vector<std::string> Paths(std::uint32_t, std::uint32_t) const { return {}; }

    // Each step gives false when the run must end; failure() then says why.
    // Accept sees the movie as soon as it is read; Prepare makes folders,
    // before anything is written by any output.
    virtual bool Accept(const Movie &) { return true; }
    virtual bool Prepare() { return true; }
    virtual bool Start(const OutputStart &) { return true; }
    // Before the video track's sample `index` (in play order; a palette
    // change is a sample too); Finish covers those after the last.
    virtual bool BeforeSample(std::size_t) { return true; }
    // For a stream whose pictures are painted from a palette (8-bit
    // sources): the palette of the frames that follow, given after Start
    // and again after each palette change.
    virtual void Palette(const std::array<PaletteEntry, 256> &) {}
    // `samePicture`: the picture is the one of the frame before (a dropped
    // frame, not decoded), so the output may put out again what it made of
    // that one rather than work on the picture anew.
    virtual bool Frame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber, bool samePicture) = 0;
    // `framesWritten`: frames of the range the run has put out.
    virtual bool Finish(std::uint32_t framesWritten) = 0;

    struct Failure {
        std::string message;        // one line, without the input's name
        bool readerClosed = false;  // standard output's reader went away: a quiet end, no failure
    };
    const Failure &failure() const { return failure_; }
    // Notes for -v (an assumed frame rate, streams left out), and one line
    // worth saying unless -q (what the output leaves out).
    const std::vector<std::string> &notes() const { return notes_; }
    const std::string &notice() const { return notice_; }
    // What it found damaged in the sound it decoded, one clause for the
    // run's damage line; empty when nothing.
    const std::string &damage() const { return damage_; }

    // How the output was checked once written (--verify): `line` is said
    // unless -q, and goes in the run's record.
    struct Verification {
        bool done = false;
        bool passed = false;
        std::string line;
    };
    const Verification &verification() const { return verification_; }

protected:
    bool Fail(std::string message) {
        failure_ = {std::move(message), false};
        return false;
    }
    // A write failed with errno set: quietly done when it went to a pipe
    // that closed, else "cannot write WHAT: reason".
    bool WriteFailed(const std::string &what, bool toStandardOutput, const std::string &suffix = "");

    std::vector<std::string> notes_;
    std::string notice_;
    std::string damage_;
    Verification verification_;

private:
    Failure failure_;
};

// " (after writing 196 frames to DIR)", so that a failure says what was kept.
std::string AfterWriting(std::uint32_t frames, const std::string &folder);

}  // namespace dovu::host
