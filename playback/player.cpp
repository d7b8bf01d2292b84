#include "playback/player.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "media/file_bytes.h"
#include "media/inputs.h"
#include "media/play_messages.h"
#include "output/media_info.h"
#include "output/output.h"
#include "output/output_files.h"
#include "output/temporary_files.h"
#include "playback/colour_choice.h"
#include "playback/module_loader.h"
#include "playback/module_table.h"
#include "playback/play_outputs.h"
#include "playback/progress.h"
#include "playback/stream_decoder.h"
#include "platform/four_character_code.h"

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
    template <typename Step> bool EachOutput(Step &&step) {
        for (const std::unique_ptr<Output> &output : outputs_) {
            if (!step(*output)) return OutputStopped(*output);
        }
        return true;
    }

    bool decodes() const {
        for (const std::unique_ptr<Output> &output : outputs_) {
            if (output->needsPictures()) return true;
        }
        return false;
    }

    bool ReadInput();
    bool WriteSoundAlone();
    bool LoadModule();
    bool Unplayable(const std::string &why);
    bool ChooseFrames();
    bool OpenDecoder();
    bool PrepareOutputs();
    bool StartOutputs();
    bool DecodeFrames();
    bool PutOutFrame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber);
    bool FinishOutputs();
    void ShowInfo();
    OutputStart StartFacts() const;

    const PlayRequest &request_;
    const std::string &input_;
    std::vector<std::unique_ptr<Output>> outputs_;
    PlayOutcome outcome_;
    MappedFile mapped_;
    std::optional<Movie> movie_;
    ModuleFacts module_;
    std::optional<CodecModuleChoice> choice_;
    LoadedLibrary library_;
    CodecProcedure procedure_ = nullptr;
    std::string codecName_;
    std::uint32_t first_ = 1;
    std::uint32_t last_ = 1;
    std::unique_ptr<StreamDecoder> decoder_;
    bool replace_ = false;
    bool countFrames_ = false;  // frames go to standard output: counted for the interruption line
    std::string damage_;
    std::uint32_t framesIncomplete_ = 0;
};

PlayOutcome PlayRun::Run() {
    DescribeRunForInterruption(input_, "");
    if (!ReadInput() || !WriteSoundAlone() || !LoadModule() || !ChooseFrames() || !OpenDecoder() ||
        !PrepareOutputs() || !StartOutputs() || !DecodeFrames() || !FinishOutputs()) {
        return outcome_;
    }
    if (!damage_.empty()) {
        const VideoTrack &video = movie_->video;
        outcome_.warning = DamageWarning(input_, damage_,
                                         {.framesInFile = video.frameCount,
                                          .declaredFrames = video.declaredFrames,
                                          .declaredBy = video.declaredBy,
                                          .played = true,
                                          .framesPlayed = outcome_.framesWritten,
                                          .framesIncomplete = framesIncomplete_});
    }
    outcome_.ok = true;
    return outcome_;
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
    return {*movie_, mapped_.bytes(), decoder_ ? decoder_->width() : 0u, decoder_ ? decoder_->height() : 0u,
            first_, last_, replace_};
}

bool PlayRun::ReadInput() {
    std::string error;
    if (!mapped_.Open(input_, error)) return Failed("cannot open: " + error);
    MovieReadResult read = ReadMovie(mapped_.bytes());
    if (!read.movie) return Failed(read.error);
    movie_ = std::move(read.movie);
    outcome_.framesPerSecond = movie_->video.framesPerSecond;
    outcome_.notes = movie_->notes;
    return EachOutput([&](Output &output) { return output.Accept(*movie_); });
}

// Outputs that take no pictures (the sound alone) need no module.
bool PlayRun::WriteSoundAlone() {
    if (outputs_.empty() || decodes() || request_.info) return true;
    if (!PrepareOutputs() || !StartOutputs() || !FinishOutputs()) return false;
    outcome_.ok = true;
    return false;
}

// --info alone reports a stream it cannot play, and succeeds; any other
// run fails.
bool PlayRun::Unplayable(const std::string &why) {
    module_.refusal = why;
    ShowInfo();
    if (request_.info && outputs_.empty()) {
        outcome_.ok = true;
        return false;
    }
    return Failed(why);
}

