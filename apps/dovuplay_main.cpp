// SPDX-License-Identifier: BSD-2-Clause
// dovuplay: plays AVI files, QuickTime movies and Sega FILM files through the dovu codec modules.
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "apps/arguments.h"
#include "apps/demo.h"
#include "apps/folder_inputs.h"
#include "apps/standard_output.h"
#include "apps/tree_conversion.h"
#include "media/play_messages.h"
#include "output/media_info.h"
#include "output/output_paths.h"
#include "output/temporary_files.h"
#include "playback/player.h"
#include "playback/window/time_text.h"
#include "playback/window/window_player.h"

namespace {

using dovu::host::FrameCountText;
using dovu::host::OverwritePolicy;
using dovu::host::PlayRequest;

// --help's first lines; the options below them come from the table.
const std::vector<std::string> kSynopsis = {
    "dovuplay FILE... [--start TIME] [--paused] [--scale N] [--loop N] [--no-sound | --audio-stream N]",
    "         [--check]",
    "dovuplay FILE... [-o DIR] [--raw] [--sheet FILE.png] [--frames A:B] [--info [--json]]",
    "         [--avi FILE] [--wav FILE [--audio-stream N] [--audio-copy | --wav-float]] [--md5] [--framemd5]",
    "         [--to FILE.mkv|FILE.mp4 [--scale N] [--crf N] [--audio flac|pcm] [--verify | --no-verify]]",
    "         [--system-colour] [--threads N] [--max-pixels N] [-y | -n] [-q | -v]",
    "dovuplay FILE|DIR... (--to FOLDER/ [--format mkv|mp4|avi|wav] | -o DIR) [--jobs N]",
    "         [--report FILE.json] [the options above]",
    "dovuplay --demo [DIR]",
};

constexpr char kDescription[] =
    "Plays the first video stream of each FILE, an AVI file, a QuickTime movie or a Sega\n"
    "FILM file, through the dovu codec modules: in a window, one file after another, or\n"
    "into the outputs asked for. Without a display (or with --check) it decodes every frame\n"
    "and says how many.";

constexpr char kFooter[] =
    "Keys in the window, as ffplay's: q or Esc quit; Space or p pause; s steps a frame;\n"
    "f or a double click toggles full screen; Left/Right seek 10 s, Down/Up 60 s; Home\n"
    "and End go to the first and the last frame; m mutes, 9 and 0 lower and raise the\n"
    "volume, a plays the next audio track.\n"
    "Modules are looked for in DOVU_MODULE_PATH (folders separated by ':'), then in the\n"
    "build tree and the installed lib/dovu.";

// --raw's line of --help, with the picture size and rate of the file named, if any.
std::string RawDescription(const std::string &size, const std::string &rate) {
    // `rate` brings its own leading space and option name, so the pieces join without a separator
    // here. With a size of "320x240" and a rate of " -framerate 15" the command ends in
    // "-video_size 320x240 -framerate 15 -", where the last dash makes ffplay read standard input.
    return "write the frames to standard output as raw BGR24 pictures, to pipe into\n"
           "ffplay -f rawvideo -pixel_format bgr24 -video_size " +
           size + rate + " -";
}

// Quiet leaves just the error lines, Normal adds warnings, notices and what was written, and
// Verbose adds the notes of the players and of the folder walk.
enum class Verbosity { Quiet, Normal, Verbose };

// When the program started: the window says how long its first frame took.
std::chrono::steady_clock::time_point programStart;

// What the window takes, as given; checked against the outputs asked for.
struct WindowChoices {
    // Optional fields keep "not given" apart from a value that equals the default: --start 0 and
    // --loop 1 still count as options of the window when the outputs are checked.
    std::optional<unsigned> scale;
    std::optional<double> start;
    bool paused = false;
    // 0 stands for playing without end; when the option is not given, PlayInWindow uses 1.
    std::optional<unsigned> plays;
    bool noSound = false;
    bool check = false;
};

struct Options {
    // Filled by the option callbacks. Its `input` stays empty until a copy is made for each file;
    // the exception is --help with one file named, which ParseArguments passes on through it.
    PlayRequest request;
    WindowChoices window;
    // The words that are not options, in the order given. When they include a folder, main may
    // replace them with the movies found inside it.
    std::vector<std::string> inputs;
    Verbosity verbosity = Verbosity::Normal;
    bool demo = false;
    std::string demoFolder = "dovu-demo";
    // The saw... flags record that an option was given, whatever its value. The value alone cannot
    // tell: --audio flac, for example, leaves pcmSound false, which is also what no --audio means.
    bool sawFrames = false;
    bool sawCrf = false;
    bool sawAudio = false;
    bool sawThreads = false;
    std::optional<std::string> toFolder;    // --to FOLDER/: each input's file in it, mirroring the folders
    std::optional<std::string> format;      // --format
    unsigned jobs = 1;                      // --jobs
    std::optional<std::string> reportPath;  // --report
    // -y and -n are kept apart until parsing is over, so that giving both is found in either
    // order; ParseArguments then turns them into the one overwrite policy.
    bool sawYes = false;
    bool sawNo = false;
};

// A frame number of --frames, or the reason it is none.
std::string ParseFrameNumber(const std::string &text, const std::string &whole, std::uint32_t &number) {
    // The digit test keeps out signs and blanks, which std::stoul would accept. Nine digits at
    // most means the largest value is 999999999, which fits 32 bits, so neither the conversion nor
    // the cast below can overflow.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return "--frames " + whole + ": frame numbers are whole numbers from 1";
    }
    const unsigned long value = std::stoul(text);
    if (value == 0) return "--frames " + whole + ": frames are numbered from 1";
    // `number` is written only on success, so a rejected text leaves the caller's value as it was.
    number = static_cast<std::uint32_t>(value);
    return "";
}

