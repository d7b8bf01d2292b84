// SPDX-License-Identifier: BSD-2-Clause
#include "playback/player.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "media/companion_files.h"
#include "media/file_bytes.h"
#include "media/inputs.h"
#include "media/play_messages.h"
#include "output/media_info.h"
#include "output/output.h"
#include "output/output_files.h"
#include "output/output_paths.h"
#include "output/temporary_files.h"
#include "playback/colour_choice.h"
#include "playback/play_outputs.h"
#include "playback/progress.h"
#include "playback/stream_decoder.h"
#include "playback/stream_module.h"

namespace dovu::host {

namespace {

PlayOutcome Fail(PlayOutcome outcome, const std::string &input, const std::string &message) {
    outcome.ok = false;
    outcome.error = input + ": " + message;
    return outcome;
}

// One run of Play, in the order the steps are taken.  Each step gives false
// when the run ends there; `outcome_` then holds how it ended (a failure, or
// a success that needs no further step).
class PlayRun {
public:
    explicit PlayRun(const PlayRequest &request)
        : request_(request), input_(request.input), outputs_(OutputsFor(request)) {}

    PlayOutcome Run();

private:
    bool Stop(PlayOutcome ending) {
        outcome_ = std::move(ending);
        return false;
    }
    bool Failed(const std::string &message) { return Stop(Fail(outcome_, input_, message)); }
    // An output's step gave false: its failure ends the run, or its reader
    // went away, which ends it quietly.
    bool OutputStopped(const Output &output) {
        if (output.failure().readerClosed) {
            outcome_.ok = true;
            outcome_.readerClosed = true;
            return false;
        }
        return Failed(output.failure().message);
    }
    template <typename Step>
    bool EachOutput(Step &&step) {
        for (const std::unique_ptr<Output> &output : outputs_) {
            if (!step(*output)) return OutputStopped(*output);
        }
        return true;
    }

    // A run without outputs decodes every frame, to see that it can, unless
    // it only shows --info.
    bool decodes() const {
        if (outputs_.empty()) return !request_.info;
        for (const std::unique_ptr<Output> &output : outputs_) {
            if (output->needsPictures()) return true;
        }
        return false;
    }

    bool ReadInput();
    bool WriteSoundAlone();
    bool WriteSound();
    bool LoadModule();
    bool Unplayable(const std::string &why);
    bool ChooseFrames();
    bool OpenDecoder();
    // `present`: those of `paths` that may exist (PathsThatMayExist).
    std::string OutputOntoInput(const std::vector<std::string> &paths, const std::vector<std::string> &present) const;
    bool PrepareOutputs();
    bool StartOutputs();
    bool DecodeFrames();
    void TellPalette();
    void NoteShortFrame(std::uint32_t frameNumber, std::uint32_t size);
    bool PutOutFrame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber, bool samePicture);
    bool FinishOutputs();
    void WarnOfDamage(bool played);
    void ShowInfo();
    OutputStart StartFacts() const;
    std::string SoundDamage() const;

