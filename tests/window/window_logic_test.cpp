// SPDX-License-Identifier: BSD-2-Clause
// What the window knows without a display: when each frame is due, which
// frame a seek starts decoding from, that a seek gives the picture playing
// from the start gives, --start's times, the window's shape, and -v's
// summary of a file's play.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "media/file_bytes.h"
#include "media/inputs.h"
#include "playback/stream_module.h"
#include "playback/window/frame_cursor.h"
#include "playback/window/frame_times.h"
#include "playback/window/play_figures.h"
#include "playback/window/time_text.h"
#include "playback/window/track_index.h"
#include "playback/window/window_geometry.h"

namespace dovu::test {
namespace {

using host::FrameTimes;
using host::TrackSampleKind;
using host::VideoTrack;

// A track of frames of these sizes, a palette change before each frame
// listed in `changesBefore`.
VideoTrack Track(const std::vector<std::uint32_t> &sizes, const std::vector<std::uint32_t> &changesBefore = {}) {
    VideoTrack track;
    for (std::uint32_t frame = 1; frame <= sizes.size(); ++frame) {
        for (std::uint32_t before : changesBefore) {
            if (before == frame) track.samples.push_back({TrackSampleKind::PaletteChange, 0, 8});
        }
        track.samples.push_back({TrackSampleKind::Frame, 0, sizes[frame - 1]});
    }
    track.frameCount = static_cast<std::uint32_t>(sizes.size());
    return track;
}

TEST(FrameTimes, EachFrameAtItsOwnTimeInTheTrackScale) {
    struct Row {
        const char *name;
        std::uint32_t frames;
        std::uint32_t timeScale;
        std::vector<host::FrameDurations> durations;
        host::Rate rate;
        std::vector<double> starts;  // of every frame, and the end of the last
        bool assumed;
    };
    const Row rows[] = {
        {"AVI's one rate", 4, 10, {{4, 1}}, {10, 1}, {0, 0.1, 0.2, 0.3, 0.4}, false},
        {"QuickTime's durations",
         6,
         600,
         {{2, 20}, {1, 40}, {3, 10}},
         {},
         {0, 20 / 600.0, 40 / 600.0, 80 / 600.0, 90 / 600.0, 100 / 600.0, 110 / 600.0},
         false},
        {"a duration table cut short", 4, 10, {{2, 1}}, {}, {0, 0.1, 0.2, 0.3, 0.4}, false},
        {"a rate without durations",
         3,
         0,
         {},
         {30000, 1001},
         {0, 1001 / 30000.0, 2002 / 30000.0, 3003 / 30000.0},
         false},
        {"no timing at all", 2, 0, {}, {}, {0, 0.04, 0.08}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        VideoTrack track = Track(std::vector<std::uint32_t>(row.frames, 1));
        track.timeScale = row.timeScale;
        track.durations = row.durations;
        track.frameRate = row.rate;
        const FrameTimes times(track);
        ASSERT_EQ(times.frames(), row.frames);
        EXPECT_EQ(times.rateAssumed(), row.assumed);
        for (std::uint32_t frame = 1; frame <= row.frames; ++frame) {
            EXPECT_DOUBLE_EQ(times.Start(frame), row.starts[frame - 1]) << frame;
            EXPECT_DOUBLE_EQ(times.End(frame), row.starts[frame]) << frame;
            // The frame on screen from its start until the next one's.
            EXPECT_EQ(times.FrameAt(row.starts[frame - 1]), frame);
            EXPECT_EQ(times.FrameAt((row.starts[frame - 1] + row.starts[frame]) / 2), frame);
        }
        EXPECT_EQ(times.FrameAt(-1), 1u);
        EXPECT_EQ(times.FrameAt(row.starts.back() + 100), row.frames);
    }
    // 1.2 s at 10 frames a second is frame 13, though 1.2 is not exact in binary.
    VideoTrack tenAll = Track(std::vector<std::uint32_t>(20, 1));
    tenAll.timeScale = 10;
    tenAll.durations = {{20, 1}};
    EXPECT_EQ(FrameTimes(tenAll).FrameAt(1.2), 13u);
    EXPECT_EQ(FrameTimes(tenAll).FrameAt(0.3), 4u);
}

TEST(TrackIndex, ASeekStartsAtTheKeyFrameAtOrBeforeItsTarget) {
    struct Row {
        const char *name;
        std::vector<std::uint32_t> sizes;
        std::optional<std::vector<std::uint32_t>> keyFrames;
        bool everyFrameKey;
        bool uncompressed;
        std::vector<std::uint32_t> keyAtOrBefore;
    };
    const Row rows[] = {
        {"listed key frames", {5, 5, 5, 5, 5}, std::vector<std::uint32_t>{1, 4}, false, false, {1, 1, 1, 4, 4}},
        {"every frame a key frame", {5, 5, 5}, std::nullopt, true, false, {1, 2, 3}},
        {"a dropped frame is no key frame", {5, 0, 5}, std::nullopt, true, false, {1, 1, 3}},
        {"uncompressed frames, no list", {6, 6, 6}, std::nullopt, false, true, {1, 2, 3}},
        {"no list: the first frame alone", {5, 5, 5}, std::nullopt, false, false, {1, 1, 1}},
        {"a list without frame 1, and past the end",
         {5, 5, 5},
         std::vector<std::uint32_t>{2, 9},
         false,
         false,
         {1, 2, 2}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        VideoTrack track = Track(row.sizes, {1, 3});
        track.keyFrames = row.keyFrames;
        track.everyFrameKey = row.everyFrameKey;
        track.format.uncompressed = row.uncompressed;
        const host::TrackIndex index(track);
        ASSERT_EQ(index.frames(), row.sizes.size());
        for (std::uint32_t frame = 1; frame <= index.frames(); ++frame) {
            EXPECT_EQ(index.KeyFrameAtOrBefore(frame), row.keyAtOrBefore[frame - 1]) << frame;
            EXPECT_EQ(track.samples[index.SampleOf(frame)].kind, TrackSampleKind::Frame);
        }
        // Palette changes before frames 1 and 3 push their samples on.
        EXPECT_EQ(index.SampleOf(1), 1u);
        EXPECT_EQ(index.SampleOf(3), 4u);
    }
}

// A sample's movie and its module, as the window run opens them.
class OpenedSample {
public:
    explicit OpenedSample(const std::string &name) {
        setenv("DOVU_MODULE_PATH", DOVU_TEST_MODULE_DIR, 1);
        std::string error;
        if (!mapped_.Open(std::string(DOVU_SOURCE_DIR) + "/samples/" + name, error)) {
            error_ = error;
            return;
        }
        host::MovieReadResult read = host::ReadMovie(mapped_.bytes());
        if (!read.movie) {
            error_ = read.error;
            return;
        }
        movie_ = std::move(read.movie);
        if (!module_.Load(movie_->video.format, error)) error_ = error;
    }

    const std::string &error() const { return error_; }
    const VideoTrack &track() const { return movie_->video; }

    host::FrameCursor Cursor() {
        return host::FrameCursor(movie_->video, mapped_.bytes(), module_.moduleName(), [this](std::string &error) {
            return module_.OpenDecoder(movie_->video.format, false, error);
        });
    }

private:
    host::MappedFile mapped_;
    std::optional<host::Movie> movie_;
    host::StreamModule module_;
    std::string error_;
};

// Seeks in every direction give the pictures that decoding from the start
// gives: key frames far apart, palette changes between key frames, every
// frame whole, dropped frames, a movie's sync samples, a FILM file's key frames
// and its frames handed over without the bytes of FILM's own.
TEST(FrameCursor, ASeekGivesThePicturePlayingFromTheStartGives) {
    const char *samples[] = {
        "rle-palette-inter.avi",        "rle-palette-keys.avi",
        "cram-8bit-palette-change.avi", "rgb-palette-change-50x30.avi",
        "rgb-dropped-frame-30x20.avi",  "cvid-320x240.avi",
        "qt-cvid-320x240.mov",          "qt-raw-37x23.mov",
        "film-cvid-pcm16-48x32.cpk",  // frames handed over with FILM's bytes taken out
    };
    for (const char *name : samples) {
        SCOPED_TRACE(name);
        OpenedSample sample(name);
        ASSERT_EQ(sample.error(), "");
        host::FrameCursor played = sample.Cursor();
        std::vector<std::vector<std::uint8_t>> pictures;
        while (played.frame() < played.frames()) {
            ASSERT_TRUE(played.Next()) << played.error();
            pictures.push_back(played.picture());
        }
        const std::uint32_t last = played.frames();
        ASSERT_GE(last, 4u);
        host::FrameCursor cursor = sample.Cursor();
        // The end, the start, back, on within a group of frames, on past a key frame, and back by one.
        const std::uint32_t order[] = {last, 1, last - 1, 2, 3, last / 2 + 1, last / 2, last, last - 2, 1};
        for (std::uint32_t frame : order) {
            ASSERT_TRUE(cursor.SeekTo(frame)) << cursor.error();
            EXPECT_EQ(cursor.frame(), frame);
            EXPECT_TRUE(cursor.picture() == pictures[frame - 1]) << "frame " << frame;
        }
        ASSERT_TRUE(cursor.Next());
        EXPECT_TRUE(cursor.picture() == pictures[1]);
        EXPECT_FALSE(cursor.SeekTo(last + 1));
        EXPECT_FALSE(cursor.SeekTo(0));
    }
}

TEST(TimeText, StartTimesAsFfplayTakesThem) {
    const struct {
        const char *text;
        std::optional<double> seconds;
    } rows[] = {
        {"90", 90},
        {"2.5", 2.5},
        {"0", 0},
        {"1:30", 90},
        {"01:02:03.25", 3723.25},
        {"0:00.5", 0.5},
        {"10:00:00", 36000},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1:60", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1.5:00", std::nullopt},
        {"abc", std::nullopt},
        {"1:", std::nullopt},
        {"2.", std::nullopt},
        {"1:234", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<double> seconds = host::ParseTimeText(row.text);
        ASSERT_EQ(seconds.has_value(), row.seconds.has_value());
        if (seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *row.seconds);
        }
    }
    EXPECT_EQ(host::TimeText(0), "0:00.000");
    EXPECT_EQ(host::TimeText(1.2), "0:01.200");
    EXPECT_EQ(host::TimeText(3723.25), "1:02:03.250");
}

TEST(WindowGeometry, IntegerScalesAndThePictureAreaKeepTheAspect) {
    const struct {
        std::uint32_t width, height;
        std::optional<unsigned> asked;
        int usableWidth, usableHeight;
        unsigned scale;
    } scales[] = {
        {160, 120, std::nullopt, 1920, 1080, 4},  // a stamp becomes 640 wide
        {162, 118, std::nullopt, 1920, 1080, 4},  // 648: the first scale at least 640
        {320, 240, std::nullopt, 1920, 1080, 2},
        {640, 480, std::nullopt, 1920, 1080, 1},
        {1920, 1080, std::nullopt, 1280, 1024, 1},  // never below 1
        {160, 120, std::nullopt, 500, 400, 3},      // the screen allows 3
        {48, 520, std::nullopt, 1920, 1000, 1},     // too tall for more
        {30, 20, std::nullopt, 0, 0, 8},            // at most 8; a screen of unknown size
        {160, 120, 1u, 1920, 1080, 1},              // --scale decides
        {160, 120, 7u, 500, 400, 7},
    };
    for (const auto &row : scales) {
        EXPECT_EQ(host::OpeningScale(row.width, row.height, row.asked, row.usableWidth, row.usableHeight), row.scale)
            << row.width << "x" << row.height;
    }
    const struct {
        int windowWidth, windowHeight;
        std::uint32_t width, height;
        host::PictureArea area;
    } areas[] = {
        {640, 480, 160, 120, {0, 0, 640, 480}},   // an integer scale fills the window
        {800, 480, 160, 120, {80, 0, 640, 480}},  // bars beside
        {640, 600, 160, 120, {0, 60, 640, 480}},  // bars above and below
        {641, 481, 160, 120, {0, 0, 641, 481}},   // 481 rows of 641 * 120 / 160 = 480.75
        {100, 1000, 1920, 1080, {0, 472, 100, 56}},
    };
    for (const auto &row : areas) {
        const host::PictureArea area = host::AreaInWindow(row.windowWidth, row.windowHeight, row.width, row.height);
        EXPECT_EQ(area.x, row.area.x);
        EXPECT_EQ(area.y, row.area.y);
        EXPECT_EQ(area.width, row.area.width);
        EXPECT_EQ(area.height, row.area.height) << row.windowWidth << "x" << row.windowHeight;
    }
    EXPECT_EQ(host::ShownWidth(160, {}), 160u);
    EXPECT_EQ(host::ShownWidth(160, {1, 1}), 160u);
    EXPECT_EQ(host::ShownWidth(352, {12, 11}), 384u);
}

// The summary's means are over single frames (a seek's decoding counts in
// the total only), and a frame shown early is as far from the clock as one
// shown late.
TEST(PlayFigures, TheSummaryGivesEachFramesCostAndTheLargestDrift) {
    host::PlayFigures figures;
    figures.Decoded(0.002);
    figures.Decoded(0.004);
    figures.SeekDecoded(0.5);
    figures.Uploaded(0.001);
    figures.Uploaded(0.0006);
    figures.Shown(1.0, 1.003);
    figures.Shown(1.1, 1.0915);
    figures.Dropped();
    EXPECT_EQ(figures.Summary(10),
              "2 frames shown, 1 dropped; decoding and upload took 0.508 s of CPU in 10.000 s (5.1 % of a core); a "
              "frame decoded in 3.00 ms on average, 4.00 at most, uploaded in 0.80 and 1.00; shown at most 8.5 ms "
              "from the clock");
    EXPECT_EQ(host::PlayFigures().Summary(0),
              "0 frames shown, 0 dropped; decoding and upload took 0.000 s of CPU in 0.000 s (0.0 % of a core); a "
              "frame decoded in 0.00 ms on average, 0.00 at most, uploaded in 0.00 and 0.00; shown at most 0.0 ms "
              "from the clock");
}

}  // namespace
}  // namespace dovu::test