// --frames A:B, A:, :B or A; gives the reason when `range` is none of them.
std::string ParseFrames(const std::string &range, PlayRequest &request) {
    const std::size_t colon = range.find(':');
    // Without a colon the text is one frame, so both ends get the same number: "7" gives frames 7
    // to 7.
    if (colon == std::string::npos) {
        std::string problem = ParseFrameNumber(range, range, request.firstFrame);
        request.lastFrame = request.firstFrame;
        return problem;
    }
    // The split is at the first colon. A second one lands in `last`, where the digit test rejects
    // it: "1:2:3" gives "1" and "2:3".
    const std::string first = range.substr(0, colon);
    const std::string last = range.substr(colon + 1);
    if (first.empty() && last.empty()) return "--frames " + range + ": give at least one end";
    // Open ends are set first and then narrowed by whichever end was given: "5:" becomes 5 to
    // UINT32_MAX, ":10" becomes 1 to 10. Both fields are set afresh, so a repeated --frames does
    // not inherit an end from the earlier one.
    request.firstFrame = 1;
    request.lastFrame = UINT32_MAX;
    if (!first.empty()) {
        if (std::string problem = ParseFrameNumber(first, range, request.firstFrame); !problem.empty()) return problem;
    }
    if (!last.empty()) {
        if (std::string problem = ParseFrameNumber(last, range, request.lastFrame); !problem.empty()) return problem;
    }
    // Checked once both ends are known. "5:3" is refused here, while "5:5" is a range of one
    // frame.
    if (request.lastFrame < request.firstFrame) return "--frames " + range + ": the range is empty";
    return "";
}

// At most 64 writer threads: more only multiplies the pictures held.
std::string ParseThreads(const std::string &text, unsigned &threads) {
    // The order of the tests matters: std::stoul throws on text without digits, and the tests
    // before it make sure it sees one or two digits and nothing else.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) == 0 || std::stoul(text) > 64) {
        return "--threads " + text + ": give a whole number from 1 to 64";
    }
    threads = static_cast<unsigned>(std::stoul(text));
    return "";
}

// Gives an empty string and sets `pixels` on success, or the message for the user, as the other
// Parse functions do.
std::string ParseMaxPixels(const std::string &text, std::uint64_t &pixels) {
    // Eighteen digits stay below the 64-bit limit, so std::stoull cannot throw for range. Zero is
    // refused since no picture could meet such a limit.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(text) == 0) {
        return "--max-pixels " + text + ": give a whole number of pixels from 1";
    }
    pixels = std::stoull(text);
    return "";
}

// A whole number from `lowest` to `highest` for `option`, or the reason it is none.
std::string ParseWholeNumber(const std::string &option, const std::string &text, unsigned lowest, unsigned highest,
                             unsigned &value) {
    // Three digits bound the conversion, which is enough for the callers' limits of 64 and 51. A
    // new caller with a `highest` above 999 would need this length raised too. Leading zeros pass:
    // "007" is 7.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) < lowest || std::stoul(text) > highest) {
        return option + " " + text + ": give a whole number from " + std::to_string(lowest) + " to " +
               std::to_string(highest);
    }
    value = static_cast<unsigned>(std::stoul(text));
    return "";
}

// --to FILE: the kind by the extension; .avi and .wav are --avi and --wav.
// A name ending in / or naming a folder is a folder for each input's file.
std::string ParseTo(const std::string &path, PlayRequest &request, std::optional<std::string> &folder) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The extension is compared in lower case, so "Film.MKV" is a Matroska file. The cast to
    // unsigned char is needed because std::tolower is undefined for negative values, which a plain
    // char may hold for bytes outside ASCII.
    for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A later --to replaces an earlier one, so the three targets that this function alone sets are
    // cleared first. aviPath and wavPath are shared with --avi and --wav and are not cleared.
    request.matroskaPath.reset();
    request.mp4Path.reset();
    folder.reset();
    // The folder test comes before the extensions, so an existing folder named "old.mkv" is taken
    // as a folder. The test for an empty path must come first, as back() on an empty string is
    // undefined.
    if (!path.empty() && (path.back() == '/' || dovu::apps::IsFolder(path))) {
        folder = path;
    } else if (extension == ".mkv") {
        request.matroskaPath = path;
    } else if (extension == ".mp4") {
        request.mp4Path = path;
    } else if (extension == ".avi") {
        request.aviPath = path;
    } else if (extension == ".wav") {
        request.wavPath = path;
    } else {
        return "--to " + path + ": give a file name ending in .mkv, .mp4, .avi or .wav, or a folder ending in /";
    }
    return "";
}

// Checks the form of the number alone, 0 to 99; whether the file has such a stream is not known
// until it is opened.
std::string ParseAudioStream(const std::string &number, std::optional<std::uint32_t> &stream) {
    if (number.empty() || number.size() > 2 || number.find_first_not_of("0123456789") != std::string::npos) {
        return "--audio-stream " + number + ": give the stream's number as --info lists it";
    }
    stream = static_cast<std::uint32_t>(std::stoul(number));
    return "";
}

// A single character is compared, so "08" and "+2" are refused as well as 0 and 9.
std::string ParseScale(const std::string &text, std::optional<unsigned> &scale) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '8') {
        return "--scale " + text + ": give a whole number from 1 to 8";
    }
    scale = static_cast<unsigned>(text[0] - '0');
    return "";
}

// The text is converted by ParseTimeText, and an empty result means that it was no time. `start`
// is then empty too, but the caller turns the message into a usage error before anything reads it.
std::string ParseStart(const std::string &text, std::optional<double> &start) {
    start = dovu::host::ParseTimeText(text);
    if (!start) return "--start " + text + ": give seconds (90, 2.5) or [HH:]MM:SS[.fraction] (1:30, 01:02:03.5)";
    return "";
}

// Unlike the other counts, 0 is accepted here and means endless play. Nine digits at most keep the
// value within 32 bits.
std::string ParsePlays(const std::string &text, std::optional<unsigned> &plays) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return "--loop " + text + ": give how many times to play, 0 for ever";
    }
    plays = static_cast<unsigned>(std::stoul(text));
    return "";
}

