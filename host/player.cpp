/*
 * Carries out one run from a request: maps the file, reads its container, finds and loads the
 * codec module, then decodes frame by frame into whichever outputs were asked for. Play holds the
 * whole sequence; the helpers before it shape the PlayOutcome for a failure, a closed pipe or the
 * sound. Decoding starts at the first sample whatever range is wanted, because palette changes and
 * earlier frames can shape later pictures. The overwrite question and the making of folders come
 * before the first frame is decoded, so a refusal there costs no work.
 */
#include "host/player.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/avi_conversion.h"
#include "host/avi_reader.h"
#include "host/avi_track.h"
#include "host/colour_choice.h"
#include "host/contact_sheet.h"
#include "host/container.h"
#include "host/file_bytes.h"
#include "host/frame_md5.h"
#include "host/frame_writer_pool.h"
#include "host/media_info.h"
#include "host/module_loader.h"
#include "host/module_table.h"
#include "host/output_paths.h"
#include "host/output_stream.h"
#include "host/play_messages.h"
#include "host/png_writer.h"
#include "host/progress.h"
#include "host/quicktime_info.h"
#include "host/stream_decoder.h"
#include "host/temporary_files.h"
#include "host/wav_writer.h"
#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

// Play calls this before it gives up for want of a usable module as well as after loading one,
// with `module` filled as far as it is known, so that --info still describes a stream that cannot
// be decoded. Text goes out at once; JSON is left in the outcome for the caller.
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

// Takes the outcome by value and hands it back, so the notes, sizes and counts gathered before the
// failure reach the caller beside the error.
PlayOutcome Fail(PlayOutcome outcome, const std::string &input, const std::string &message) {
    outcome.ok = false;
    outcome.error = input + ": " + message;
    return outcome;
}

// " (after writing 196 frames)", so that a failure says what was kept.
std::string AfterWriting(std::uint32_t frames, const std::string &folder) {
    // With no frames the message gets no addition; an empty folder drops only the place.
    if (frames == 0) return "";
    return " (after writing " + FrameCountText(frames) + (folder.empty() ? "" : " to " + folder) + ")";
}

