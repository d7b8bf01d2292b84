// SPDX-License-Identifier: BSD-2-Clause
// The outputs that write PNG files: a folder of frames, a contact sheet.
#include <array>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <memory>

#include "output/contact_sheet.h"
#include "output/frame_writer_pool.h"
#include "output/output_files.h"
#include "output/output_paths.h"
#include "output/outputs.h"
#include "output/palette_lookup.h"
#include "output/png_writer.h"

namespace dovu::host {

namespace {

// Writes a run's pictures as PNG files, either one file a frame or one contact sheet for the whole
// run. Both classes expect Prepare, then Start, then Frame for the pictures in turn, then Finish.
// The frames class hands pictures to a pool of writers when Start settles on more than one thread,
// and otherwise compresses and writes them itself within Frame. The sheet class only gathers the
// chosen frames in Frame, and encodes and writes its single file in Finish. Failures are reported
// through Fail, with a count of the frames already written added to the message by AfterWriting.
class FrameFilesOutput final : public Output {
public:
    FrameFilesOutput(std::string folder, unsigned threads) : folder_(std::move(folder)), threads_(threads) {}

    std::string framesDestination() const override { return folder_; }
    bool framesAreFiles() const override { return true; }
    // Both ends are included: first 3 and last 5 give three paths, and first above last gives
    // none.
    std::vector<std::string> Paths(std::uint32_t first, std::uint32_t last) const override {
        std::vector<std::string> paths;
        for (std::uint32_t n = first; n <= last; ++n) paths.push_back(PathOf(n));
        return paths;
    }

    bool Prepare() override {
        std::string problem = MakeFolders(folder_);
        return problem.empty() || Fail(std::move(problem));
    }
    bool Start(const OutputStart &start) override {
        width_ = start.width;
        height_ = start.height;
        replace_ = start.replace;
        // 0 asks for the default number. With a result of 1 writers_ stays empty, which is what
        // sends Frame down the path that uses encoder_.
        const unsigned threads = threads_ == 0 ? DefaultWriterThreads() : threads_;
        if (threads > 1) writers_.emplace(threads, width_, height_, replace_);
        return true;
    }
    // The lookup is made for the first frame painted from the palette: a
    // stream may change its palette many times between two frames.
    void Palette(const std::array<PaletteEntry, 256> &palette) override {
        // The bytes alone do not decide: palette_ starts zeroed before any palette has come, and
        // after a change its lookup is not made yet. Only a palette equal to the one lookup_ was
        // built from may be skipped.
        if (lookup_ != nullptr && std::memcmp(palette.data(), palette_.data(), sizeof palette_) == 0) return;
        palette_ = palette;
        // A new palette gets a new object; the old one is const and shared, so a lookup already
        // handed to writers_->Add is not altered.
        lookup_.reset();
        paletteChanged_ = true;
    }
    // The picture of the frame before is not compressed again: its PNG
    // file is written once more, the same bytes.
    bool Frame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber, bool samePicture) override {
        const std::string path = PathOf(frameNumber);
        // A repeat counts only once a frame has been given; a first frame marked as the same
        // picture is still compressed in full.
        const bool again = samePicture && haveLast_;
        haveLast_ = true;
        std::string error;
        // A repeat needs no lookup, so paletteChanged_ stays set through it: palette, repeat, new
        // picture builds the lookup at the new picture.
        if (paletteChanged_ && !again) {
            paletteChanged_ = false;
            lookup_ = std::make_shared<const PaletteLookup>(palette_);
        }
        if (writers_) {
            const bool added =
                again ? writers_->AddCopyOfLast(path, error) : writers_->Add(path, picture.data(), error, lookup_);
            // The pool keeps its own count; written_ is raised only on the path without a pool.
            return added || Fail(error + AfterWriting(writers_->framesWritten(), ""));
        }
        // On a repeat Encode is skipped and encoder_ still holds the compressed data of the last
        // picture, which Write below puts out again. So nothing else may be encoded with encoder_
        // between frames. Before any palette lookup_ is null and the picture is written as
        // colours.
        if (!again && !encoder_.Encode(width_, height_, picture.data(), lookup_.get(), error)) {
            return Fail("cannot write " + path + ": " + error);
        }
        if (!WriteWholeFile(
                path, replace_, [&](std::FILE *out, std::string &why) { return encoder_.Write(out, why); }, error,
                OutputKind::Frame)) {
            return Fail(error + AfterWriting(written_, ""));
        }
        // Raised only after the file is written, so a failure above reports the frames before this
        // one.
        ++written_;
        return true;
    }
    bool Finish(std::uint32_t) override {
        std::string error;
        // The pool's Finish can fail even when every Add succeeded, so its result decides. The
        // pool is let go only on success, because the failure message still reads its count.
        if (writers_ && !writers_->Finish(error)) return Fail(error + AfterWriting(writers_->framesWritten(), ""));
        writers_.reset();
        return true;
    }

private:
    std::string PathOf(std::uint32_t frameNumber) const {
        return (std::filesystem::path(folder_) / FrameFileName(frameNumber)).string();
    }

