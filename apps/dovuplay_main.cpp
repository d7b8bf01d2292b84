// dovuplay: plays AVI files and QuickTime movies through the dovu codec modules.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "apps/demo.h"
#include "output/output_paths.h"
#include "media/play_messages.h"
#include "output/media_info.h"
#include "playback/player.h"
#include "output/temporary_files.h"

namespace {

using dovu::host::FrameCountText;
using dovu::host::OverwritePolicy;
using dovu::host::PlayRequest;

constexpr char kUsage[] =
    "usage: dovuplay FILE... [-o DIR] [--raw] [--sheet FILE.png] [--frames A:B] [--info [--json]]\n"
    "                [--avi FILE] [--wav FILE [--audio-stream N]] [--md5]\n"
    "                [--system-colour] [--threads N] [-y | -n] [-q | -v]\n"
    "       dovuplay --demo [DIR]\n"
    "\n"
    "Plays the first video stream of each FILE, an AVI file or a QuickTime movie, through\n"
    "the dovu codec modules.\n"
    "\n"
    "  -o DIR           write every frame as DIR/frame-000001.png, frame-000002.png, ...\n"
    "                   (with several files, DIR/NAME/frame-000001.png for each file NAME.avi, NAME.mov)\n"
    "  --raw            write the frames to standard output as raw BGR24 pictures, to pipe into\n"
    "                   ffplay -f rawvideo -pixel_format bgr24 -video_size %s%s -\n"
    "  --sheet FILE     write a contact sheet of evenly spaced frames, with their numbers\n"
    "  --frames A:B     only frames A to B, numbered from 1, both included; A: and :B leave\n"
    "                   an end open (frames before A are still decoded)\n"
    "  --avi FILE       write an AVI of the frames as uncompressed 24-bit pictures and every\n"
    "                   audio stream copied unchanged (FILE - is standard output)\n"
    "  --wav FILE       write the first audio stream, unchanged, as a WAV file (- is standard output)\n"
    "  --audio-stream N with --wav: stream N of the file as --info numbers them\n"
    "  --md5            print each frame's number and the MD5 of its BGR24 picture\n"
    "  --info           print the stream's facts, the module that decodes it, and every stream\n"
    "  --json           with --info: one JSON object (a JSON array of them for several files)\n"
    "  --system-colour  convert Cinepak colour as the platform does (1.772 U, 1.402 V, ...)\n"
    "                   instead of as its encoders code it (2 U, 2 V, ...), the default\n"
    "  --threads N      compress -o's PNG frames on N threads (default: the cores it may use,\n"
    "                   at most 8; 1 compresses them on the decoding thread)\n"
    "  -y               overwrite existing output files\n"
    "  -n               never overwrite (without -y or -n, ask on a terminal)\n"
    "  -q               errors only: no progress, warnings or notes\n"
    "  -v               notes too, such as the chunks the reader passed over\n"
    "  -V, --version    print the version\n"
    "  --demo [DIR]     play the bundled samples into DIR (default dovu-demo)\n"
    "\n"
    "Modules are looked for in DOVU_MODULE_PATH (folders separated by ':'), then in the\n"
    "build tree and the installed lib/dovu.\n";

enum class Verbosity { Quiet, Normal, Verbose };

struct Options {
    PlayRequest request;
    std::vector<std::string> inputs;
    Verbosity verbosity = Verbosity::Normal;
    bool help = false;
    bool version = false;
    bool demo = false;
    std::string demoFolder = "dovu-demo";
    bool sawFrames = false;
    bool sawYes = false;
    bool sawNo = false;
};

[[noreturn]] void UsageError(const std::string &message) {
    std::fprintf(stderr, "dovuplay: %s (see dovuplay --help)\n", message.c_str());
    std::exit(2);
}

std::uint32_t ParseFrameNumber(const std::string &text, const std::string &whole) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        UsageError("--frames " + whole + ": frame numbers are whole numbers from 1");
    }
    const unsigned long value = std::stoul(text);
    if (value == 0) UsageError("--frames " + whole + ": frames are numbered from 1");
    return static_cast<std::uint32_t>(value);
}

void ParseFrames(const std::string &range, PlayRequest &request) {
    const std::size_t colon = range.find(':');
    if (colon == std::string::npos) {
        request.firstFrame = request.lastFrame = ParseFrameNumber(range, range);
        return;
    }
    const std::string first = range.substr(0, colon);
    const std::string last = range.substr(colon + 1);
    if (first.empty() && last.empty()) UsageError("--frames " + range + ": give at least one end");
    request.firstFrame = first.empty() ? 1 : ParseFrameNumber(first, range);
    request.lastFrame = last.empty() ? UINT32_MAX : ParseFrameNumber(last, range);
    if (request.lastFrame < request.firstFrame) UsageError("--frames " + range + ": the range is empty");
}