// A reader that stops early (head, ffplay closed) is no failure: stop quietly,
// as command-line filters do.
PlayOutcome RawWriteFailed(PlayOutcome outcome, const std::string &input) {
    // Taken before anything else, since later calls may change errno; callers must come here
    // straight from the failed write. EPIPE is seen only if SIGPIPE does not end the program
    // first.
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
    // Also read first. A closed pipe is a quiet end for standard output alone; for a named output
    // it is an error like the others.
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
    // The first match decides. If it fails CheckWavStream, the search ends with that reason and
    // later audio streams are not tried. A number asked for matches a stream of any kind, and the
    // check then judges it.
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
    // For standard output the reason is taken from errno, so that a closed pipe ends quietly; for
    // a named file `error` carries it.
    if (!out.Finish(error)) {
        if (out.toStandardOutput()) return OutputFailed(outcome, request.input, "the WAV", true);
        return Fail(outcome, request.input, error);
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace

// Padded to six digits so that names sort in frame order up to 999999: frame 7 gives
// frame-000007.png. Even the largest 32-bit number, with ten digits, makes 20 characters and fits
// the buffer.
std::string FrameFileName(std::uint32_t frameNumber) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06" PRIu32 ".png", frameNumber);
    return name;
}

// Frames count from 1, and both ends of the range are written. A result with ok and readerClosed
// both set means that the reader of standard output left early, so fewer frames than asked for may
// have gone out.
PlayOutcome Play(const PlayRequest &request) {
    PlayOutcome outcome;
    const std::string &input = request.input;
    // No output is named yet; the call is repeated once the place is known.
    DescribeRunForInterruption(input, "");
    // Frames and sound are read straight from this mapping, so it has to outlive the decoding
    // below.
    MappedFile mapped;
    std::string error;
    if (!mapped.Open(input, error)) return Fail(outcome, input, "cannot open: " + error);
    const ContainerReadResult read = ReadContainer(mapped.bytes());
    if (!read.track) return Fail(outcome, input, read.error);
    const VideoTrack &track = *read.track;
    const VideoStreamFormat &video = track.format;
    outcome.framesPerSecond = track.framesPerSecond;

    if (read.avi) NotePassedOver(*read.avi, outcome);
    // The converter takes its source as the AVI reader gives it; a movie of
    // another container gives its frames and their rate, and no sound.
    std::optional<AviFile> converted;
    // For a movie, `file` refers to this object, which must therefore live as long as `file` is
    // used.
    if (!read.avi) converted = AviSourceOf(track);
    const AviFile &file = read.avi ? *read.avi : *converted;
    if (request.wavPath && !read.avi) {
        return Fail(outcome, input, "--wav copies the sound of AVI files; dovuplay reads no sound from a " +
                                        track.container + " movie");
    }
    // The sound alone needs no module: it is copied, not decoded.
    const bool decodes = request.frameFolder || request.sheetPath || request.raw || request.aviPath || request.md5;
    // The shortcut for --wav alone. Together with --info or a decoded output, the sound waits
    // until the module has loaded and the overwrite question covers all outputs.
    if (request.wavPath && !decodes && !request.info) {
        // Standard output is no file to replace, so "-" leaves the list empty and raises no
        // question.
        bool replace = false;
        const std::vector<std::string> outputs =
            *request.wavPath == "-" ? std::vector<std::string>{} : std::vector<std::string>{*request.wavPath};
        if (std::string refusal = ConfirmOverwrite(outputs, request.overwrite, replace); !refusal.empty()) {
            return Fail(outcome, input, refusal);
        }
        return WriteSound(outcome, request, mapped.bytes(), file, replace);
    }
    ModuleFacts module;
    module.chosenBy = DescribeCodecRegistry();
    // A track can be described and still be refused, so the info is shown before the run fails.
    if (!track.refusal.empty()) {
        ShowInfo(request, read, module, outcome);
        return Fail(outcome, input, track.refusal);
    }
    const std::optional<CodecModuleChoice> choice = FindCodecModule(video.handler, video.compression);
    if (!choice) {
        ShowInfo(request, read, module, outcome);
        std::string message = "no module decodes " + video.codingText;
        if (video.handler != 0) message += " (handler " + FourCharacterCode::FromAvi(video.handler).Quoted() + ")";
        message += ": " + ExplainNoCodecModule();
        return Fail(outcome, input, message);
    }
    // Declared before the decoder and so destroyed after it: the decoder is given a procedure that
    // lives inside this library.
    LoadedLibrary library;
    if (!library.Load(choice->moduleName, choice->procedureName, ModuleSearchPath(), error)) {
        // The info can name the module that was looked for, though it has no path or codec name.
        module.name = choice->moduleName;
        ShowInfo(request, read, module, outcome);
        // Set for each failure of Load, also when the file was found but did not load or lacks the
        // procedure.
        outcome.moduleMissing = true;
        return Fail(outcome, input, "stream " + video.codingText + ": " + error);
    }
    // dlsym gives a plain object pointer, which POSIX allows to be converted to a function
    // pointer.
    const auto procedure = reinterpret_cast<CodecProcedure>(library.procedure());
    const std::string codecName = QueryCodecName(procedure);
    module.name = choice->moduleName;
    module.path = library.path();
    module.codecName = codecName;
    if (ReadsStreamColour(codecName)) module.colourConversion = ColourConversionText(request.systemColour);
    ShowInfo(request, read, module, outcome);

    const bool writesSomething = decodes || request.wavPath;
    // --info alone ends here. Damage is then a warning and not a failure, since nothing had to be
    // decoded.
    if (request.info && !writesSomething) {
        if (!track.damage.empty()) {
            outcome.warning = DamageWarning(input, track.damage, {track.frameCount, track.declaredFrames});
        }
        outcome.ok = true;
        return outcome;
    }
    // Checked before a question is asked or an output opened. Damage is named if there is some, as
    // it may be why no frame is left.
    if (track.frameCount == 0) {
        if (!track.damage.empty()) return Fail(outcome, input, "damaged (" + track.damage + ") and holds no whole frame");
        return Fail(outcome, input, "the video stream has no frames");
    }
    if (request.firstFrame > track.frameCount) {
        return Fail(outcome, input, "--frames starts at frame " + std::to_string(request.firstFrame) +
                                        " but the file has " + std::to_string(track.frameCount) + " frames");
    }
    const std::uint32_t first = request.firstFrame;
    // A range that runs past the end is cut there: frames 5 to 999 of a file with 200 give 5 to
    // 200.
    const std::uint32_t last = std::min(request.lastFrame, track.frameCount);

    // The module sees the stream first: a refusal needs no question and no folder.
    // Cinepak in the colours its encoder meant, unless asked for the platform's.
    std::unique_ptr<StreamDecoder> decoder = StreamDecoder::Open(procedure, choice->moduleName, video, error,
                                                                 ColourOpenFlags(codecName, request.systemColour));
    if (!decoder) return Fail(outcome, input, error);
    outcome.width = decoder->width();
    outcome.height = decoder->height();

    // Every file this run writes is known now: ask once, before decoding.
    std::vector<std::string> outputs;
    // Built with the same FrameFileName that the loop uses, so the names confirmed here are the
    // names written there. Frames 5 to 8 give four names.
    if (request.frameFolder) {
        for (std::uint32_t n = first; n <= last; ++n) {
            outputs.push_back((std::filesystem::path(*request.frameFolder) / FrameFileName(n)).string());
        }
    }
    if (request.sheetPath) outputs.push_back(*request.sheetPath);
    for (const std::optional<std::string> &stream : {request.wavPath, request.aviPath}) {
        if (stream && *stream != "-") outputs.push_back(*stream);
    }
    // One answer serves all outputs of the run. It is handed to the sound, the AVI, the frames and
    // the sheet alike.
    bool replace = false;
    if (std::string refusal = ConfirmOverwrite(outputs, request.overwrite, replace); !refusal.empty()) {
        return Fail(outcome, input, refusal);
    }
    if (request.frameFolder) {
        if (std::string problem = MakeFolders(*request.frameFolder); !problem.empty()) {
            return Fail(outcome, input, problem);
        }
    }
    if (request.sheetPath) {
        const std::string sheetFolder = std::filesystem::path(*request.sheetPath).parent_path().string();
        // A bare name such as "sheet.png" has an empty parent path and needs no folder made.
        if (std::string problem = sheetFolder.empty() ? "" : MakeFolders(sheetFolder); !problem.empty()) {
            return Fail(outcome, input, problem);
        }
    }

    // The sound goes out whole before the first frame is decoded. The run ends here if that
    // failed, if the reader has gone, or if nothing else was asked for.
    if (request.wavPath) {
        outcome = WriteSound(outcome, request, mapped.bytes(), file, replace);
        if (!outcome.ok || outcome.readerClosed || !decodes) return outcome;
        // WriteSound answered for the sound only; ok is taken back until the frames are done too.
        outcome.ok = false;
    }
    // Declared before the conversion that writes to its file, and so destroyed after it.
    OutputStream aviOut;
    std::optional<AviConversion> avi;
    const std::string aviName = request.aviPath && *request.aviPath != "-" ? *request.aviPath : "the AVI";
    if (request.aviPath) {
        if (!read.avi) {
            outcome.notice = "the AVI holds the video only: dovuplay reads no sound from a " + track.container +
                             " movie";
        }
        if (!aviOut.Open(*request.aviPath, replace, request.rawOut, error)) return Fail(outcome, input, error);
        avi.emplace(aviOut.file(), mapped.bytes(), file, decoder->width(), decoder->height());
        // Check comes before Start, so a source that cannot be converted is refused with its own
        // reason and not as a failed write.
        if (std::string problem = avi->Check(); !problem.empty()) return Fail(outcome, input, problem);
        outcome.notes.insert(outcome.notes.end(), avi->notes().begin(), avi->notes().end());
        if (!avi->Start()) return OutputFailed(outcome, input, aviName, aviOut.toStandardOutput());
    }

    // The frames for the sheet are chosen before decoding, so the loop only has to compare each
    // frame number with the next entry.
    const std::vector<std::uint32_t> sheetFrames =
        request.sheetPath ? SheetFrameNumbers(first, last, ContactSheet::kDefaultCells) : std::vector<std::uint32_t>{};
    std::optional<ContactSheet> sheet;
    if (request.sheetPath) sheet.emplace(decoder->width(), decoder->height(), sheetFrames.size());
    std::size_t nextSheetFrame = 0;

    PngEncoder encoder;  // its buffers serve every frame and the sheet
    // More than one thread: frames compressed by a pool of writers, moved
    // into place in order.
    std::optional<FrameWriterPool> writers;
    // A request of 0 threads means the default number. With one thread, or without a frame folder,
    // there is no pool, and `encoder` compresses the frames in the loop.
    const unsigned threads = request.threads == 0 ? DefaultWriterThreads() : request.threads;
    if (request.frameFolder && threads > 1) writers.emplace(threads, decoder->width(), decoder->height(), replace);
    const bool aviToStandardOutput = avi && aviOut.toStandardOutput();
    // The frame folder is named first, else standard output when raw frames or the AVI go there,
    // else nothing.
    DescribeRunForInterruption(input, request.frameFolder                  ? *request.frameFolder
                                      : request.raw || aviToStandardOutput ? std::string("standard output")
                                                                           : std::string());
    // Holds the first fault only: the container's own, or else the first met while decoding. Later
    // faults do not replace it.
    std::string damage = track.damage;
    ProgressBar progress(std::filesystem::path(input).filename().string(), last, request.progress);
    std::uint32_t frameNumber = 0;
    std::uint32_t framesIncomplete = 0;
    std::size_t chunkIndex = 0;
    // Samples come in play order, so a palette change acts on the frames after it.
    for (const TrackSample &chunk : track.samples) {
        // chunkIndex counts samples of both kinds, frameNumber counts frames only. For a frame, a
        // palette change and a frame, the indexes are 0, 1 and 2 and the frame numbers 1 and 2.
        if (avi && !avi->BeforeChunk(chunkIndex)) {
            return OutputFailed(outcome, input, aviName, aviOut.toStandardOutput());
        }
        ++chunkIndex;
        // At checks nothing, so the readers must hand over only samples that lie whole inside the
        // file.
        const std::uint8_t *bytes = mapped.bytes().At(chunk.offset);
        if (chunk.kind == TrackSampleKind::PaletteChange) {
            // A palette change that fails is noted as damage, and decoding goes on.
            if (!decoder->ChangePalette(bytes, chunk.size) && damage.empty()) damage = "a palette change is cut short";
            continue;
        }
        ++frameNumber;
        const FrameOutcome decoded = decoder->DecodeFrame(bytes, chunk.size);
        // An answer other than CODEC_DONE ends the run, unlike a frame that is merely short.
        if (decoded.result != CODEC_DONE) {
            return Fail(outcome, input, "the module " + choice->moduleName + " answered " +
                                            std::to_string(decoded.result) + " to frame " +
                                            std::to_string(frameNumber));
        }
        // A short frame still gives a picture, which is written like the others. It is counted
        // only inside the wanted range, because the warning sets this count beside the frames
        // written.
        if (decoded.incomplete) {
            if (damage.empty()) damage = "frame " + std::to_string(frameNumber) + " is shorter than a picture";
            if (frameNumber >= first) ++framesIncomplete;
        }
        outcome.framesDecoded = frameNumber;
        // Frames before `first` are decoded but go to no output. For frames 5 to 8 the first four
        // only bring the decoder up to date: framesDecoded ends at 8 and framesWritten at 4.
        if (frameNumber >= first) {
            const std::vector<std::uint8_t> &picture = decoder->picture();
            if (request.raw && std::fwrite(picture.data(), 1, picture.size(), request.rawOut) != picture.size()) {
                return RawWriteFailed(outcome, input);
            }
            if ((request.raw || aviToStandardOutput) && !request.frameFolder) CountFrameWritten();
            if (request.md5 && std::fprintf(request.infoOut, "%s%u %s\n", request.md5Prefix.c_str(), frameNumber,
                                            Md5Hex(picture.data(), picture.size()).c_str()) < 0) {
                // The checksums are treated as standard output, so a closed pipe ends the run
                // quietly.
                return OutputFailed(outcome, input, "the checksums", true);
            }
            if (avi && !avi->Frame(picture.data())) {
                return OutputFailed(outcome, input, aviName, aviOut.toStandardOutput());
            }
            if (request.frameFolder) {
                const std::string path =
                    (std::filesystem::path(*request.frameFolder) / FrameFileName(frameNumber)).string();
                // With a pool, a failure reports the pool's own count of frames:
                // outcome.framesWritten goes up when a picture is handed over, which may be before
                // its file is in place.
                if (writers) {
                    if (!writers->Add(path, picture.data(), error)) {
                        return Fail(outcome, input, error + AfterWriting(writers->framesWritten(), ""));
                    }
                } else if (!encoder.Encode(decoder->width(), decoder->height(), picture.data(), error)) {
                    return Fail(outcome, input, "cannot write " + path + ": " + error);
                } else if (!WriteWholeFile(
                               path, replace,
                               [&](std::FILE *out, std::string &why) { return encoder.Write(out, why); }, error,
                               OutputKind::Frame)) {
                    return Fail(outcome, input, error + AfterWriting(outcome.framesWritten, ""));
                }
            }
            // This relies on ascending numbers in sheetFrames: an entry that was passed without a
            // match would hold up all entries after it.
            if (sheet && nextSheetFrame < sheetFrames.size() && sheetFrames[nextSheetFrame] == frameNumber) {
                sheet->Add(picture.data(), frameNumber);
                ++nextSheetFrame;
            }
            // Counts each picture in the range, even one that went only into a checksum or was
            // left out of the sheet.
            if (outcome.framesWritten++ == 0) outcome.firstWritten = frameNumber;
            outcome.lastWritten = frameNumber;
        }
        progress.Update(frameNumber);
        // Samples after the last wanted frame are not decoded, so a short frame there adds no
        // warning.
        if (frameNumber == last) break;
    }
    // Frames handed over may still fail, so the run cannot succeed before the pool has answered.
    if (writers && !writers->Finish(error)) {
        return Fail(outcome, input, error + AfterWriting(writers->framesWritten(), ""));
    }
    writers.reset();
    progress.Finish();
    // stdio may still hold the last bytes, so a full disk or a closed pipe can show first at the
    // flush.
    if (request.raw && std::fflush(request.rawOut) != 0) return RawWriteFailed(outcome, input);
    if (request.md5 && std::fflush(request.infoOut) != 0) return OutputFailed(outcome, input, "the checksums", true);
    if (avi) {
        // The conversion ends before its stream does, since it may still have something to write.
        if (!avi->Finish()) return OutputFailed(outcome, input, aviName, aviOut.toStandardOutput());
        if (!aviOut.Finish(error)) {
            if (aviOut.toStandardOutput()) return OutputFailed(outcome, input, aviName, true);
            return Fail(outcome, input, error);
        }
    }
    // The sheet comes last because its cells fill during the loop; a run that failed earlier
    // writes none. The encoder is free for it by now.
    if (sheet) {
        bool written = encoder.Encode(sheet->width(), sheet->height(), sheet->pixels().data(), error);
        if (!written) {
            error = "cannot write " + *request.sheetPath + ": " + error;
        } else {
            written = WriteWholeFile(
                *request.sheetPath, replace, [&](std::FILE *out, std::string &why) { return encoder.Write(out, why); },
                error);
        }
        // The message counts frames as kept only if they went to a folder.
        if (!written) {
            return Fail(outcome, input,
                        error + AfterWriting(request.frameFolder ? outcome.framesWritten : 0,
                                             request.frameFolder ? *request.frameFolder : ""));
        }
    }
    // Damage does not fail the run: what could be decoded has been written, and the warning sets
    // those counts beside the frames the file holds and declares.
    if (!damage.empty()) {
        outcome.warning = DamageWarning(input, damage,
                                        {track.frameCount, track.declaredFrames, true, outcome.framesWritten,
                                         framesIncomplete});
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace dovu::host