// The options, in the order --help lists them.
void AddOptions(dovu::apps::CommandLine &line, Options &options) {
    // The callbacks below write straight into `options` through references, while `line` keeps
    // them. The object must therefore stay where it is until line.Parse has returned.
    PlayRequest &request = options.request;
    // Turns a Parse function's message into a usage error, and does nothing for the empty string
    // that means success. The callbacks capture it by value since this local is gone by the time
    // they run; the `line` it refers to belongs to the caller.
    const auto check = [&line](const std::string &problem) {
        if (!problem.empty()) line.UsageError(problem);
    };
    WindowChoices &window = options.window;
    line.AddValue("--start", "TIME", "in the window, start at TIME: seconds (2.5) or [HH:]MM:SS[.fraction]",
                  [&, check](const std::string &time) { check(ParseStart(time, window.start)); });
    line.AddSwitch("--paused", "in the window, start paused (Space plays, s steps a frame)",
                   [&] { window.paused = true; });
    line.AddValue("--scale", "N",
                  "show the picture N times its size, 1 to 8 (default: at least 640 pixels\n"
                  "wide where the screen allows; the window can be resized); with --to,\n"
                  "enlarge the pictures N times by whole pixels",
                  [&, check](const std::string &scale) {
                      check(ParseScale(scale, window.scale));
                      // The factor is kept twice: in the window's choices and in the encoder's
                      // settings. Which of them applies depends on the outputs, which may come
                      // later on the command line, so the checks after parsing decide.
                      if (window.scale) request.encoding.scale = *window.scale;
                  });
    line.AddValue("--loop", "N", "play each file N times in the window, 0 for ever",
                  [&, check](const std::string &plays) { check(ParsePlays(plays, window.plays)); });
    line.AddSwitch("--no-sound", "in the window, play no sound", [&] { window.noSound = true; });
    line.AddSwitch("--check", "decode every frame and say how many, even with a display: no window",
                   [&] { window.check = true; });
    line.AddValue("-o,--output", "DIR",
                  "write every frame as DIR/frame-000001.png, frame-000002.png, ...\n"
                  "(with several files, DIR/NAME/frame-000001.png for each file NAME.avi, NAME.mov)",
                  [&](const std::string &folder) { request.frameFolder = folder; });
    // The size and rate are placeholders here. PrintHelp replaces this description, with real
    // values when the command line names one file that can be played.
    line.AddSwitch("--raw", RawDescription("WxH", " -framerate RATE"), [&] { request.raw = true; });
    line.AddValue("--sheet", "FILE", "write a contact sheet of evenly spaced frames, with their numbers",
                  [&](const std::string &path) { request.sheetPath = path; });
    line.AddValue("--frames", "A:B",
                  "only frames A to B, numbered from 1, both included; A: and :B leave\n"
                  "an end open (frames before A are still decoded); in the window, the\n"
                  "frames played",
                  [&, check](const std::string &range) {
                      // Recorded apart from the range, so that even --frames 1:, which covers the
                      // whole file, is noticed beside an output that converts whole files.
                      options.sawFrames = true;
                      check(ParseFrames(range, request));
                  });
    line.AddValue("--avi", "FILE",
                  "write an AVI of the frames as uncompressed 24-bit pictures and every\n"
                  "audio stream: an AVI file's copied unchanged, other files' as PCM\n"
                  "(FILE - is standard output)",
                  [&](const std::string &path) { request.aviPath = path; });
    line.AddValue("--to", "FILE",
                  "write FILE, of the kind its extension names: .mkv the lossless master\n"
                  "(FFV1 and FLAC in Matroska, verified), .mp4 for sharing (H.264 and AAC),\n"
                  ".avi as --avi, .wav as --wav; FOLDER/ for a file each, mirroring folders",
                  [&, check](const std::string &path) { check(ParseTo(path, request, options.toFolder)); });
    line.AddValue("--format", "KIND",
                  "with --to FOLDER/: the kind of each input's file, mkv (the default), mp4,\n"
                  "avi or wav",
                  [&, check](const std::string &kind) {
                      if (kind != "mkv" && kind != "mp4" && kind != "avi" && kind != "wav") {
                          // The message is never empty, so `check` ends the program here and an
                          // unknown kind does not reach options.format.
                          check("--format " + kind + ": give mkv, mp4, avi or wav");
                      }
                      options.format = kind;
                  });
    line.AddValue("--jobs", "N",
                  "with folders of inputs: convert N files at once (default 1), the cores\n"
                  "shared among them",
                  [&, check](const std::string &count) {
                      check(ParseWholeNumber("--jobs", count, 1, 64, options.jobs));
                  });
    line.AddValue("--report", "FILE",
                  "with folders of inputs: write a JSON record of every input and its outputs\n"
                  "(sizes, SHA-256, what it holds, the check, the seconds taken)",
                  [&](const std::string &path) { options.reportPath = path; });
    line.AddValue("--crf", "N", "with --to FILE.mp4: libx264's constant rate factor, 0 to 51 (default 18)",
                  [&, check](const std::string &factor) {
                      options.sawCrf = true;
                      check(ParseWholeNumber("--crf", factor, 0, 51, request.encoding.crf));
                  });
    line.AddValue("--audio", "KIND",
                  "with --to FILE.mkv: every audio track as flac (the default) or as pcm,\n"
                  "the samples as the decoder gives them",
                  [&, check](const std::string &kind) {
                      // A wrong kind ends the program here, so below this line `kind` is flac or
                      // pcm and one comparison settles pcmSound.
                      if (kind != "flac" && kind != "pcm") check("--audio " + kind + ": give flac or pcm");
                      options.sawAudio = true;
                      request.encoding.pcmSound = kind == "pcm";
                  });
    line.AddSwitch("--verify",
                   "with --to: decode the file back and compare (.mkv: every frame's MD5, the\n"
                   "default; .mp4: the PSNR against our pictures)",
                   [&] { request.verify = true; });
    line.AddSwitch("--no-verify", "with --to FILE.mkv: do not decode the master back", [&] { request.verify = false; });
    line.AddValue("--wav", "FILE", "write the first audio stream as PCM in a WAV file (- is standard output)",
                  [&](const std::string &path) { request.wavPath = path; });
    line.AddValue("--audio-stream", "N",
                  "with --wav, or in the window: stream N of the file as --info numbers them\n"
                  "(by default the first audio stream)",
                  [&, check](const std::string &number) { check(ParseAudioStream(number, request.audioStream)); });
    line.AddSwitch("--audio-copy", "with --wav: the stream's data unchanged, not decoded",
                   [&] { request.audioCopy = true; });
    line.AddSwitch("--wav-float", "with --wav: a decoder's float samples as 32-bit floats, not 16-bit",
                   [&] { request.wavFloat = true; });
    line.AddSwitch("--md5", "print each frame's number and the MD5 of its BGR24 picture", [&] { request.md5 = true; });
    line.AddSwitch("--framemd5", "print what ffmpeg's -f framemd5 prints for the BGR24 pictures",
                   [&] { request.frameMd5 = true; });
    line.AddSwitch("--info", "print the stream's facts, the module that decodes it, and every stream",
                   [&] { request.info = true; });
    // Implies --info, so --json alone is enough, and the code that asks whether the run has an
    // output needs to look at `info` alone.
    line.AddSwitch("--json", "with --info: one JSON object (a JSON array of them for several files)", [&] {
        request.info = true;
        request.json = true;
    });
    line.AddSwitch("--system-colour",
                   "convert Cinepak colour as the platform does (1.772 U, 1.402 V, ...)\n"
                   "instead of as its encoders code it (2 U, 2 V, ...), the default",
                   [&] { request.systemColour = true; });
    // The other spelling sets the same field. An empty group name hides an option from the help in
    // CLI11, so it works without being listed.
    line.AddSwitch("--system-color", "", [&] { request.systemColour = true; })->group("");
    line.AddValue("--threads", "N",
                  "compress -o's PNG frames on N threads (default: the cores it may use,\n"
                  "at most 8; 1 compresses them on the decoding thread)",
                  [&, check](const std::string &count) {
                      // Noted for ConvertTree, which hands on whether the thread count was the
                      // user's own.
                      options.sawThreads = true;
                      check(ParseThreads(count, request.threads));
                  });
    line.AddValue("--max-pixels", "N",
                  "play pictures of up to N pixels (default 16777216, 4096x4096);\n"
                  "larger ones are refused",
                  [&, check](const std::string &count) { check(ParseMaxPixels(count, request.maxPixels)); });
    line.AddSwitch("-y", "overwrite existing output files", [&] { options.sawYes = true; });
    line.AddSwitch("-n", "never overwrite (without -y or -n, ask on a terminal)", [&] { options.sawNo = true; });
    line.AddSwitch("-q,--quiet", "errors only: no progress, warnings or notes",
                   [&] { options.verbosity = Verbosity::Quiet; });
    line.AddSwitch("-v,--verbose",
                   "notes too, such as the chunks the reader passed over; in the window, each\n"
                   "frame shown or dropped, with its time and the clock's",
                   [&] { options.verbosity = Verbosity::Verbose; });
    // The folder is optional: the next word, unless it is an option.
    line.AddValue("--demo", "[DIR]", "play the bundled samples into DIR (default dovu-demo)",
                  [&](const std::string &folder) {
                      // Only the flag and the folder are stored here; main runs the demo after
                      // parsing. The option takes no word or one, and its default text is the
                      // folder name that `options` already holds.
                      options.demo = true;
                      options.demoFolder = folder;
                  })
        ->expected(0, 1)
        ->default_str(options.demoFolder);
    line.AddWords(options.inputs, "FILE...");
    line.app().description(kDescription);
    line.app().footer(kFooter);
}