// At most 64 writer threads: more only multiplies the pictures held.
unsigned ParseThreads(const std::string &text) {
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) == 0 || std::stoul(text) > 64) {
        UsageError("--threads " + text + ": give a whole number from 1 to 64");
    }
    return static_cast<unsigned>(std::stoul(text));
}

std::uint32_t ParseAudioStream(const std::string &number) {
    if (number.empty() || number.size() > 2 || number.find_first_not_of("0123456789") != std::string::npos) {
        UsageError("--audio-stream " + number + ": give the stream's number as --info lists it");
    }
    return static_cast<std::uint32_t>(std::stoul(number));
}

// The command line's words, one at a time; an option's value is the next word.
class ArgumentList {
public:
    ArgumentList(int argc, char **argv) : argc_(argc), argv_(argv) {}

    bool more() const { return next_ < argc_; }
    std::string Take() { return argv_[next_++]; }
    std::string ValueOf(const std::string &option) {
        if (!more()) UsageError(option + " needs a value");
        return Take();
    }
    // --demo's folder is optional: the next word, unless it is an option.
    std::optional<std::string> TakeIfNotOption() {
        if (!more() || argv_[next_][0] == '-') return std::nullopt;
        return Take();
    }

private:
    int argc_;
    char **argv_;
    int next_ = 1;
};

// An option that takes no value; false when `argument` is none of them.
bool ReadSwitch(const std::string &argument, Options &options) {
    PlayRequest &request = options.request;
    if (argument == "-h" || argument == "--help") {
        options.help = true;
    } else if (argument == "-V" || argument == "--version") {
        options.version = true;
    } else if (argument == "-q" || argument == "--quiet") {
        options.verbosity = Verbosity::Quiet;
    } else if (argument == "-v" || argument == "--verbose") {
        options.verbosity = Verbosity::Verbose;
    } else if (argument == "--json") {
        request.info = true;
        request.json = true;
    } else if (argument == "--raw") {
        request.raw = true;
    } else if (argument == "--md5") {
        request.md5 = true;
    } else if (argument == "--info") {
        request.info = true;
    } else if (argument == "--system-colour" || argument == "--system-color") {
        request.systemColour = true;
    } else if (argument == "-y") {
        options.sawYes = true;
    } else if (argument == "-n") {
        options.sawNo = true;
    } else {
        return false;
    }
    return true;
}

// An option with a value, as its own next word or after '='; false when
// `argument` is none of them.
bool ReadValueOption(const std::string &argument, ArgumentList &arguments, Options &options) {
    PlayRequest &request = options.request;
    if (argument == "-o" || argument == "--output") {
        request.frameFolder = arguments.ValueOf(argument);
    } else if (argument.starts_with("--output=")) {
        request.frameFolder = argument.substr(9);
    } else if (argument == "--avi") {
        request.aviPath = arguments.ValueOf(argument);
    } else if (argument == "--wav") {
        request.wavPath = arguments.ValueOf(argument);
    } else if (argument == "--audio-stream") {
        request.audioStream = ParseAudioStream(arguments.ValueOf(argument));
    } else if (argument == "--sheet") {
        request.sheetPath = arguments.ValueOf(argument);
    } else if (argument.starts_with("--sheet=")) {
        request.sheetPath = argument.substr(8);
    } else if (argument == "--frames" || argument.starts_with("--frames=")) {
        options.sawFrames = true;
        ParseFrames(argument == "--frames" ? arguments.ValueOf(argument) : argument.substr(9), request);
    } else if (argument == "--threads" || argument.starts_with("--threads=")) {
        request.threads = ParseThreads(argument == "--threads" ? arguments.ValueOf(argument) : argument.substr(10));
    } else if (argument == "--demo") {
        options.demo = true;
        if (std::optional<std::string> folder = arguments.TakeIfNotOption()) options.demoFolder = *folder;
    } else {
        return false;
    }
    return true;
}

