#include "playback/player.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "output/avi_conversion.h"
#include "media/avi/avi_reader.h"
#include "media/avi/avi_track.h"
#include "playback/colour_choice.h"
#include "output/contact_sheet.h"
#include "media/container.h"
#include "media/file_bytes.h"
#include "output/frame_md5.h"
#include "output/frame_writer_pool.h"
#include "output/media_info.h"
#include "playback/module_loader.h"
#include "playback/module_table.h"
#include "output/output_paths.h"
#include "output/output_stream.h"
#include "playback/play_messages.h"
#include "output/png_writer.h"
#include "playback/progress.h"
#include "output/quicktime_info.h"
#include "playback/stream_decoder.h"
#include "output/temporary_files.h"
#include "output/wav_writer.h"
#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

void ShowInfo(const PlayRequest &request, const ContainerReadResult &read, const ModuleFacts &module,
              PlayOutcome &outcome) {
    if (!request.info) return;
    if (read.avi) {
        if (request.json) {
            outcome.infoJson = InfoJson(request.input, *read.avi, module);
        } else {
            PrintInfoText(request.infoOut, request.input, *read.avi, module);
        }
    } else if (read.quickTime) {
        if (request.json) {
            outcome.infoJson = QuickTimeInfoJson(request.input, *read.quickTime, *read.track, module);
        } else {
            PrintQuickTimeInfoText(request.infoOut, request.input, *read.quickTime, *read.track, module);
        }
    }
}

// What the reader passed over, for -v.
void NotePassedOver(const AviFile &file, PlayOutcome &outcome) {
    for (const AviPassedOver &seen : file.passedOver) {
        outcome.notes.push_back("passed over " + std::to_string(seen.count) + " " +
                                FourCharacterCode::FromAvi(seen.id).Quoted() + " chunk" + (seen.count == 1 ? "" : "s") +
                                " (" + std::to_string(seen.bytes) + " bytes)");
    }
}

PlayOutcome Fail(PlayOutcome outcome, const std::string &input, const std::string &message) {
    outcome.ok = false;
    outcome.error = input + ": " + message;
    return outcome;
}

// " (after writing 196 frames)", so that a failure says what was kept.
std::string AfterWriting(std::uint32_t frames, const std::string &folder) {
    if (frames == 0) return "";
    return " (after writing " + FrameCountText(frames) + (folder.empty() ? "" : " to " + folder) + ")";
}

// A reader that stops early (head, ffplay closed) is no failure: stop quietly,
// as command-line filters do.
PlayOutcome RawWriteFailed(PlayOutcome outcome, const std::string &input) {
    const int reason = errno;
    if (reason == EPIPE) {
        outcome.ok = true;
        outcome.readerClosed = true;
        return outcome;
    }
    return Fail(outcome, input,
                std::string("cannot write the raw frames: ") + std::strerror(reason) +
                    AfterWriting(outcome.framesWritten, "standard output"));
}

// A write to a stream output failed: quietly done when it went to a pipe
// that closed, else the system's reason.
PlayOutcome OutputFailed(PlayOutcome outcome, const std::string &input, const std::string &what,
                         bool toStandardOutput) {
    const int reason = errno;
    if (toStandardOutput && reason == EPIPE) {
        outcome.ok = true;
        outcome.readerClosed = true;
        return outcome;
    }
    return Fail(outcome, input, "cannot write " + what + ": " + std::strerror(reason));
}

// The audio stream --wav writes: the one asked for, else the first.
const AviStreamInfo *ChooseAudioStream(const AviFile &file, const PlayRequest &request, std::string &error) {
    for (const AviStreamInfo &stream : file.streams) {
        if (request.audioStream ? stream.number == *request.audioStream : stream.isAudio()) {
            error = CheckWavStream(stream);
            return error.empty() ? &stream : nullptr;
        }
    }
    error = request.audioStream ? "the file has no stream " + std::to_string(*request.audioStream)
                                : "the file has no audio stream";
    return nullptr;
}