// True when the run writes something: the window plays only without these.
bool AsksForOutput(const PlayRequest &request) {
    // --json is covered by `info`, which it sets. A --to FOLDER/ is not covered, since it is kept
    // in Options and not in the request; main sends it to ConvertTree before it asks this
    // question.
    return request.frameFolder || request.sheetPath || request.raw || request.info || request.md5 || request.frameMd5 ||
           request.aviPath || request.wavPath || request.matroskaPath || request.mp4Path;
}

// The first option of the window given, for the message that it does not apply.
const char *WindowOptionGiven(const WindowChoices &window) {
    // The optionals are tested for being given and not for their value, so --start 0 is reported
    // too. --check is left out because CheckWindowOptions has messages of its own for it. Gives
    // nullptr when none of these was given.
    return window.start     ? "--start"
           : window.paused  ? "--paused"
           : window.scale   ? "--scale"
           : window.plays   ? "--loop"
           : window.noSound ? "--no-sound"
                            : nullptr;
}

// The window's options go without outputs; --check goes with neither.
void CheckWindowOptions(const dovu::apps::CommandLine &line, const Options &options) {
    const WindowChoices &window = options.window;
    const char *windowOption = WindowOptionGiven(window);
    // --scale is also --to's: the encoded pictures enlarged.
    const bool encodes = options.request.matroskaPath || options.request.mp4Path || options.toFolder;
    if (encodes && windowOption != nullptr && std::string(windowOption) == "--scale") windowOption = nullptr;
    if (AsksForOutput(options.request)) {
        if (window.check) line.UsageError("--check decodes only; it does not go with an output");
        if (windowOption != nullptr) {
            line.UsageError(std::string(windowOption) + " is for playing in the window; it does not go with an output");
        }
    }
    // Asked whether or not there is an output: one option turns the sound off and the other picks
    // which sound to play.
    if (window.noSound && options.request.audioStream) {
        line.UsageError("--no-sound and --audio-stream contradict each other");
    }
    if (window.check && windowOption != nullptr) {
        line.UsageError(std::string(windowOption) + " is for playing in the window; --check opens none");
    }
}

