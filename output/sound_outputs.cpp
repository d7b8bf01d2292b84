// SPDX-License-Identifier: BSD-2-Clause
// The outputs that carry the sound: an AVI of the pictures with the sound,
// and a WAV of one audio track.
#include <cstdio>
#include <optional>
#include <vector>

#include "media/sound/audio_decoder.h"
#include "output/avi_conversion.h"
#include "output/output_stream.h"
#include "output/outputs.h"
#include "output/wav_writer.h"

namespace dovu::host {

namespace {

// The WAV's stream buffer: a write a block of PCM would take a system call
// for every 4 KiB.
constexpr std::size_t kWavBuffer = std::size_t{1} << 20;

// Writes the AVI through three objects with nested lives: the output stream, the conversion that
// writes into it, and this class, which turns their results into reports. Start must succeed
// before BeforeSample, Frame or Finish, since these dereference avi_, which is empty until then.
class AviOutput final : public Output {
public:
    // The third initialiser reads path_, not the moved-from parameter, so path_ must stay declared
    // before name_. A path of "-" means standard output, and messages then say "the AVI".
    AviOutput(std::string path, std::FILE *standardOutput)
        : path_(std::move(path)),
          standardOutput_(standardOutput),
          name_(path_ != "-" ? path_ : std::string("the AVI")) {}

    std::string framesDestination() const override { return path_ == "-" ? "standard output" : ""; }
    std::vector<std::string> Paths(std::uint32_t, std::uint32_t) const override {
        return path_ == "-" ? std::vector<std::string>{} : std::vector<std::string>{path_};
    }

    bool Start(const OutputStart &start) override {
        std::string error;
        if (!out_.Open(path_, start.replace, standardOutput_, error)) return Fail(error);
        avi_.emplace(out_.file(), start.bytes, start.movie, start.width, start.height);
        // Check comes before avi_->Start, so a problem it finds ends the run with its own text,
        // not as a failed write.
        if (std::string problem = avi_->Check(); !problem.empty()) return Fail(problem);
        notes_ = avi_->notes();
        notice_ = avi_->notice();
        return avi_->Start() || Failed();
    }
    bool BeforeSample(std::size_t index) override { return avi_->BeforeChunk(index) || Failed(); }
    // The picture of the frame before goes out again as a dropped frame.
    bool Frame(const std::vector<std::uint8_t> &picture, std::uint32_t, bool samePicture) override {
        // For a repeated picture the bytes in `picture` are not looked at.
        return (samePicture ? avi_->DroppedFrame() : avi_->Frame(picture.data())) || Failed();
    }
    bool Finish(std::uint32_t) override {
        if (!avi_->Finish()) return Failed();
        // Taken once the conversion has finished, and before the stream does.
        damage_ = avi_->damage();
        std::string error;
        if (out_.Finish(error)) return true;
        // A file's failure is reported with the text from OutputStream; standard output's goes
        // through WriteFailed, and that text is dropped.
        return out_.toStandardOutput() ? Failed() : Fail(error);
    }

private:
    bool Failed() { return WriteFailed(name_, out_.toStandardOutput()); }

    std::string path_;
    std::FILE *standardOutput_;
    std::string name_;
    OutputStream out_;
    // Declared after out_, so it is destroyed first, while the stream it was given still exists.
    std::optional<AviConversion> avi_;
};

// Does all its work in Start: it picks the track, then decodes or copies it, and finishes the
// stream before returning. Frame and Finish therefore have nothing left to do and just succeed.
class WavOutput final : public Output {
public:
    WavOutput(std::string path, std::FILE *standardOutput, WavChoice choice)
        : path_(std::move(path)), standardOutput_(standardOutput), choice_(choice) {}

    bool needsPictures() const override { return false; }
    std::vector<std::string> Paths(std::uint32_t, std::uint32_t) const override {
        return path_ == "-" ? std::vector<std::string>{} : std::vector<std::string>{path_};
    }

    // The sound is written whole, before any picture.
    bool Start(const OutputStart &start) override {
        std::string error;
        const AudioTrack *track = Choose(start.movie, error);
        if (track == nullptr) return Fail(error);
        std::unique_ptr<AudioDecoder> decoder;
        // For a copy `decoder` stays null, which later selects WriteWavCopy and skips the damage
        // text. Both branches leave their problem in `error`, tested once below, before the output
        // is opened: a track that is turned down leaves the output alone.
        if (choice_.copy) {
            error = CheckWavCopy(*track);
        } else {
            decoder = AudioDecoder::Open(start.bytes, *track, {.floatSamples = choice_.floatSamples}, error);
        }
        if (!error.empty()) return Fail(error);
        // Declared before the stream, which uses it until it is closed.
        std::vector<char> buffer(kWavBuffer);
        OutputStream out;
        if (!out.Open(path_, start.replace, standardOutput_, error)) return Fail(error);
        // Nothing has gone to the stream yet: large writes, as the whole sound goes out at once.
        std::setvbuf(out.file(), buffer.data(), _IOFBF, buffer.size());
        const std::string what = out.toStandardOutput() ? "the WAV" : path_;
        const bool written = decoder ? WritePcmWav(out.file(), !out.toStandardOutput(), *decoder, error)
                                     : WriteWavCopy(out.file(), start.bytes, *track);
        // An empty `error` means that the write itself failed. WriteWavCopy is not given `error`,
        // so it has no other way to explain itself.
        if (!written) return error.empty() ? WriteFailed(what, out.toStandardOutput()) : Fail(error);
        if (decoder) damage_ = decoder->DamageText();
        if (out.Finish(error)) return true;
        return out.toStandardOutput() ? WriteFailed(what, true) : Fail(error);
    }
    bool Frame(const std::vector<std::uint8_t> &, std::uint32_t, bool) override { return true; }
    bool Finish(std::uint32_t) override { return true; }

private:
    // The track asked for, else the first.
    const AudioTrack *Choose(const Movie &movie, std::string &error) const {
        for (const StreamEntry &stream : movie.streams) {
            // The test is whether a stream was asked for, not its number, so stream 0 can be
            // chosen. With video 0 and audio 1 and 2, no choice gives 1, a choice of 2 gives 2, a
            // choice of 0 stops at the error below, and a choice of 5 runs off the loop.
            if (choice_.stream ? stream.number != *choice_.stream : !stream.audioTrack) continue;
            if (!stream.audioTrack) {
                error = "stream " + std::to_string(stream.number) + " is not an audio stream";
                return nullptr;
            }
            // Points into `movie`, so the track is valid only as long as the movie is.
            return &movie.audio[*stream.audioTrack];
        }
        error = choice_.stream ? "the file has no stream " + std::to_string(*choice_.stream)
                               : "the file has no audio stream";
        return nullptr;
    }

    std::string path_;
    std::FILE *standardOutput_;
    WavChoice choice_;
};

}  // namespace

std::unique_ptr<Output> MakeAviOutput(std::string path, std::FILE *standardOutput) {
    return std::make_unique<AviOutput>(std::move(path), standardOutput);
}

std::unique_ptr<Output> MakeWavOutput(std::string path, std::FILE *standardOutput, WavChoice choice) {
    return std::make_unique<WavOutput>(std::move(path), standardOutput, choice);
}

}  // namespace dovu::host