// The outputs asked for must go together: one file each for one input, at
// most one of them on standard output.
void CheckOutputsGoTogether(const Options &options) {
    const PlayRequest &request = options.request;
    if (options.inputs.size() > 1) {
        const char *single = request.raw         ? "--raw"
                             : request.sheetPath ? "--sheet"
                             : request.aviPath   ? "--avi"
                             : request.wavPath   ? "--wav"
                                                 : nullptr;
        if (single != nullptr) {
            UsageError(std::string(single) + " writes one output and so takes one input file (got " +
                       std::to_string(options.inputs.size()) + ")");
        }
    }
    std::vector<std::string> toStandardOutput;
    if (request.raw) toStandardOutput.push_back("--raw");
    if (request.info) toStandardOutput.push_back("--info");
    if (request.md5) toStandardOutput.push_back("--md5");
    if (request.aviPath && *request.aviPath == "-") toStandardOutput.push_back("--avi -");
    if (request.wavPath && *request.wavPath == "-") toStandardOutput.push_back("--wav -");
    if (options.sawFrames && (request.aviPath || request.wavPath)) {
        UsageError(std::string(request.aviPath ? "--avi" : "--wav") + " converts the whole file; --frames does not apply");
    }
    if (request.audioStream && !request.wavPath) UsageError("--audio-stream goes with --wav");
    if ((request.aviPath && request.aviPath->empty()) || (request.wavPath && request.wavPath->empty())) {
        UsageError("--avi and --wav need a file name, or - for standard output");
    }
    if (toStandardOutput.size() > 1) {
        UsageError(toStandardOutput[0] + " and " + toStandardOutput[1] + " both write to standard output");
    }
}

void CheckOutputNames(const PlayRequest &request) {
    if (request.frameFolder && request.frameFolder->empty()) UsageError("-o needs a folder");
    if (request.sheetPath && request.sheetPath->empty()) UsageError("--sheet needs a file name");
    if (request.frameFolder) {
        if (std::string problem = dovu::host::CheckFrameFolderName(*request.frameFolder); !problem.empty()) {
            UsageError(problem);
        }
    }
    if (request.sheetPath) {
        if (std::string problem = dovu::host::CheckSheetName(*request.sheetPath); !problem.empty()) {
            UsageError(problem);
        }
    }
}

Options ParseArguments(int argc, char **argv) {
    Options options;
    ArgumentList arguments(argc, argv);
    bool onlyInputs = false;
    while (arguments.more()) {
        const std::string argument = arguments.Take();
        if (onlyInputs || argument.empty() || argument[0] != '-' || argument == "-") {
            options.inputs.push_back(argument);
        } else if (argument == "--") {
            onlyInputs = true;
        } else if (!ReadSwitch(argument, options) && !ReadValueOption(argument, arguments, options)) {
            UsageError("unknown option " + argument);
        }
    }
    if (options.sawYes && options.sawNo) UsageError("-y and -n contradict each other");
    options.request.overwrite =
        options.sawYes ? OverwritePolicy::Always : options.sawNo ? OverwritePolicy::Never : OverwritePolicy::Ask;
    if (options.help || options.version) {
        if (options.inputs.size() == 1) options.request.input = options.inputs[0];
        return options;
    }
    if (options.demo) {
        if (!options.inputs.empty()) UsageError("--demo takes a folder, not an input file");
        return options;
    }
    if (options.inputs.empty()) UsageError("no input file");
    CheckOutputsGoTogether(options);
    CheckOutputNames(options.request);
    return options;
}

// With a file named, --help fills in that file's picture size.
void PrintHelp(const PlayRequest &given) {
    std::string size = "WxH";
    std::string rate = " -framerate RATE";
    if (!given.input.empty()) {
        PlayRequest probe;
        probe.input = given.input;
        probe.firstFrame = 1;
        probe.lastFrame = 1;
        std::FILE *discard = std::fopen("/dev/null", "wb");
        if (discard != nullptr) {
            probe.raw = true;
            probe.rawOut = discard;
            const dovu::host::PlayOutcome outcome = dovu::host::Play(probe);
            if (outcome.ok) {
                size = std::to_string(outcome.width) + "x" + std::to_string(outcome.height);
                if (outcome.framesPerSecond > 0) {
                    char text[48];
                    std::snprintf(text, sizeof text, " -framerate %.6g", outcome.framesPerSecond);
                    rate = text;
                }
            }
            std::fclose(discard);
        }
    }
    std::printf(kUsage, size.c_str(), rate.c_str());
}

// The folder of each input's frames: DIR itself for one input; DIR/NAME
// for several, NAME-2, NAME-3 ... for inputs of the same name, in order.
std::vector<std::string> FrameFolders(const std::string &folder, const std::vector<std::string> &inputs) {
    if (inputs.size() == 1) return {folder};
    std::vector<std::string> folders;
    std::set<std::string> taken;
    for (const std::string &input : inputs) {
        std::string stem = std::filesystem::path(input).stem().string();
        if (stem.empty() || stem == "." || stem == "..") stem = "input";
        std::string name = stem;
        for (int count = 2; !taken.insert(name).second; ++count) name = stem + "-" + std::to_string(count);
        folders.push_back((std::filesystem::path(folder) / name).string());
    }
    return folders;
}

void SayWhatWasWritten(const PlayRequest &request, const dovu::host::PlayOutcome &outcome);