// The outputs asked for must go together: one file each for one input, at
// most one of them on standard output.
void CheckOutputsGoTogether(const dovu::apps::CommandLine &line, const Options &options) {
    const PlayRequest &request = options.request;
    // The first folder among the inputs, kept for the message as well. A single folder counts as
    // several inputs, because it may hold any number of movies.
    const auto folder = std::find_if(options.inputs.begin(), options.inputs.end(), dovu::apps::IsFolder);
    if (options.inputs.size() > 1 || folder != options.inputs.end()) {
        // The first output given that makes a single file or stream. -o, --info, --md5, --framemd5
        // and --to FOLDER/ are absent because they can serve several inputs.
        const char *single = request.raw                               ? "--raw"
                             : request.sheetPath                       ? "--sheet"
                             : request.aviPath                         ? "--avi"
                             : request.wavPath                         ? "--wav"
                             : request.matroskaPath || request.mp4Path ? "--to"
                                                                       : nullptr;
        // The folder is named before the count is considered. For "--sheet s.png clips/" the count
        // would be 1, and a message saying "got 1" would explain nothing.
        if (single != nullptr && folder != options.inputs.end()) {
            line.UsageError(std::string(single) + " writes one output and so takes one input file (" + *folder +
                            " is a folder; give --to FOLDER/ for a file each)");
        }
        if (single != nullptr) {
            line.UsageError(std::string(single) + " writes one output and so takes one input file (got " +
                            std::to_string(options.inputs.size()) + ")");
        }
    }
    // Collects each output that would share standard output, under the name to use in the message.
    // A second entry is an error, as the two would be mixed in one stream; the test is at the end
    // of this function.
    std::vector<std::string> toStandardOutput;
    if (request.raw) toStandardOutput.push_back("--raw");
    if (request.info) toStandardOutput.push_back("--info");
    if (request.md5) toStandardOutput.push_back("--md5");
    if (request.frameMd5) toStandardOutput.push_back("--framemd5");
    if (request.aviPath && *request.aviPath == "-") toStandardOutput.push_back("--avi -");
    if (request.wavPath && *request.wavPath == "-") toStandardOutput.push_back("--wav -");
    // With --to FOLDER/ and no --format the kind is mkv, the same default that ConvertTree uses,
    // so the two must change together.
    const std::string format = options.format.value_or("mkv");
    // True when pictures are encoded to Matroska or MP4, whether the file is named directly or the
    // format of the folder asks for it. --to FOLDER/ --format wav is a conversion but not an
    // encoding.
    const bool encodes =
        request.matroskaPath || request.mp4Path || (options.toFolder && (format == "mkv" || format == "mp4"));
    // The folder is tested on its own as well as through `encodes`, so that the avi and wav
    // formats are covered too.
    if (options.sawFrames && (request.aviPath || request.wavPath || encodes || options.toFolder)) {
        line.UsageError(std::string(request.aviPath   ? "--avi"
                                    : request.wavPath ? "--wav"
                                                      : "--to") +
                        " converts the whole file; --frames does not apply");
    }
    if (!encodes && request.verify) line.UsageError("--verify and --no-verify go with --to FILE.mkv or FILE.mp4");
    // Catches factors above 1 with a message that names both uses of --scale. "--scale 1 -o DIR"
    // passes here and is refused afterwards by CheckWindowOptions, which looks at whether the
    // option was given.
    if (!encodes && AsksForOutput(request) && request.encoding.scale != 1) {
        line.UsageError("--scale goes with --to FILE.mkv or FILE.mp4, or with the window");
    }
    // sawCrf is tested and not the factor, which holds a usable value even when --crf was not
    // given.
    if (!request.mp4Path && !(options.toFolder && format == "mp4") && options.sawCrf) {
        line.UsageError("--crf goes with --to FILE.mp4");
    }
    if (options.format && !options.toFolder) line.UsageError("--format goes with --to FOLDER/");
    // The same holds for --audio: "flac" leaves pcmSound as it is without the option, so only
    // sawAudio tells that it was given. A folder counts when its format is mkv.
    if (options.sawAudio && !request.matroskaPath && !(options.toFolder && format == "mkv")) {
        line.UsageError("--audio goes with --to FILE.mkv");
    }
    // These two belong to the conversion of many files, which needs a folder to write to. --jobs 1
    // is the default and passes without a folder, since it changes nothing.
    if ((options.reportPath || options.jobs > 1) && !options.toFolder && !request.frameFolder) {
        line.UsageError(std::string(options.reportPath ? "--report" : "--jobs") + " goes with --to FOLDER/ or -o DIR");
    }
    if (options.reportPath && options.reportPath->empty()) line.UsageError("--report needs a file name");
    // Without any output the number is for the window, so it is refused only when there is an
    // output and none of them is --wav.
    if (request.audioStream && !request.wavPath && AsksForOutput(request)) {
        line.UsageError("--audio-stream goes with --wav, or with the window");
    }
    if ((request.audioCopy || request.wavFloat) && !request.wavPath) {
        line.UsageError(std::string(request.audioCopy ? "--audio-copy" : "--wav-float") + " goes with --wav");
    }
    if (request.audioCopy && request.wavFloat) {
        line.UsageError("--audio-copy keeps the data as it is; --wav-float does not apply");
    }
    if ((request.aviPath && request.aviPath->empty()) || (request.wavPath && request.wavPath->empty())) {
        line.UsageError("--avi and --wav need a file name, or - for standard output");
    }
    // The list keeps the order of the tests above, so with three entries the first two are named:
    // --raw --info --md5 reports --raw and --info.
    if (toStandardOutput.size() > 1) {
        line.UsageError(toStandardOutput[0] + " and " + toStandardOutput[1] + " both write to standard output");
    }
}

// Looks at the names one by one, before any file is opened. The paths of --to need no test of
// their kind here, as ParseTo has already chosen it by the extension.
void CheckOutputNames(const dovu::apps::CommandLine &line, const PlayRequest &request) {
    // An empty name ends the program here, so the name checks below are given a non-empty one.
    if (request.frameFolder && request.frameFolder->empty()) line.UsageError("-o needs a folder");
    if (request.sheetPath && request.sheetPath->empty()) line.UsageError("--sheet needs a file name");
    if (request.frameFolder) {
        if (std::string problem = dovu::host::CheckFrameFolderName(*request.frameFolder); !problem.empty()) {
            line.UsageError(problem);
        }
    }
    if (request.sheetPath) {
        if (std::string problem = dovu::host::CheckSheetName(*request.sheetPath); !problem.empty()) {
            line.UsageError(problem);
        }
    }
    // Each tuple holds the option's name for the message, a copy of its optional path and the
    // extension expected. Another output with a fixed extension can be added as one more tuple.
    for (const auto &[option, path, extension] :
         {std::tuple{"--avi", request.aviPath, ".avi"}, std::tuple{"--wav", request.wavPath, ".wav"}}) {
        if (!path) continue;
        if (std::string problem = dovu::host::CheckKindOfName(option, *path, extension); !problem.empty()) {
            line.UsageError(problem);
        }
    }
}

// The options read, and checked together; a usage error ends the program.
Options ParseArguments(dovu::apps::CommandLine &line, int argc, char **argv) {
    Options options;
    AddOptions(line, options);
    // Runs the callbacks of AddOptions, which fill `options`. The tests below need the whole
    // command line and so must follow it.
    line.Parse(argc, argv);
    if (options.sawYes && options.sawNo) line.UsageError("-y and -n contradict each other");
    options.request.overwrite = options.sawYes  ? OverwritePolicy::Always
                                : options.sawNo ? OverwritePolicy::Never
                                                : OverwritePolicy::Ask;
    // Help and version come before the checks for inputs and outputs, so that "dovuplay --help"
    // works without a file and beside an otherwise incomplete command.
    if (line.helpAsked() || line.versionAsked()) {
        // With exactly one input PrintHelp can show that file's own size; with none or several the
        // input stays empty and the placeholders are kept.
        if (options.inputs.size() == 1) options.request.input = options.inputs[0];
        return options;
    }
    // The demo needs no input, so it has to leave before the test for one. The output and window
    // checks are skipped with it.
    if (options.demo) {
        if (!options.inputs.empty()) line.UsageError("--demo takes a folder, not an input file");
        return options;
    }
    if (options.inputs.empty()) line.UsageError("no input file");
    // These three rely on at least one input being there. The order decides which message the user
    // sees when several things are wrong, as the first usage error ends the program.
    CheckOutputsGoTogether(line, options);
    CheckOutputNames(line, options.request);
    CheckWindowOptions(line, options);
    return options;
}