    std::string folder_;
    unsigned threads_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool replace_ = false;
    std::uint32_t written_ = 0;
    bool haveLast_ = false;  // a frame was given: a repeat of it may follow
    // The palette the pictures are painted from, and its lookup once made;
    // none for pictures of colour.
    std::array<PaletteEntry, 256> palette_{};
    bool paletteChanged_ = false;
    std::shared_ptr<const PaletteLookup> lookup_;
    PngEncoder encoder_;  // its buffers serve every frame, and keep the last
    // More than one thread: frames compressed by a pool of writers, moved
    // into place in order.
    std::optional<FrameWriterPool> writers_;
};

class SheetOutput final : public Output {
public:
    SheetOutput(std::string path, std::optional<std::string> frameFolder)
        : path_(std::move(path)), frameFolder_(std::move(frameFolder)) {}

    // The range does not matter: the sheet is one file however many frames it shows.
    std::vector<std::string> Paths(std::uint32_t, std::uint32_t) const override { return {path_}; }

    bool Prepare() override {
        // A bare file name such as "sheet.png" has no parent path, and then there is no folder to
        // make.
        const std::string folder = std::filesystem::path(path_).parent_path().string();
        std::string problem = folder.empty() ? "" : MakeFolders(folder);
        return problem.empty() || Fail(std::move(problem));
    }
    bool Start(const OutputStart &start) override {
        replace_ = start.replace;
        // The frames to show are settled before the first picture, so that the sheet can be laid
        // out for exactly that many.
        frames_ = SheetFrameNumbers(start.firstFrame, start.lastFrame, ContactSheet::kDefaultCells);
        sheet_.emplace(start.width, start.height, frames_.size());
        return true;
    }
    bool Frame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber, bool) override {
        // Frames must come in the order of frames_, since only the number next in line is looked
        // for. With 0, 10 and 20 chosen, frames 1 to 9 are passed over and 10 moves next_ on to
        // 20.
        if (next_ < frames_.size() && frames_[next_] == frameNumber) {
            sheet_->Add(picture.data(), frameNumber);
            ++next_;
        }
        return true;
    }
    bool Finish(std::uint32_t framesWritten) override {
        std::string error;
        bool written = encoder_.Encode(sheet_->width(), sheet_->height(), sheet_->pixels().data(), error);
        if (!written) {
            error = "cannot write " + path_ + ": " + error;
        } else {
            written = WriteWholeFile(
                path_, replace_, [&](std::FILE *out, std::string &why) { return encoder_.Write(out, why); }, error);
        }
        if (written) return true;
        // Frames are counted in the message only when a folder of them was written beside the
        // sheet; otherwise it gets 0 and an empty folder name.
        return Fail(error + AfterWriting(frameFolder_ ? framesWritten : 0, frameFolder_.value_or("")));
    }

private:
    std::string path_;
    std::optional<std::string> frameFolder_;
    bool replace_ = false;
    std::vector<std::uint32_t> frames_;
    std::size_t next_ = 0;
    std::optional<ContactSheet> sheet_;
    PngEncoder encoder_;
};

}  // namespace

std::string FrameFileName(std::uint32_t frameNumber) {
    char name[32];
    // Padded to six digits, so names sort in frame order up to 999999: 7 gives frame-000007.png.
    // Larger numbers are not cut; the longest, of ten digits, takes 21 bytes with its terminator.
    std::snprintf(name, sizeof name, "frame-%06" PRIu32 ".png", frameNumber);
    return name;
}

std::unique_ptr<Output> MakeFrameFilesOutput(std::string folder, unsigned threads) {
    return std::make_unique<FrameFilesOutput>(std::move(folder), threads);
}

std::unique_ptr<Output> MakeSheetOutput(std::string path, std::optional<std::string> frameFolder) {
    return std::make_unique<SheetOutput>(std::move(path), std::move(frameFolder));
}

}  // namespace dovu::host
