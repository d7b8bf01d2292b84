// The video track of a movie as the player drives it, whichever container
// it came from: what a module is opened with, where each frame lies in the
// file and how long frames last.  Each container reader has a function
// that fills one from what it read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dovu/codec.h"

namespace dovu::host {

// How the rows of an uncompressed frame of 8-bit indices lie.
struct UncompressedRows {
    std::uint32_t stride = 0;        // bytes from the start of one row to the next, at least the width
    bool topDown = false;            // the first row in the frame is the top one
    bool unpaddedWhenExact = false;  // a frame of exactly width x height bytes has unpadded rows
};

// What a codec module is chosen and opened by.
struct VideoStreamFormat {
    std::uint32_t compression = 0;  // the code the registry is asked about: 0 uncompressed, 1 RLE8, or a code
    std::uint32_t handler = 0;      // the container's other code for the stream, 0 when it has none
    std::string codingText;         // how messages name the coding: 'cvid', uncompressed (0)
    std::int64_t width = 0;   // as the container gives them; the player checks them
    std::int64_t height = 0;  // rows, whichever order they come in
    std::uint16_t bitCount = 0;  // of the coded data, as the module's VideoFormatHeader gives it
    bool uncompressed = false;   // 8-bit palette indices, brought into the expander's rows
    // A top-down picture of a compressed stream, which no module codes.
    bool topDownCompressed = false;
    UncompressedRows rows;
    std::array<PaletteEntry, 256> palette{};  // blue, green, red, 0
};

enum class TrackSampleKind { Frame, PaletteChange };

// A frame, or an AVI palette change, in play order.
struct TrackSample {
    TrackSampleKind kind;
    std::uint64_t offset;  // of its bytes, in the file
    std::uint32_t size;    // all inside the file
};

// `frames` frames of `duration` time-scale units each.
struct FrameDurations {
    std::uint32_t frames;
    std::uint32_t duration;
};

struct VideoTrack {
    std::string container;  // "AVI", "QuickTime"
    VideoStreamFormat format;
    std::vector<TrackSample> samples;
    std::uint32_t frameCount = 0;  // samples of kind Frame
    std::uint32_t declaredFrames = 0;  // the count the container's header gives; 0 when it gives none
    double framesPerSecond = 0;    // 0 when unknown; the mean rate when durations vary
    double durationSeconds = 0;    // 0 when unknown
    std::uint32_t timeScale = 0;   // units a second of `durations`, 0 when the container gives none
    std::vector<FrameDurations> durations;
    std::string refusal;           // set when the player cannot play the track: why, one line
    std::string damage;            // empty for a whole file
};

}  // namespace dovu::host