// With a file named, --help fills in that file's picture size.
void PrintHelp(dovu::apps::CommandLine &line, const PlayRequest &given) {
    std::string size = "WxH";
    std::string rate = " -framerate RATE";
    // The size and rate come from playing the first frame through the normal player, so they are
    // the ones that --raw would have for this file.
    if (!given.input.empty()) {
        // A fresh request and not a copy of `given`, so that asking for help does not start the
        // outputs named on the same command line.
        PlayRequest probe;
        probe.input = given.input;
        probe.firstFrame = 1;
        probe.lastFrame = 1;
        std::FILE *discard = std::fopen("/dev/null", "wb");
        if (discard != nullptr) {
            // The one frame has to go somewhere, and real standard output is about to carry the
            // help. If /dev/null cannot be opened, the probe is skipped and the placeholders stay.
            probe.raw = true;
            probe.rawOut = discard;
            const dovu::host::PlayOutcome outcome = dovu::host::Play(probe);
            // A file that cannot be played is no error here: the help is printed with WxH and RATE
            // instead.
            if (outcome.ok) {
                size = std::to_string(outcome.width) + "x" + std::to_string(outcome.height);
                // A rate of 0 or less would make a useless command, so the placeholder stays while
                // the size is still filled in. Six significant digits with trailing zeros dropped
                // turn 30000/1001 into 29.97 and 15 into 15.
                if (outcome.framesPerSecond > 0) {
                    char text[48];
                    std::snprintf(text, sizeof text, " -framerate %.6g", outcome.framesPerSecond);
                    rate = text;
                }
            }
            std::fclose(discard);
        }
    }
    // Must come before line.Help, which builds the text from the descriptions. The name has to
    // match the one in AddOptions, because CLI11 throws for an option it does not know.
    line.app().get_option("--raw")->description(RawDescription(size, rate));
    // Through the text stream, which keeps the reason of a write that fails
    // before the last flush (the help is longer than stdout's buffer).
    std::fputs(line.Help(kSynopsis).c_str(), dovu::apps::TextToStandardOutput());
}

// The folder of each input's frames: DIR itself for one input; DIR/NAME
// for several, NAME-2, NAME-3 ... for inputs of the same name, in order.
std::vector<std::string> FrameFolders(const std::string &folder, const std::vector<std::string> &inputs) {
    // The result runs parallel to `inputs`: main takes folders[i] for inputs[i], so each input
    // needs exactly one entry.
    if (inputs.size() == 1) return {folder};
    std::vector<std::string> folders;
    std::set<std::string> taken;
    for (const std::string &input : inputs) {
        std::string stem = std::filesystem::path(input).stem().string();
        // A stem of ".." would lead out of the folder, and "." or an empty one would put the
        // frames into DIR itself, among the other inputs' folders.
        if (stem.empty() || stem == "." || stem == "..") stem = "input";
        std::string name = stem;
        // Insertion both tests and reserves a name, so numbered names cannot collide with real
        // ones either. Inputs x/a.avi, y/a.mov and a-2.avi give a, a-2 and a-2-2: the third finds
        // its own stem taken by the second.
        for (int count = 2; !taken.insert(name).second; ++count) name = stem + "-" + std::to_string(count);
        folders.push_back((std::filesystem::path(folder) / name).string());
    }
    return folders;
}

// Declared ahead because PlayOne calls it.
void SayWhatWasWritten(const PlayRequest &request, const dovu::host::PlayOutcome &outcome, const std::string &noWindow);

// Plays one input; gives false when it failed (its line is printed).
// `readerClosed` is set when an output to standard output stopped because
// its reader went away.  `noWindow`: why a run that writes nothing did not
// play in a window ("" for --check).
bool PlayOne(const Options &options, PlayRequest request, std::vector<dovu::host::InfoJsonValue> &jsonObjects,
             bool &readerClosed, const std::string &noWindow = "") {
    const bool quiet = options.verbosity == Verbosity::Quiet;
    // `request` is the function's own copy, so this does not reach the caller. Progress is shown
    // only on a terminal, to keep it out of a log that standard error was sent to.
    request.progress = !quiet && isatty(STDERR_FILENO) != 0;
    const dovu::host::PlayOutcome outcome = dovu::host::Play(request);
    if (options.verbosity == Verbosity::Verbose) {
        for (const std::string &note : outcome.notes) {
            std::fprintf(stderr, "dovuplay: note: %s: %s\n", request.input.c_str(), note.c_str());
        }
    }
    // Done before the test for failure, so a failed input also adds a value, made from its error.
    // The array of --json thus has one entry for each input, in order.
    if (request.json) {
        jsonObjects.push_back(outcome.infoJson ? *outcome.infoJson
                                               : dovu::host::InfoJsonError(request.input, outcome.error));
    }
    if (!outcome.ok) {
        std::fprintf(stderr, "dovuplay: %s\n", outcome.error.c_str());
        return false;
    }
    // Counts as success and is reported through the flag alone, with no line about what was
    // written. The flag is set and never cleared here, so it holds over all the inputs of a run.
    if (outcome.readerClosed) {
        readerClosed = true;
        return true;
    }
    if (!outcome.warning.empty() && !quiet) {
        std::fprintf(stderr, "dovuplay: warning: %s\n", outcome.warning.c_str());
    }
    if (!outcome.notice.empty() && !quiet) {
        std::fprintf(stderr, "dovuplay: %s: %s\n", request.input.c_str(), outcome.notice.c_str());
    }
    if (!quiet) SayWhatWasWritten(request, outcome, noWindow);
    // One line for each output that was decoded back and compared, after the line that says where
    // the files went.
    if (!quiet) {
        for (const dovu::host::Output::Verification &verification : outcome.verifications) {
            std::fprintf(stderr, "dovuplay: %s: %s\n", request.input.c_str(), verification.line.c_str());
        }
    }
    return true;
}