    const PlayRequest &request_;
    const std::string &input_;
    std::vector<std::unique_ptr<Output>> outputs_;
    PlayOutcome outcome_;
    MappedFile mapped_;
    std::optional<Movie> movie_;
    ModuleFacts module_;
    StreamModule stream_;
    std::string codecName_;
    std::uint32_t first_ = 1;
    std::uint32_t last_ = 1;
    std::unique_ptr<StreamDecoder> decoder_;
    bool replace_ = false;
    bool countFrames_ = false;  // frames go to standard output: counted for the interruption line
    std::string damage_;        // the file's, or the first a frame showed
    std::uint32_t framesIncomplete_ = 0;
    std::uint32_t framesDropped_ = 0;        // frames that held no picture of their own
    std::vector<std::uint8_t> sampleBytes_;  // a sample put together from its reader's head and the file
    bool watchForGrey_ = false;              // Cinepak in the system's conversion, no grey codebook seen yet
    bool greyPassedOver_ = false;
};

PlayOutcome PlayRun::Run() {
    DescribeRunForInterruption(input_, "");
    const bool played = ReadInput() && WriteSoundAlone() && LoadModule() && ChooseFrames() && OpenDecoder() &&
                        PrepareOutputs() && StartOutputs() && DecodeFrames() && FinishOutputs();
    if (played) outcome_.ok = true;
    // Every run that ends well says what damage it met, whatever it wrote.
    if (outcome_.ok) WarnOfDamage(played);
    if (outcome_.ok && greyPassedOver_) {
        // One line either way: the damage, then this.
        outcome_.warning = outcome_.warning.empty() ? input_ + ": " + GreyPassedOverText()
                                                    : outcome_.warning + "; and " + GreyPassedOverText();
    }
    return outcome_;
}

// The warning line for a damaged file, and for the damage the outputs met
// in the sound they decoded: with the frames put out when the run decoded
// them, else with the whole frames the file holds.
void PlayRun::WarnOfDamage(bool played) {
    const std::string damage = JoinedDamage(damage_, SoundDamage());
    if (damage.empty()) return;
    outcome_.warning =
        DamageWarning(input_, damage,
                      CountsOfRun(movie_->video, played && decodes(), outcome_.framesWritten, framesIncomplete_));
}

void PlayRun::ShowInfo() {
    if (!request_.info) return;
    if (request_.json) {
        outcome_.infoJson = InfoJson(input_, *movie_, module_);
    } else {
        PrintInfoText(request_.infoOut, input_, *movie_, module_);
    }
}

OutputStart PlayRun::StartFacts() const {
    return {
        *movie_,  mapped_.bytes(), decoder_ ? decoder_->width() : 0u, decoder_ ? decoder_->height() : 0u, first_, last_,
        replace_, input_};
}

bool PlayRun::ReadInput() {
    std::string error;
    if (!mapped_.Open(input_, error)) return Failed("cannot open: " + error);
    // Standard output sent into the input (>> FILE) would write into what is read.
    if (mapped_.IsFile(STDOUT_FILENO)) {
        return Failed("standard output is the input file itself; send it elsewhere");
    }
    // The files beside the input, for a header kept in a resource fork; a
    // pipe has none.
    SiblingFiles companions(input_);
    // --info alone reads nothing of the file but its model.
    const MovieUse use = request_.info && outputs_.empty() ? MovieUse::Describe : MovieUse::Play;
    MovieReadResult read = ReadMovie(mapped_.bytes(), mapped_.IsFile(input_) ? &companions : nullptr, use);
    if (!read.movie) return Failed(read.error);
    movie_ = std::move(read.movie);
    damage_ = movie_->damage;
    outcome_.framesPerSecond = movie_->video.framesPerSecond;
    outcome_.notes = movie_->notes;
    if (request_.record) outcome_.infoJson = InfoJson(input_, *movie_, module_);
    return EachOutput([&](Output &output) { return output.Accept(*movie_); });
}

// Outputs that take no pictures (the sound alone) need no module; with
// --info the module is still looked for, to be shown.
bool PlayRun::WriteSoundAlone() {
    if (outputs_.empty() || decodes() || request_.info) return true;
    return WriteSound();
}

// What the outputs found damaged in the sound they decoded.
std::string PlayRun::SoundDamage() const {
    std::string damage;
    for (const std::unique_ptr<Output> &output : outputs_) damage = JoinedDamage(damage, output->damage());
    return damage;
}

// The outputs that take no pictures, written whole; the run ends here.
bool PlayRun::WriteSound() {
    if (PrepareOutputs() && StartOutputs() && FinishOutputs()) outcome_.ok = true;
    return false;
}

// --info, alone or with the sound, reports a stream it cannot play (or a
// file with no video) and succeeds; a run that needs the pictures fails.
bool PlayRun::Unplayable(const std::string &why) {
    module_.refusal = why;
    ShowInfo();
    if (!request_.info || decodes()) return Failed(why);
    return WriteSound();
}

// The module the registry names for the stream, loaded; --info shows what
// was found, also when the module is not.
bool PlayRun::LoadModule() {
    const VideoTrack &track = movie_->video;
    if (track.format.direct != DirectPixels::None && track.refusal.empty()) {
        // Frames of colour are shown as they are: no module is asked.
        module_.shownAsIs = true;
        ShowInfo();
        return true;
    }
    module_.chosenBy = DescribeCodecRegistry();
    if (!track.refusal.empty()) return Unplayable(track.refusal);
    std::string error;
    const bool loaded = stream_.Load(track.format, error);
    if (stream_.choice()) module_.name = stream_.choice()->moduleName;
    if (!loaded) {
        outcome_.moduleMissing = stream_.missing();
        return Unplayable(error);
    }
    codecName_ = stream_.codecName();
    module_.path = stream_.path();
    module_.codecName = codecName_;
    if (ReadsStreamColour(codecName_)) module_.colourConversion = ColourConversionText(request_.systemColour);
    ShowInfo();
    return true;
}

// --info, alone or with the sound, ends here; otherwise the frames asked
// for must exist.
bool PlayRun::ChooseFrames() {
    const VideoTrack &track = movie_->video;
    if (!decodes()) return WriteSound();
    if (track.frameCount == 0) {
        if (!movie_->damage.empty()) return Failed("damaged (" + movie_->damage + ") and holds no whole frame");
        return Failed("the video stream has no frames");
    }
    if (request_.firstFrame > track.frameCount) {
        return Failed("--frames starts at frame " + std::to_string(request_.firstFrame) + " but the file has " +
                      std::to_string(track.frameCount) + " frames");
    }
    first_ = request_.firstFrame;
    last_ = std::min(request_.lastFrame, track.frameCount);
    return true;
}

// The module sees the stream first: a refusal needs no question and no folder.
// Cinepak in the colours its encoder meant, unless asked for the platform's.
bool PlayRun::OpenDecoder() {
    const VideoStreamFormat &format = movie_->video.format;
    if (std::string refusal = CheckPixelCount(format, request_.maxPixels); !refusal.empty()) return Failed(refusal);
    std::string error;
    decoder_ = stream_.OpenDecoder(format, request_.systemColour, error);
    if (!decoder_) return Failed(error);
    watchForGrey_ = request_.systemColour && ReadsStreamColour(codecName_);
    outcome_.width = decoder_->width();
    outcome_.height = decoder_->height();
    return true;
}

// An output that is the input itself, by whatever name (a link, another
// path), or a frame folder that is: one line, whatever -y says, since
// replacing the file would destroy what is being read.  Empty when none is.
std::string PlayRun::OutputOntoInput(const std::vector<std::string> &paths,
                                     const std::vector<std::string> &present) const {
    for (const std::string &path : present) {
        if (mapped_.IsFile(path)) return "the output " + path + " is the input file itself; give another name";
    }
    std::string folder;
    for (const std::string &path : paths) {
        std::string parent = std::filesystem::path(path).parent_path().string();
        if (parent.empty() || parent == folder) continue;
        folder = std::move(parent);
        if (mapped_.IsFile(folder))
            return "the output folder " + folder + " is the input file itself; give another name";
    }
    return "";
}

// Every file this run writes is known now: none may be the input; ask once,
// before any is written; then the folders they go in.
bool PlayRun::PrepareOutputs() {
    std::vector<std::string> paths;
    for (const std::unique_ptr<Output> &output : outputs_) {
        for (std::string &path : output->Paths(first_, last_)) paths.push_back(std::move(path));
    }
    // Only names that may be there are looked up.
    const std::vector<std::string> present = PathsThatMayExist(paths);
    if (std::string refusal = OutputOntoInput(paths, present); !refusal.empty()) return Failed(refusal);
    outcome_.paths = paths;
    if (request_.skipWhenDone && request_.overwrite == OverwritePolicy::Never && !paths.empty() &&
        std::all_of(paths.begin(), paths.end(), [](const std::string &path) {
            std::error_code error;
            return std::filesystem::exists(path, error);
        })) {
        outcome_.ok = true;
        outcome_.skipped = true;
        return false;
    }
    if (std::string refusal = ConfirmOverwrite(present, request_.overwrite, replace_); !refusal.empty()) {
        return Failed(refusal);
    }
    return EachOutput([](Output &output) { return output.Prepare(); });
}

bool PlayRun::StartOutputs() {
    const OutputStart start = StartFacts();
    // From here on the file is read in play order: the sound outputs read
    // it already as they start (the WAV written whole, the AVI's decoded
    // sound sized).
    mapped_.ReadInOrder();
    if (!EachOutput([&](Output &output) { return output.Start(start); })) return false;
    TellPalette();
    std::string destination;
    for (const std::unique_ptr<Output> &output : outputs_) {
        outcome_.notes.insert(outcome_.notes.end(), output->notes().begin(), output->notes().end());
        if (outcome_.notice.empty()) outcome_.notice = output->notice();
        if (output->framesAreFiles()) {
            destination = output->framesDestination();
            countFrames_ = false;
            break;
        }
        if (destination.empty() && !output->framesDestination().empty()) {
            destination = output->framesDestination();
            countFrames_ = true;
        }
    }
    DescribeRunForInterruption(input_, destination);
    return true;
}

// Every sample in order up to the last frame asked for: palette changes
// applied, frames decoded into the one picture and the range put out.
bool PlayRun::DecodeFrames() {
    const VideoTrack &track = movie_->video;
    ProgressBar progress(std::filesystem::path(input_).filename().string(), last_, request_.progress);
    std::uint32_t frameNumber = 0;
    for (std::size_t index = 0; index < track.samples.size(); ++index) {
        const TrackSample &sample = track.samples[index];
        if (!EachOutput([&](Output &output) { return output.BeforeSample(index); })) return false;
        std::uint32_t size = 0;
        const std::uint8_t *bytes = SampleBytes(mapped_.bytes(), sample, sampleBytes_, size);
        if (sample.kind == TrackSampleKind::PaletteChange) {
            if (!decoder_->ChangePalette(bytes, size) && damage_.empty()) {
                damage_ = "a palette change is cut short";
            }
            TellPalette();
            continue;
        }
        ++frameNumber;
        if (watchForGrey_ && CinepakFrameHasGreyCodebooks(bytes, size)) {
            greyPassedOver_ = true;
            watchForGrey_ = false;
        }
        const FrameOutcome decoded = decoder_->DecodeFrame(bytes, size);
        if (decoded.result != CODEC_DONE) {
            return Failed("the module " + stream_.moduleName() + " answered " + std::to_string(decoded.result) +
                          " to frame " + std::to_string(frameNumber));
        }
        if (decoded.incomplete) NoteShortFrame(frameNumber, size);
        if (decoded.dropped) ++framesDropped_;
        outcome_.framesDecoded = frameNumber;
        // A dropped frame shows the picture before it: the outputs may put
        // out again what they made of that one, if they were given it.
        const bool samePicture = decoded.dropped && outcome_.framesWritten > 0;
        if (frameNumber >= first_ && !PutOutFrame(decoder_->picture(), frameNumber, samePicture)) return false;
        progress.Update(frameNumber);
        if (frameNumber == last_) break;
    }
    progress.Finish();
    if (framesDropped_ > 0) {
        outcome_.notes.push_back("decoded " + std::to_string(frameNumber - framesDropped_) + " of " +
                                 FrameCountText(frameNumber) + "; " + std::to_string(framesDropped_) +
                                 " held no picture of their own and repeat the picture before");
    }
    return true;
}

// The outputs learn the palette the coming frames are painted from.
void PlayRun::TellPalette() {
    if (!decoder_ || !decoder_->picturesFromPalette()) return;
    for (const std::unique_ptr<Output> &output : outputs_) output->Palette(decoder_->palette());
}

// A sample too short for any frame of its format: a dropped frame, and damage.
void PlayRun::NoteShortFrame(std::uint32_t frameNumber, std::uint32_t size) {
    if (frameNumber >= first_) ++framesIncomplete_;
    if (!damage_.empty()) return;
    damage_ = ShortFrameText(movie_->video.format, frameNumber, size);
}

// One frame of the range to every output asked for.
bool PlayRun::PutOutFrame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber, bool samePicture) {
    if (!EachOutput([&](Output &output) { return output.Frame(picture, frameNumber, samePicture); })) return false;
    if (countFrames_) CountFrameWritten();
    if (outcome_.framesWritten++ == 0) outcome_.firstWritten = frameNumber;
    outcome_.lastWritten = frameNumber;
    return true;
}

// A verification is recorded also when it failed, ending the run.
bool PlayRun::FinishOutputs() {
    return EachOutput([&](Output &output) {
        const bool finished = output.Finish(outcome_.framesWritten);
        if (output.verification().done) outcome_.verifications.push_back(output.verification());
        return finished;
    });
}

}  // namespace

PlayOutcome Play(const PlayRequest &request) { return PlayRun(request).Run(); }

}  // namespace dovu::host