// --wav: the chosen audio stream, copied unchanged.
PlayOutcome WriteSound(PlayOutcome outcome, const PlayRequest &request, ByteSpan bytes, const AviFile &file,
                       bool replace) {
    std::string error;
    const AviStreamInfo *stream = ChooseAudioStream(file, request, error);
    if (stream == nullptr) return Fail(outcome, request.input, error);
    OutputStream out;
    if (!out.Open(*request.wavPath, replace, request.rawOut, error)) return Fail(outcome, request.input, error);
    if (!WriteWav(out.file(), bytes, file, *stream)) {
        return OutputFailed(outcome, request.input, out.toStandardOutput() ? "the WAV" : *request.wavPath,
                            out.toStandardOutput());
    }
    if (!out.Finish(error)) {
        if (out.toStandardOutput()) return OutputFailed(outcome, request.input, "the WAV", true);
        return Fail(outcome, request.input, error);
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace

std::string FrameFileName(std::uint32_t frameNumber) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06" PRIu32 ".png", frameNumber);
    return name;
}

namespace {

// One run of Play, in the order the steps are taken.  Each step gives false
// when the run ends there; `outcome_` then holds how it ended (a failure, or
// a success that needs no further step).
class PlayRun {
public:
    explicit PlayRun(const PlayRequest &request) : request_(request), input_(request.input) {}

    PlayOutcome Run();

private:
    bool Stop(PlayOutcome ending) {
        outcome_ = std::move(ending);
        return false;
    }
    bool Failed(const std::string &message) { return Stop(Fail(outcome_, input_, message)); }
    bool AviOutputFailed() { return Stop(OutputFailed(outcome_, input_, aviName_, aviOut_.toStandardOutput())); }

    bool decodes() const {
        return request_.frameFolder || request_.sheetPath || request_.raw || request_.aviPath || request_.md5;
    }

    bool ReadInput();
    bool WriteSoundAlone();
    bool LoadModule();
    bool ChooseFrames();
    bool OpenDecoder();
    bool PrepareOutputs();
    bool StartSoundAndAvi();
    void PrepareFrameWriters();
    bool DecodeFrames();
    bool PutOutFrame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber);
    bool WriteFrameFile(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber);
    bool FinishOutputs();
    bool WriteSheet();

    const PlayRequest &request_;
    const std::string &input_;
    PlayOutcome outcome_;
    MappedFile mapped_;
    ContainerReadResult read_;
    // The converter takes its source as the AVI reader gives it; a movie of
    // another container gives its frames and their rate, and no sound.
    std::optional<AviFile> converted_;
    const AviFile *file_ = nullptr;
    ModuleFacts module_;
    std::optional<CodecModuleChoice> choice_;
    LoadedLibrary library_;
    CodecProcedure procedure_ = nullptr;
    std::string codecName_;
    std::uint32_t first_ = 1;
    std::uint32_t last_ = 1;
    std::unique_ptr<StreamDecoder> decoder_;
    bool replace_ = false;
    OutputStream aviOut_;
    std::optional<AviConversion> avi_;
    std::string aviName_;
    bool aviToStandardOutput_ = false;
    std::vector<std::uint32_t> sheetFrames_;
    std::optional<ContactSheet> sheet_;
    std::size_t nextSheetFrame_ = 0;
    PngEncoder encoder_;  // its buffers serve every frame and the sheet
    // More than one thread: frames compressed by a pool of writers, moved
    // into place in order.
    std::optional<FrameWriterPool> writers_;
    std::string damage_;
    std::uint32_t framesIncomplete_ = 0;
};

PlayOutcome PlayRun::Run() {
    DescribeRunForInterruption(input_, "");
    if (!ReadInput() || !WriteSoundAlone() || !LoadModule() || !ChooseFrames() || !OpenDecoder() ||
        !PrepareOutputs() || !StartSoundAndAvi()) {
        return outcome_;
    }
    PrepareFrameWriters();
    if (!DecodeFrames() || !FinishOutputs()) return outcome_;
    if (!damage_.empty()) {
        outcome_.warning = DamageWarning(input_, damage_,
                                         {read_.track->frameCount, read_.track->declaredFrames, true,
                                          outcome_.framesWritten, framesIncomplete_});
    }
    outcome_.ok = true;
    return outcome_;
}

bool PlayRun::ReadInput() {
    std::string error;
    if (!mapped_.Open(input_, error)) return Failed("cannot open: " + error);
    read_ = ReadContainer(mapped_.bytes());
    if (!read_.track) return Failed(read_.error);
    outcome_.framesPerSecond = read_.track->framesPerSecond;
    if (read_.avi) NotePassedOver(*read_.avi, outcome_);
    if (!read_.avi) converted_ = AviSourceOf(*read_.track);
    file_ = read_.avi ? &*read_.avi : &*converted_;
    if (request_.wavPath && !read_.avi) {
        return Failed("--wav copies the sound of AVI files; dovuplay reads no sound from a " +
                      read_.track->container + " movie");
    }
    return true;
}

// The sound alone needs no module: it is copied, not decoded.
bool PlayRun::WriteSoundAlone() {
    if (!request_.wavPath || decodes() || request_.info) return true;
    bool replace = false;
    const std::vector<std::string> outputs =
        *request_.wavPath == "-" ? std::vector<std::string>{} : std::vector<std::string>{*request_.wavPath};
    if (std::string refusal = ConfirmOverwrite(outputs, request_.overwrite, replace); !refusal.empty()) {
        return Failed(refusal);
    }
    return Stop(WriteSound(outcome_, request_, mapped_.bytes(), *file_, replace));
}

// The module the registry names for the stream, loaded; --info shows what
// was found, also when the module is not.
bool PlayRun::LoadModule() {
    const VideoTrack &track = *read_.track;
    const VideoStreamFormat &video = track.format;
    module_.chosenBy = DescribeCodecRegistry();
    if (!track.refusal.empty()) {
        ShowInfo(request_, read_, module_, outcome_);
        return Failed(track.refusal);
    }
    choice_ = FindCodecModule(video.handler, video.compression);
    if (!choice_) {
        ShowInfo(request_, read_, module_, outcome_);
        std::string message = "no module decodes " + video.codingText;
        if (video.handler != 0) message += " (handler " + FourCharacterCode::FromAvi(video.handler).Quoted() + ")";
        return Failed(message + ": " + ExplainNoCodecModule());
    }
    std::string error;
    if (!library_.Load(choice_->moduleName, choice_->procedureName, ModuleSearchPath(), error)) {
        module_.name = choice_->moduleName;
        ShowInfo(request_, read_, module_, outcome_);
        outcome_.moduleMissing = true;
        return Failed("stream " + video.codingText + ": " + error);
    }
    procedure_ = reinterpret_cast<CodecProcedure>(library_.procedure());
    codecName_ = QueryCodecName(procedure_);
    module_.name = choice_->moduleName;
    module_.path = library_.path();
    module_.codecName = codecName_;
    if (ReadsStreamColour(codecName_)) module_.colourConversion = ColourConversionText(request_.systemColour);
    ShowInfo(request_, read_, module_, outcome_);
    return true;
}

// --info alone ends here; otherwise the frames asked for must exist.
bool PlayRun::ChooseFrames() {
    const VideoTrack &track = *read_.track;
    const bool writesSomething = decodes() || request_.wavPath;
    if (request_.info && !writesSomething) {
        if (!track.damage.empty()) {
            outcome_.warning = DamageWarning(input_, track.damage, {track.frameCount, track.declaredFrames});
        }
        outcome_.ok = true;
        return false;
    }
    if (track.frameCount == 0) {
        if (!track.damage.empty()) return Failed("damaged (" + track.damage + ") and holds no whole frame");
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
    decoder_ = StreamDecoder::Open(procedure_, choice_->moduleName, read_.track->format, error,
                                   ColourOpenFlags(codecName_, request_.systemColour));
    if (!decoder_) return Failed(error);
    outcome_.width = decoder_->width();
    outcome_.height = decoder_->height();
    return true;
}

// Every file this run writes is known now: ask once, before decoding.
bool PlayRun::PrepareOutputs() {
    std::vector<std::string> outputs;
    if (request_.frameFolder) {
        for (std::uint32_t n = first_; n <= last_; ++n) {
            outputs.push_back((std::filesystem::path(*request_.frameFolder) / FrameFileName(n)).string());
        }
    }
    if (request_.sheetPath) outputs.push_back(*request_.sheetPath);
    for (const std::optional<std::string> &stream : {request_.wavPath, request_.aviPath}) {
        if (stream && *stream != "-") outputs.push_back(*stream);
    }
    if (std::string refusal = ConfirmOverwrite(outputs, request_.overwrite, replace_); !refusal.empty()) {
        return Failed(refusal);
    }
    if (request_.frameFolder) {
        if (std::string problem = MakeFolders(*request_.frameFolder); !problem.empty()) return Failed(problem);
    }
    if (request_.sheetPath) {
        const std::string sheetFolder = std::filesystem::path(*request_.sheetPath).parent_path().string();
        if (std::string problem = sheetFolder.empty() ? "" : MakeFolders(sheetFolder); !problem.empty()) {
            return Failed(problem);
        }
    }
    return true;
}

// The sound is written whole before the frames; the AVI conversion writes
// its headers.
bool PlayRun::StartSoundAndAvi() {
    if (request_.wavPath) {
        outcome_ = WriteSound(outcome_, request_, mapped_.bytes(), *file_, replace_);
        if (!outcome_.ok || outcome_.readerClosed || !decodes()) return false;
        outcome_.ok = false;
    }
    aviName_ = request_.aviPath && *request_.aviPath != "-" ? *request_.aviPath : "the AVI";
    if (!request_.aviPath) return true;
    if (!read_.avi) {
        outcome_.notice = "the AVI holds the video only: dovuplay reads no sound from a " + read_.track->container +
                          " movie";
    }
    std::string error;
    if (!aviOut_.Open(*request_.aviPath, replace_, request_.rawOut, error)) return Failed(error);
    avi_.emplace(aviOut_.file(), mapped_.bytes(), *file_, decoder_->width(), decoder_->height());
    if (std::string problem = avi_->Check(); !problem.empty()) return Failed(problem);
    outcome_.notes.insert(outcome_.notes.end(), avi_->notes().begin(), avi_->notes().end());
    if (!avi_->Start()) return AviOutputFailed();
    aviToStandardOutput_ = aviOut_.toStandardOutput();
    return true;
}

void PlayRun::PrepareFrameWriters() {
    if (request_.sheetPath) {
        sheetFrames_ = SheetFrameNumbers(first_, last_, ContactSheet::kDefaultCells);
        sheet_.emplace(decoder_->width(), decoder_->height(), sheetFrames_.size());
    }
    const unsigned threads = request_.threads == 0 ? DefaultWriterThreads() : request_.threads;
    if (request_.frameFolder && threads > 1) {
        writers_.emplace(threads, decoder_->width(), decoder_->height(), replace_);
    }
    DescribeRunForInterruption(input_, request_.frameFolder                   ? *request_.frameFolder
                                       : request_.raw || aviToStandardOutput_ ? std::string("standard output")
                                                                              : std::string());
}

// Every sample in order up to the last frame asked for: palette changes
// applied, frames decoded into the one picture and the range put out.
bool PlayRun::DecodeFrames() {
    const VideoTrack &track = *read_.track;
    damage_ = track.damage;
    ProgressBar progress(std::filesystem::path(input_).filename().string(), last_, request_.progress);
    std::uint32_t frameNumber = 0;
    std::size_t chunkIndex = 0;
    for (const TrackSample &chunk : track.samples) {
        if (avi_ && !avi_->BeforeChunk(chunkIndex)) return AviOutputFailed();
        ++chunkIndex;
        const std::uint8_t *bytes = mapped_.bytes().At(chunk.offset);
        if (chunk.kind == TrackSampleKind::PaletteChange) {
            if (!decoder_->ChangePalette(bytes, chunk.size) && damage_.empty()) {
                damage_ = "a palette change is cut short";
            }
            continue;
        }
        ++frameNumber;
        const FrameOutcome decoded = decoder_->DecodeFrame(bytes, chunk.size);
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
    std::string error;
    if (writers_ && !writers_->Finish(error)) return Failed(error + AfterWriting(writers_->framesWritten(), ""));
    writers_.reset();
    progress.Finish();
    return true;
}

// One frame of the range to every output asked for.
bool PlayRun::PutOutFrame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber) {
    if (request_.raw && std::fwrite(picture.data(), 1, picture.size(), request_.rawOut) != picture.size()) {
        return Stop(RawWriteFailed(outcome_, input_));
    }
    if ((request_.raw || aviToStandardOutput_) && !request_.frameFolder) CountFrameWritten();
    if (request_.md5 && std::fprintf(request_.infoOut, "%s%u %s\n", request_.md5Prefix.c_str(), frameNumber,
                                     Md5Hex(picture.data(), picture.size()).c_str()) < 0) {
        return Stop(OutputFailed(outcome_, input_, "the checksums", true));
    }
    if (avi_ && !avi_->Frame(picture.data())) return AviOutputFailed();
    if (request_.frameFolder && !WriteFrameFile(picture, frameNumber)) return false;
    if (sheet_ && nextSheetFrame_ < sheetFrames_.size() && sheetFrames_[nextSheetFrame_] == frameNumber) {
        sheet_->Add(picture.data(), frameNumber);
        ++nextSheetFrame_;
    }
    if (outcome_.framesWritten++ == 0) outcome_.firstWritten = frameNumber;
    outcome_.lastWritten = frameNumber;
    return true;
}

bool PlayRun::WriteFrameFile(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber) {
    const std::string path = (std::filesystem::path(*request_.frameFolder) / FrameFileName(frameNumber)).string();
    std::string error;
    if (writers_) {
        if (!writers_->Add(path, picture.data(), error)) {
            return Failed(error + AfterWriting(writers_->framesWritten(), ""));
        }
        return true;
    }
    if (!encoder_.Encode(decoder_->width(), decoder_->height(), picture.data(), error)) {
        return Failed("cannot write " + path + ": " + error);
    }
    if (!WriteWholeFile(
            path, replace_, [&](std::FILE *out, std::string &why) { return encoder_.Write(out, why); }, error,
            OutputKind::Frame)) {
        return Failed(error + AfterWriting(outcome_.framesWritten, ""));
    }
    return true;
}

// The streams flushed, the AVI's last sound and its indexes written, the sheet written.
bool PlayRun::FinishOutputs() {
    if (request_.raw && std::fflush(request_.rawOut) != 0) return Stop(RawWriteFailed(outcome_, input_));
    if (request_.md5 && std::fflush(request_.infoOut) != 0) {
        return Stop(OutputFailed(outcome_, input_, "the checksums", true));
    }
    if (avi_) {
        if (!avi_->Finish()) return AviOutputFailed();
        std::string error;
        if (!aviOut_.Finish(error)) {
            if (aviOut_.toStandardOutput()) return Stop(OutputFailed(outcome_, input_, aviName_, true));
            return Failed(error);
        }
    }
    return !sheet_ || WriteSheet();
}

bool PlayRun::WriteSheet() {
    std::string error;
    bool written = encoder_.Encode(sheet_->width(), sheet_->height(), sheet_->pixels().data(), error);
    if (!written) {
        error = "cannot write " + *request_.sheetPath + ": " + error;
    } else {
        written = WriteWholeFile(
            *request_.sheetPath, replace_,
            [&](std::FILE *out, std::string &why) { return encoder_.Write(out, why); }, error);
    }
    if (!written) {
        return Failed(error + AfterWriting(request_.frameFolder ? outcome_.framesWritten : 0,
                                           request_.frameFolder ? *request_.frameFolder : ""));
    }
    return true;
}

}  // namespace

PlayOutcome Play(const PlayRequest &request) { return PlayRun(request).Run(); }

}  // namespace dovu::host