// One line: where the outputs went, or what was decoded when nothing was
// kept, and why there was no window to watch it in.
void SayWhatWasWritten(const PlayRequest &request, const dovu::host::PlayOutcome &outcome,
                       const std::string &noWindow) {
    // This line goes to standard output because it is the run's only result; the one about written
    // files goes to standard error, since standard output may be carrying data.
    if (!AsksForOutput(request)) {
        std::string why;
        if (!noWindow.empty()) {
            // With a window built in, the missing display is what the user can change, so the
            // reason is introduced by that; otherwise the reason stands alone. For --check
            // `noWindow` is empty and nothing is added.
            why = dovu::host::WindowBuiltIn() ? "a display is needed to watch it: " + noWindow + "; " : noWindow + "; ";
        }
        // When --raw, --info, --md5 or --framemd5 is the only output, neither branch runs: what
        // they print is the result.
        std::printf("%s: %u frames of %ux%u decoded (%sgive -o DIR, --raw or --sheet FILE to keep them)\n",
                    request.input.c_str(), outcome.framesDecoded, outcome.width, outcome.height, why.c_str());
    } else if (request.frameFolder || request.sheetPath || request.aviPath || request.wavPath || request.matroskaPath ||
               request.mp4Path) {
        std::vector<std::string> parts;
        if (request.frameFolder) parts.push_back(FrameCountText(outcome.framesWritten) + " to " + *request.frameFolder);
        if (request.sheetPath) parts.push_back("the contact sheet " + *request.sheetPath);
        // A "-" is left out, since that output went to standard output and has no file to name.
        if (request.aviPath && *request.aviPath != "-") parts.push_back(*request.aviPath);
        if (request.wavPath && *request.wavPath != "-") parts.push_back(*request.wavPath);
        if (request.matroskaPath) parts.push_back(*request.matroskaPath);
        if (request.mp4Path) parts.push_back(*request.mp4Path);
        std::string written;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Commas between the parts and "and" before the last one: two parts give "A and B",
            // three give "A, B and C". The first part must be tested first, so that a single one
            // gets no "and".
            written += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
        }
        // Nothing is left to say when the only output was --avi - or --wav -.
        if (!written.empty()) std::fprintf(stderr, "dovuplay: wrote %s\n", written.c_str());
    }
}

// --json: one file's object as it is, several files' as an array.
void PrintJson(const std::vector<dovu::host::InfoJsonValue> &objects) {
    // The choice goes by the number of results and not by the command line, so a folder with one
    // movie gives a plain object too. front() needs at least one element, which main provides by
    // not getting this far without an input.
    const dovu::host::InfoJsonValue json = objects.size() == 1 ? objects.front() : dovu::host::InfoJsonValue(objects);
    std::printf("%s\n", dovu::host::DumpInfoJson(json).c_str());
}

// Both callers print these before they look at the walk's error, so the notes appear even when the
// walk failed.
void SayWalkNotes(const Options &options, const dovu::apps::FolderWalk &walk) {
    if (options.verbosity != Verbosity::Verbose) return;
    for (const std::string &note : walk.notes) std::fprintf(stderr, "dovuplay: note: %s\n", note.c_str());
}

// The folders given hold no movie: one line, a failure.
int NoMovie(const dovu::apps::FolderWalk &walk) {
    // A single folder is named; with several, naming one would wrongly suggest that the others
    // held something.
    const std::string where =
        walk.folders.size() == 1 ? walk.folders.front() + ": no movie in the folder" : "no movie in the folders given";
    std::fprintf(stderr, "dovuplay: %s\n", where.c_str());
    return 1;
}

// -o DIR or --to FOLDER/ over folders of inputs, or with --jobs or --report.
int ConvertTree(const Options &options) {
    dovu::apps::TreeConversion conversion;
    // Turns folders and files into one list of inputs, each with what the conversion needs to know
    // of it. Nothing is written until the walk has succeeded and found at least one movie.
    const dovu::apps::FolderWalk walk = dovu::apps::WalkInputs(options.inputs);
    SayWalkNotes(options, walk);
    if (!walk.error.empty()) {
        std::fprintf(stderr, "dovuplay: %s\n", walk.error.c_str());
        return 1;
    }
    if (walk.files.empty()) return NoMovie(walk);
    // The whole InputFile entries are passed on, not just their paths as main does for --info and
    // the like.
    conversion.inputs = walk.files;
    conversion.request = options.request;
    conversion.frameFolder = options.request.frameFolder;
    conversion.toFolder = options.toFolder;
    // The same default as in CheckOutputsGoTogether, which has already judged --crf, --audio and
    // --verify by it.
    conversion.format = options.format.value_or("mkv");
    conversion.jobs = options.jobs;
    conversion.threadsGiven = options.sawThreads;
    conversion.reportPath = options.reportPath;
    conversion.quiet = options.verbosity == Verbosity::Quiet;
    conversion.verbose = options.verbosity == Verbosity::Verbose;
    return dovu::apps::RunTreeConversion(conversion);
}

// The exit status: `status`, unless all went well but for standard output.
int Finish(int status) {
    // An earlier failure keeps its own status. Otherwise a failed write to standard output, which
    // may show only at the last flush, turns 0 into 1, so that a full disk does not pass for
    // success.
    if (status != 0) return status;
    return dovu::apps::StandardOutputWritten("dovuplay") ? 0 : 1;
}

}  // namespace

