// SPDX-License-Identifier: BSD-2-Clause
#include "apps/tree_conversion.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <openssl/evp.h>

#include "media/play_messages.h"
#include "output/encoding_workers.h"
#include "output/frame_md5.h"
#include "output/media_info.h"
#include "output/output_files.h"
#include "output/output_paths.h"

namespace fs = std::filesystem;

namespace dovu::apps {

namespace {

using host::InfoJsonValue;
using host::PlayOutcome;
using host::PlayRequest;
using host::UsableCores;

// The SHA-256 of a file in hexadecimal, or "" when it cannot be read.
std::string Sha256(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    // The context is owned with its own deleter, so each return below frees it.
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1) return "";
    std::vector<char> block(1 << 20);
    // The last read usually comes up short and sets the stream's end and fail flags, but its bytes
    // are still counted by gcount() and hashed before the loop ends. A file of 2.5 MiB takes three
    // rounds: 1, 1 and 0.5 MiB.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        EVP_DigestUpdate(sha.get(), block.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end also sets the fail flag, so only bad() tells a real read error from a
    // normal finish.
    if (in.bad()) return "";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(sha.get(), digest, &length);
    return host::HexDigits(digest, length);
}

// A file's size and SHA-256, or nulls when it cannot be read.
void FileFacts(InfoJsonValue &record, const std::string &path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // An empty hash stands for either failure, so size and hash are both given or both null; a
    // size that was read is dropped when the hashing fails.
    const std::string sha = error ? "" : Sha256(path);
    record["size"] = sha.empty() ? InfoJsonValue() : InfoJsonValue(size);
    record["sha256"] = sha.empty() ? InfoJsonValue() : InfoJsonValue(sha);
}

// The values serve as indexes into the four counters of RunTreeConversion, whose summary line
// prints them in this order. A new value needs a larger array there and a name in StatusName.
enum class Status { Converted, Damaged, Skipped, Failed };

// These words go into the report, both as each file's status and as the keys of its summary, so
// changing one changes the report's format.
const char *StatusName(Status status) {
    switch (status) {
        case Status::Converted: return "converted";
        case Status::Damaged: return "damaged";
        case Status::Skipped: return "skipped";
        case Status::Failed: return "failed";
    }
    return "";
}

// One file's work from request to result. A single worker fills it in, and the report reads it
// after the workers have been joined.
struct FileRun {
    PlayRequest request;
    PlayOutcome outcome;
    double seconds = 0;
    Status status = Status::Failed;
};

// The order of the tests decides: a failure counts before anything else, and a skipped file stays
// Skipped even if it carries a warning.
Status StatusOf(const PlayOutcome &outcome) {
    if (!outcome.ok) return Status::Failed;
    if (outcome.skipped) return Status::Skipped;
    return outcome.warning.empty() ? Status::Converted : Status::Damaged;
}

// The lines of one file's run, as dovuplay says them for a single file.
void Say(const TreeConversion &conversion, const FileRun &run) {
    // Called with the `saying` lock held, so the lines of one file stay together when several are
    // converted at once.
    const PlayOutcome &outcome = run.outcome;
    const char *input = run.request.input.c_str();
    if (conversion.verbose) {
        for (const std::string &note : outcome.notes)
            std::fprintf(stderr, "dovuplay: note: %s: %s\n", input, note.c_str());
    }
    // This comes before the test for quiet, so errors are told even then.
    if (!outcome.ok) {
        std::fprintf(stderr, "dovuplay: %s\n", outcome.error.c_str());
        return;
    }
    if (conversion.quiet) return;
    if (outcome.skipped) {
        if (conversion.verbose) std::fprintf(stderr, "dovuplay: note: %s: its outputs are there; skipped\n", input);
        return;
    }
    if (!outcome.warning.empty()) std::fprintf(stderr, "dovuplay: warning: %s\n", outcome.warning.c_str());
    if (!outcome.notice.empty()) std::fprintf(stderr, "dovuplay: %s: %s\n", input, outcome.notice.c_str());
    const PlayRequest &request = run.request;
    std::string written;
    // The targets are joined into one phrase, the frame folder first: with an MP4 and a WAV path
    // the line ends "wrote out/a.mp4 and out/a.wav".
    if (request.frameFolder) written = host::FrameCountText(outcome.framesWritten) + " to " + *request.frameFolder;
    for (const std::optional<std::string> *path :
         {&request.matroskaPath, &request.mp4Path, &request.aviPath, &request.wavPath}) {
        if (*path) written += (written.empty() ? "" : " and ") + **path;
    }
    std::fprintf(stderr, "dovuplay: %s: wrote %s\n", input, written.c_str());
    for (const host::Output::Verification &verification : outcome.verifications) {
        std::fprintf(stderr, "dovuplay: %s: %s\n", input, verification.line.c_str());
    }
}

InfoJsonValue Record(const FileRun &run) {
    const PlayOutcome &outcome = run.outcome;
    InfoJsonValue record = InfoJsonValue::object();
    record["path"] = run.request.input;
    // Hashing reads the whole input again, and each output below likewise, so a report over large
    // files costs noticeable time after the conversions are done.
    FileFacts(record, run.request.input);
    const InfoJsonValue *info = outcome.infoJson ? &*outcome.infoJson : nullptr;
    const auto fact = [&](const char *key) {
        // A missing fact becomes null rather than a missing key, so each record has the same keys,
        // also for a file that failed before anything was known of it.
        return info != nullptr && info->contains(key) ? (*info)[key] : InfoJsonValue();
    };
    record["container"] = fact("container");
    record["tracks"] = fact("streams");
    record["frames"] = fact("frames");
    record["damage"] = fact("damage");
    record["status"] = StatusName(run.status);
    record["error"] = outcome.ok ? InfoJsonValue() : InfoJsonValue(outcome.error);
    // The outputs there for this file: written, there already (skipped),
    // or kept when their check failed.
    InfoJsonValue outputs = InfoJsonValue::array();
    if (outcome.ok || !outcome.verifications.empty()) {
        for (const std::string &path : outcome.paths) {
            std::error_code error;
            // A path that was planned but is not on the disk is left out instead of being listed
            // with nulls.
            if (!fs::exists(path, error)) continue;
            InfoJsonValue file = InfoJsonValue::object();
            file["path"] = path;
            FileFacts(file, path);
            outputs.push_back(std::move(file));
        }
    }
    record["outputs"] = std::move(outputs);
    InfoJsonValue verification;
    // Without a check the value stays null; with several, the last one is what the record holds.
    for (const host::Output::Verification &check : outcome.verifications) {
        verification = InfoJsonValue::object();
        verification["passed"] = check.passed;
        verification["result"] = check.line;
    }
    record["verification"] = verification;
    // Rounded to milliseconds: 1.23456 becomes 1235 / 1000 = 1.235.
    record["seconds"] = std::round(run.seconds * 1000) / 1000;
    return record;
}

// The folders each output goes in, made before the file is played.
std::string MakeOutputFolders(const PlayRequest &request) {
    std::vector<std::string> folders;
    // The frame folder is itself the folder to make, whereas for the other outputs it is the
    // parent of the file's path.
    if (request.frameFolder) folders.push_back(*request.frameFolder);
    for (const std::optional<std::string> *path :
         {&request.matroskaPath, &request.mp4Path, &request.aviPath, &request.wavPath}) {
        if (*path) folders.push_back(fs::path(**path).parent_path().string());
    }
    for (const std::string &folder : folders) {
        // A bare name such as "a.mkv" has no parent path; it goes in the current folder, which
        // needs no making.
        if (folder.empty()) continue;
        if (std::string problem = host::MakeFolders(folder); !problem.empty()) return problem;
    }
    return "";
}

// Builds all requests on one thread before any worker starts. The names in `taken` therefore need
// no lock, and which file gets "-2" depends on the order of the inputs, not on which finishes
// first.
std::vector<FileRun> Requests(const TreeConversion &conversion) {
    std::vector<FileRun> runs;
    std::vector<std::string> taken;
    // The cores are divided among the jobs, with at least one each: 16 cores and 4 jobs give 4,
    // while 4 cores and 8 jobs give 1. Zero jobs counts as one, which also keeps the division
    // defined.
    const unsigned share = std::max(1u, UsableCores() / std::max(conversion.jobs, 1u));
    // True for a sole input with no folder part, whether given itself or found at the top of a
    // walked folder. Its frames then go straight into the frame folder instead of a subfolder
    // named after it.
    const bool oneFile = conversion.inputs.size() == 1 && conversion.inputs.front().folder.empty();
    for (const InputFile &input : conversion.inputs) {
        FileRun run;
        PlayRequest &request = run.request;
        // The shared settings are copied first, since the lines below replace single fields of
        // this copy.
        request = conversion.request;
        request.input = input.path;
        request.record = conversion.reportPath.has_value();
        request.skipWhenDone = true;
        // Progress is shown only for one job at a time on a terminal, as several files reporting
        // at once would mix there.
        request.progress = !conversion.quiet && conversion.jobs == 1 && isatty(STDERR_FILENO) != 0;
        if (conversion.frameFolder) {
            request.frameFolder =
                oneFile ? *conversion.frameFolder : MirroredPath(*conversion.frameFolder, input, "", taken);
        }
        if (conversion.toFolder) {
            // The format is also the extension, and it picks the one path that is set below: "mkv"
            // gives ".mkv" and `matroskaPath`.
            const std::string path = MirroredPath(*conversion.toFolder, input, "." + conversion.format, taken);
            if (conversion.format == "mkv") request.matroskaPath = path;
            if (conversion.format == "mp4") request.mp4Path = path;
            if (conversion.format == "avi") request.aviPath = path;
            if (conversion.format == "wav") request.wavPath = path;
        }
        if (conversion.jobs > 1) {
            // A thread count given by the user is kept for the request itself; the encoding gets
            // the share in either case.
            if (!conversion.threadsGiven) request.threads = share;
            request.encoding.threads = share;
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace

int RunTreeConversion(const TreeConversion &conversion) {
    bool replaceReport = false;
    // Asked before any file is converted, so that a refusal costs no work. The answer in
    // `replaceReport` is used again when the report is written at the end.
    if (conversion.reportPath) {
        const std::string refusal =
            host::ConfirmOverwrite({*conversion.reportPath}, conversion.request.overwrite, replaceReport);
        if (!refusal.empty()) {
            std::fprintf(stderr, "dovuplay: %s\n", refusal.c_str());
            return 1;
        }
    }
    // The vector must not grow or shrink once the workers run, because they hold references into
    // it.
    std::vector<FileRun> runs = Requests(conversion);
    std::atomic<std::size_t> next{0};
    std::mutex saying;
    const auto work = [&] {
        // The atomic increment hands each index to just one worker, so no two touch the same run.
        // A worker that finishes early takes the next file, and each stops once its index is past
        // the end.
        for (std::size_t i; (i = next++) < runs.size();) {
            FileRun &run = runs[i];
            const auto start = std::chrono::steady_clock::now();
            if (std::string problem = MakeOutputFolders(run.request); !problem.empty()) {
                // Without its folders the file is not played; the worker records the problem and
                // goes on to the next file.
                run.outcome.error = run.request.input + ": " + problem;
            } else {
                run.outcome = host::Play(run.request);
            }
            // Taken before the lock, so that waiting for another file's lines is not counted.
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.status = StatusOf(run.outcome);
            const std::lock_guard<std::mutex> hold(saying);
            Say(conversion, run);
        }
    };
    std::vector<std::thread> workers;
    // No more workers than files, and at least one: 8 jobs for 3 files give 3, and 0 jobs give 1.
    // With no files, the one worker finds nothing to do.
    const unsigned jobs = std::min<std::size_t>(std::max(conversion.jobs, 1u), std::max<std::size_t>(runs.size(), 1));
    try {
        // Counting starts at 1 because the calling thread works too: 3 jobs start 2 threads.
        for (unsigned j = 1; j < jobs; ++j) workers.emplace_back(work);
    } catch (const std::system_error &) {
        // Fewer threads than asked: the files are shared among those there are.
    }
    work();
    // Only after these joins may the runs be read without a lock, as the counting and the report
    // below do.
    for (std::thread &worker : workers) worker.join();

    std::size_t counts[4] = {};
    for (const FileRun &run : runs) ++counts[static_cast<int>(run.status)];
    if (!conversion.quiet) {
        std::fprintf(stderr, "dovuplay: %s: %zu converted, %zu damaged, %zu skipped, %zu failed\n",
                     (std::to_string(runs.size()) + (runs.size() == 1 ? " file" : " files")).c_str(), counts[0],
                     counts[1], counts[2], counts[3]);
    }
    // Only failed files make the exit status 1; damaged and skipped ones leave it at 0.
    int status = counts[static_cast<int>(Status::Failed)] > 0 ? 1 : 0;
    if (conversion.reportPath) {
        InfoJsonValue report = InfoJsonValue::object();
        InfoJsonValue files = InfoJsonValue::array();
        // The records follow the order of the inputs, whichever file was finished first.
        for (const FileRun &run : runs) files.push_back(Record(run));
        report["files"] = std::move(files);
        InfoJsonValue summary = InfoJsonValue::object();
        for (Status kind : {Status::Converted, Status::Damaged, Status::Skipped, Status::Failed}) {
            summary[StatusName(kind)] = counts[static_cast<int>(kind)];
        }
        report["summary"] = std::move(summary);
        const std::string text = host::DumpInfoJson(report) + "\n";
        std::string error;
        if (!host::WriteWholeFile(
                *conversion.reportPath, replaceReport,
                [&](std::FILE *out, std::string &) {
                    // A short write gives false, which tells WriteWholeFile that the contents are
                    // not complete.
                    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
                },
                error)) {
            std::fprintf(stderr, "dovuplay: %s\n", error.c_str());
            // A report that cannot be written fails the program even when each file was converted.
            status = 1;
        }
    }
    return status;
}

}  // namespace dovu::apps