// Plays one input; gives false when it failed (its line is printed).
bool PlayOne(const Options &options, PlayRequest request, std::vector<dovu::host::InfoJsonValue> &jsonObjects) {
    const bool quiet = options.verbosity == Verbosity::Quiet;
    request.progress = !quiet && isatty(STDERR_FILENO) != 0;
    const dovu::host::PlayOutcome outcome = dovu::host::Play(request);
    if (options.verbosity == Verbosity::Verbose) {
        for (const std::string &note : outcome.notes) {
            std::fprintf(stderr, "dovuplay: note: %s: %s\n", request.input.c_str(), note.c_str());
        }
    }
    if (request.json) {
        jsonObjects.push_back(outcome.infoJson ? *outcome.infoJson
                                               : dovu::host::InfoJsonError(request.input, outcome.error));
    }
    if (!outcome.ok) {
        std::fprintf(stderr, "dovuplay: %s\n", outcome.error.c_str());
        return false;
    }
    if (outcome.readerClosed) return true;
    if (!outcome.warning.empty() && !quiet) {
        std::fprintf(stderr, "dovuplay: warning: %s\n", outcome.warning.c_str());
    }
    if (!outcome.notice.empty() && !quiet) {
        std::fprintf(stderr, "dovuplay: %s: %s\n", request.input.c_str(), outcome.notice.c_str());
    }
    if (!quiet) SayWhatWasWritten(request, outcome);
    return true;
}

// One line: where the outputs went, or what was decoded when nothing was kept.
void SayWhatWasWritten(const PlayRequest &request, const dovu::host::PlayOutcome &outcome) {
    const bool wroteSomething = request.frameFolder || request.sheetPath || request.raw || request.info ||
                                request.md5 || request.aviPath || request.wavPath;
    if (!wroteSomething) {
        std::printf("%s: %u frames of %ux%u decoded (give -o DIR, --raw or --sheet FILE to keep them)\n",
                    request.input.c_str(), outcome.framesDecoded, outcome.width, outcome.height);
    } else if (request.frameFolder || request.sheetPath || request.aviPath || request.wavPath) {
        std::vector<std::string> parts;
        if (request.frameFolder) parts.push_back(FrameCountText(outcome.framesWritten) + " to " + *request.frameFolder);
        if (request.sheetPath) parts.push_back("the contact sheet " + *request.sheetPath);
        if (request.aviPath && *request.aviPath != "-") parts.push_back(*request.aviPath);
        if (request.wavPath && *request.wavPath != "-") parts.push_back(*request.wavPath);
        std::string written;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            written += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
        }
        if (!written.empty()) std::fprintf(stderr, "dovuplay: wrote %s\n", written.c_str());
    }
}

// --json: one file's object as it is, several files' as an array.
void PrintJson(const std::vector<dovu::host::InfoJsonValue> &objects) {
    const dovu::host::InfoJsonValue json = objects.size() == 1 ? objects.front() : dovu::host::InfoJsonValue(objects);
    std::printf("%s\n", dovu::host::DumpInfoJson(json).c_str());
}

}  // namespace

int main(int argc, char **argv) {
    // First, before any thread: an interruption removes unfinished output files.
    dovu::host::CleanUpOnInterruption("dovuplay");
    // A reader that goes away (ffplay closed, head) shows as a write error.
    signal(SIGPIPE, SIG_IGN);
    Options options = ParseArguments(argc, argv);
    if (options.version) {
        std::printf("dovuplay %s\n", DOVU_VERSION);
        return 0;
    }
    if (options.help) {
        PrintHelp(options.request);
        return 0;
    }
    const bool terminal = isatty(STDERR_FILENO) != 0;
    if (options.demo) return dovu::host::RunDemo(options.demoFolder, terminal);

    const PlayRequest &request = options.request;
    const char *binaryOut = request.raw                                        ? "--raw"
                            : request.aviPath && *request.aviPath == "-" ? "--avi -"
                            : request.wavPath && *request.wavPath == "-" ? "--wav -"
                                                                         : nullptr;
    if (binaryOut != nullptr && isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "dovuplay: %s writes binary data to standard output; pipe it or redirect it\n",
                     binaryOut);
        return 1;
    }
    const std::vector<std::string> folders =
        request.frameFolder ? FrameFolders(*request.frameFolder, options.inputs) : std::vector<std::string>{};
    std::vector<dovu::host::InfoJsonValue> jsonObjects;
    bool allOk = true;
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        PlayRequest one = request;
        one.input = options.inputs[i];
        if (request.frameFolder) one.frameFolder = folders[i];
        if (options.inputs.size() > 1) one.md5Prefix = one.input + ": ";
        if (request.info && !request.json && i > 0) std::printf("\n");
        allOk = PlayOne(options, one, jsonObjects) && allOk;
    }
    if (request.json) PrintJson(jsonObjects);
    return allOk ? 0 : 1;
}