// Plays every input in the window, one after another; an input the window
// cannot take (no display, no window) is decoded instead.  Gives the exit
// status.
int PlayInWindow(const Options &options) {
    dovu::host::WindowOptions window;
    window.scale = options.window.scale;
    // The choices that were not given get their defaults here: the start of the file and one
    // playing. Until now they stayed empty so that the checks could tell.
    window.start = options.window.start.value_or(0);
    window.paused = options.window.paused;
    window.firstFrame = options.request.firstFrame;
    window.lastFrame = options.request.lastFrame;
    window.plays = options.window.plays.value_or(1);
    window.systemColour = options.request.systemColour;
    window.maxPixels = options.request.maxPixels;
    window.sound = !options.window.noSound;
    window.audioStream = options.request.audioStream;
    if (options.verbosity == Verbosity::Quiet) window.warnings = nullptr;
    if (options.verbosity == Verbosity::Verbose) window.log = stderr;
    window.programStart = programStart;
    // One player serves all the inputs, so it is made once, outside the loop.
    dovu::host::WindowPlayer player(window);
    // Empty means that the window is still to be tried. Once it holds a reason, it holds for the
    // remaining inputs as well, and each of them is decoded by PlayOne without asking the player
    // again.
    std::string noWindow = dovu::host::WindowBuiltIn() ? dovu::host::WhyNoDisplay() : "";
    const bool quiet = options.verbosity == Verbosity::Quiet;
    // PlayOne needs the list, but it stays empty: --json sets `info`, and a run with --info does
    // not come here.
    std::vector<dovu::host::InfoJsonValue> unused;
    bool allOk = true;
    for (const std::string &input : options.inputs) {
        if (noWindow.empty()) {
            const dovu::host::WindowOutcome outcome = player.Play(input);
            using Ending = dovu::host::WindowOutcome::Ending;
            if (options.verbosity == Verbosity::Verbose) {
                for (const std::string &note : outcome.notes) {
                    std::fprintf(stderr, "dovuplay: note: %s: %s\n", input.c_str(), note.c_str());
                }
            }
            if (!outcome.warning.empty() && !quiet) {
                std::fprintf(stderr, "dovuplay: warning: %s\n", outcome.warning.c_str());
            }
            // A file that fails does not stop the run: the `continue` below goes on to the next
            // input, and the failure shows in the exit status.
            if (outcome.ending == Ending::Failed) {
                std::fprintf(stderr, "dovuplay: %s\n", outcome.error.c_str());
                allOk = false;
            }
            // Quitting leaves the remaining inputs unplayed. It is no failure, so the status
            // depends on the inputs before it.
            if (outcome.ending == Ending::Quit) break;
            // Finished and failed files end their turn here. Only NoWindow goes on, to decode this
            // same input instead, with the player's reason for the message.
            if (outcome.ending != Ending::NoWindow) continue;
            noWindow = outcome.error;
        }
        PlayRequest one = options.request;
        one.input = input;
        bool readerClosed = false;
        // The call stands before allOk, because && would skip it after an earlier failure and the
        // input would not be decoded.
        allOk = PlayOne(options, one, unused, readerClosed, noWindow) && allOk;
    }
    return Finish(allOk ? 0 : 1);
}

int main(int argc, char **argv) {
    // Taken before anything else, so the time to the first frame includes reading the options and
    // loading.
    programStart = std::chrono::steady_clock::now();
    // First, before any thread: an interruption removes unfinished output files.
    dovu::host::CleanUpOnInterruption("dovuplay");
    // A reader that goes away (ffplay closed, head) shows as a write error.
    signal(SIGPIPE, SIG_IGN);
    dovu::apps::CommandLine line("dovuplay", DOVU_VERSION);
    // Not const, because main replaces the inputs further down when they include folders.
    Options options = ParseArguments(line, argc, argv);
    if (line.versionAsked()) {
        line.PrintVersion();
        // Printed to standard output, so Finish follows here as well, to catch a write that
        // failed.
        std::printf("%s\n", dovu::host::WindowVersionLine().c_str());
        return Finish(0);
    }
    if (line.helpAsked()) {
        PrintHelp(line, options.request);
        return Finish(0);
    }
    const bool terminal = isatty(STDERR_FILENO) != 0;
    if (options.demo) return Finish(dovu::host::RunDemo(options.demoFolder, terminal));

    // A reference into `options`, not a copy. It stays valid below, where only the list of inputs
    // is changed.
    const PlayRequest &request = options.request;
    // The outputs that put binary data on standard output. CheckOutputsGoTogether has let through
    // at most one of them, so the first match is the only one.
    const char *binaryOut = request.raw                                  ? "--raw"
                            : request.aviPath && *request.aviPath == "-" ? "--avi -"
                            : request.wavPath && *request.wavPath == "-" ? "--wav -"
                                                                         : nullptr;
    // Refused before any file is opened: raw pictures or sound would fill the terminal with
    // control characters.
    if (binaryOut != nullptr && isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "dovuplay: %s writes binary data to standard output; pipe it or redirect it\n", binaryOut);
        return 1;
    }
    const bool anyFolder = std::any_of(options.inputs.begin(), options.inputs.end(), dovu::apps::IsFolder);
    // --to FOLDER/ goes this way even for one file. -o does so only with a folder among the
    // inputs, --report or more than one job; with plain files it stays in the loop below, which
    // names the folders through FrameFolders.
    if (options.toFolder || (request.frameFolder && (anyFolder || options.reportPath || options.jobs > 1))) {
        return ConvertTree(options);
    }
    if (anyFolder) {
        // --info, --md5 and the like over every movie of the folders.
        const dovu::apps::FolderWalk walk = dovu::apps::WalkInputs(options.inputs);
        SayWalkNotes(options, walk);
        if (!walk.error.empty()) {
            std::fprintf(stderr, "dovuplay: %s\n", walk.error.c_str());
            return 1;
        }
        // The folders are replaced by the files found in them, so everything below, the window
        // included, deals with single files. The list must be complete before the window, the
        // frame folders and the "several inputs" tests use it.
        options.inputs.clear();
        for (const dovu::apps::InputFile &file : walk.files) options.inputs.push_back(file.path);
        if (options.inputs.empty()) return NoMovie(walk);
    }
    // --check has no output either, but it goes on to the loop below, where PlayOne decodes each
    // file and prints the count of its frames.
    if (!AsksForOutput(request) && !options.window.check) return PlayInWindow(options);
    const std::vector<std::string> folders =
        request.frameFolder ? FrameFolders(*request.frameFolder, options.inputs) : std::vector<std::string>{};
    std::vector<dovu::host::InfoJsonValue> jsonObjects;
    bool allOk = true;
    bool readerClosed = false;
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        // A copy for each input, so that the path, frame folder and prefix of one file do not
        // carry over to the next.
        PlayRequest one = request;
        one.input = options.inputs[i];
        if (request.frameFolder) one.frameFolder = folders[i];
        // With several inputs each line of --md5 needs its file's name, as the frame numbers alone
        // would not tell the files apart.
        if (options.inputs.size() > 1) one.md5Prefix = one.input + ": ";
        // The text of --info keeps the reason of a failed write for the last check.
        if (request.info && !request.json) one.infoOut = dovu::apps::TextToStandardOutput();
        // A blank line between the files' facts, from the second file on. JSON is left out, since
        // it is collected and printed once after the loop.
        if (request.info && !request.json && i > 0) std::printf("\n");
        allOk = PlayOne(options, one, jsonObjects, readerClosed) && allOk;
    }
    // Printed even when some inputs failed, because their errors are entries of the result; the
    // exit status below still reports the failure.
    if (request.json) PrintJson(jsonObjects);
    // A failed play has said what failed; an output whose reader went away
    // stopped quietly, and standard output with it.
    if (!allOk) return 1;
    return readerClosed ? 0 : Finish(0);
}