// The module the registry names for the stream, loaded; --info shows what
// was found, also when the module is not.
bool PlayRun::LoadModule() {
    const VideoTrack &track = movie_->video;
    const VideoStreamFormat &video = track.format;
    module_.chosenBy = DescribeCodecRegistry();
    if (!track.refusal.empty()) return Unplayable(track.refusal);
    choice_ = FindCodecModule(video.handler, video.compression);
    if (!choice_) {
        std::string message = "no module decodes " + video.codingText;
        if (video.handler != 0) message += " (handler " + FourCharacterCode::FromLittleEndian(video.handler).Quoted() + ")";
        return Unplayable(message + ": " + ExplainNoCodecModule());
    }
    std::string error;
    module_.name = choice_->moduleName;
    if (!library_.Load(choice_->moduleName, choice_->procedureName, ModuleSearchPath(), error)) {
        outcome_.moduleMissing = true;
        return Unplayable("stream " + video.codingText + ": " + error);
    }
    procedure_ = reinterpret_cast<CodecProcedure>(library_.procedure());
    codecName_ = QueryCodecName(procedure_);
    module_.path = library_.path();
    module_.codecName = codecName_;
    if (ReadsStreamColour(codecName_)) module_.colourConversion = ColourConversionText(request_.systemColour);
    ShowInfo();
    return true;
}

// --info alone ends here; otherwise the frames asked for must exist.
bool PlayRun::ChooseFrames() {
    const VideoTrack &track = movie_->video;
    if (request_.info && outputs_.empty()) {
        if (!movie_->damage.empty()) {
            outcome_.warning = DamageWarning(input_, movie_->damage,
                                             {.framesInFile = track.frameCount,
                                              .declaredFrames = track.declaredFrames,
                                              .declaredBy = track.declaredBy});
        }
        outcome_.ok = true;
        return false;
    }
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
    std::string error;
    decoder_ = StreamDecoder::Open(procedure_, choice_->moduleName, movie_->video.format, error,
                                   ColourOpenFlags(codecName_, request_.systemColour));
    if (!decoder_) return Failed(error);
    outcome_.width = decoder_->width();
    outcome_.height = decoder_->height();
    return true;
}

// Every file this run writes is known now: ask once, before any is written;
// then the folders they go in.
bool PlayRun::PrepareOutputs() {
    std::vector<std::string> paths;
    for (const std::unique_ptr<Output> &output : outputs_) {
        for (std::string &path : output->Paths(first_, last_)) paths.push_back(std::move(path));
    }
    if (std::string refusal = ConfirmOverwrite(paths, request_.overwrite, replace_); !refusal.empty()) {
        return Failed(refusal);
    }
    return EachOutput([](Output &output) { return output.Prepare(); });
}

bool PlayRun::StartOutputs() {
    const OutputStart start = StartFacts();
    if (!EachOutput([&](Output &output) { return output.Start(start); })) return false;
    // From here on the file is read in play order.
    mapped_.ReadInOrder();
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
    if (!decodes()) return true;
    const VideoTrack &track = movie_->video;
    damage_ = movie_->damage;
    ProgressBar progress(std::filesystem::path(input_).filename().string(), last_, request_.progress);
    std::uint32_t frameNumber = 0;
    for (std::size_t index = 0; index < track.samples.size(); ++index) {
        const TrackSample &sample = track.samples[index];
        if (!EachOutput([&](Output &output) { return output.BeforeSample(index); })) return false;
        const std::uint8_t *bytes = mapped_.bytes().At(sample.offset);
        if (sample.kind == TrackSampleKind::PaletteChange) {
            if (!decoder_->ChangePalette(bytes, sample.size) && damage_.empty()) {
                damage_ = "a palette change is cut short";
            }
            continue;
        }
        ++frameNumber;
        const FrameOutcome decoded = decoder_->DecodeFrame(bytes, sample.size);
        if (decoded.result != CODEC_DONE) {
            return Failed("the module " + choice_->moduleName + " answered " + std::to_string(decoded.result) +
                          " to frame " + std::to_string(frameNumber));
        }
        if (decoded.incomplete) {
            if (damage_.empty()) damage_ = "frame " + std::to_string(frameNumber) + " is shorter than a picture";
            if (frameNumber >= first_) ++framesIncomplete_;
        }
        outcome_.framesDecoded = frameNumber;
        if (frameNumber >= first_ && !PutOutFrame(decoder_->picture(), frameNumber)) return false;
        progress.Update(frameNumber);
        if (frameNumber == last_) break;
    }
    progress.Finish();
    return true;
}

// One frame of the range to every output asked for.
bool PlayRun::PutOutFrame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber) {
    if (!EachOutput([&](Output &output) { return output.Frame(picture, frameNumber); })) return false;
    if (countFrames_) CountFrameWritten();
    if (outcome_.framesWritten++ == 0) outcome_.firstWritten = frameNumber;
    outcome_.lastWritten = frameNumber;
    return true;
}

bool PlayRun::FinishOutputs() {
    return EachOutput([&](Output &output) { return output.Finish(outcome_.framesWritten); });
}

}  // namespace

PlayOutcome Play(const PlayRequest &request) { return PlayRun(request).Run(); }

}  // namespace dovu::host
