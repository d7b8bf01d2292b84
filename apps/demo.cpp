// SPDX-License-Identifier: BSD-2-Clause
#include "apps/demo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>
#include <vector>

#include "output/output_paths.h"
#include "platform/registry/module_search.h"
#include "playback/player.h"

namespace fs = std::filesystem;

namespace dovu::host {

namespace {

// Marks a folder as the demo's own, so that a later run may clear it.
constexpr char kMarker[] = ".dovu-demo";

// The whole file name has to match, so "frame-000012.png" and "sheet.png" count as the demo's,
// while "frame-12.png" and "my-sheet.png" do not. A file that fails this test survives the
// clearing, and so does the folder holding it.
bool IsOwnOutput(const fs::path &file) {
    static const std::regex kOwn(R"(frame-[0-9]{6}\.png|sheet\.png)");
    return std::regex_match(file.filename().string(), kOwn);
}

// Removes what an earlier demo run wrote, and nothing else.
std::string ClearEarlierRun(const fs::path &folder) {
    std::error_code error;
    // A query that fails reads as "does not exist" here, which leaves it to MakeFolders to report
    // the trouble.
    if (!fs::exists(folder, error)) return "";
    if (!fs::is_directory(folder, error)) return folder.string() + " exists and is not a folder";
    // Without the marker only an empty folder is accepted. If is_empty itself fails it gives
    // false, so a folder that cannot be read is refused, not cleared.
    if (!fs::exists(folder / kMarker, error)) {
        if (fs::is_empty(folder, error)) return "";
        return folder.string() + " exists and was not made by dovuplay --demo; name another folder";
    }
    for (const fs::directory_entry &sample : fs::directory_iterator(folder, error)) {
        // is_directory follows symbolic links, so the second test is what keeps the clearing from
        // deleting files in a folder elsewhere. Plain files at this level, the marker among them,
        // are passed over.
        if (!sample.is_directory() || sample.is_symlink()) continue;
        for (const fs::directory_entry &file : fs::directory_iterator(sample.path(), error)) {
            if (file.is_regular_file() && IsOwnOutput(file.path())) fs::remove(file.path(), error);
        }
        fs::remove(sample.path(), error);  // only when it is empty now
    }
    return "";
}

}  // namespace

std::string FindSamplesFolder() {
    const std::string folder = registry::SamplesFolder();
    std::error_code error;
    return !folder.empty() && fs::is_directory(folder, error) ? folder : std::string{};
}

namespace {

// The bundled samples, in name order; empty (the reason printed) when there
// are none.
std::vector<fs::path> ListSamples() {
    const std::string samplesFolder = FindSamplesFolder();
    if (samplesFolder.empty()) {
        // FindSamplesFolder gives an empty string both for no path and for a path that is not a
        // folder, so the path is asked for again to name it in the message.
        const std::string expected = registry::SamplesFolder();
        std::fprintf(stderr, "dovuplay: the bundled samples are not installed (no folder %s)\n",
                     expected.empty() ? "share/dovu/samples" : expected.c_str());
        return {};
    }
    std::vector<fs::path> samples;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(samplesFolder, error)) {
        const fs::path extension = entry.path().extension();
        // The extension is compared exactly: "clip.avi" is taken, "clip.AVI" is not.
        if (entry.is_regular_file() && (extension == ".avi" || extension == ".mov" || extension == ".cpk")) {
            samples.push_back(entry.path());
        }
    }
    // A directory iterator promises no order; sorting makes each run play and report the samples
    // alike.
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) std::fprintf(stderr, "dovuplay: %s holds no samples\n", samplesFolder.c_str());
    return samples;
}

// The demo's folder, cleared of an earlier run and marked as its own;
// false (the reason printed) when it cannot be.
bool PrepareDemoFolder(const fs::path &folder) {
    // Clearing comes before marking: a folder refused here never gets the marker, which would let
    // the next run delete from it.
    if (std::string problem = ClearEarlierRun(folder); !problem.empty()) {
        std::fprintf(stderr, "dovuplay: %s\n", problem.c_str());
        return false;
    }
    if (std::string problem = MakeFolders(folder.string()); !problem.empty()) {
        std::fprintf(stderr, "dovuplay: %s\n", problem.c_str());
        return false;
    }
    // Written before the first sample is played, so a run cut short still leaves a folder that the
    // next one may clear.
    std::ofstream(folder / kMarker) << "Written by dovuplay --demo; the next run replaces this folder's PNG files.\n";
    return true;
}

// Each sample adds to exactly one of these, and RunDemo takes its exit status from them.
struct DemoCounts {
    int played = 0;
    int skipped = 0;
    int failed = 0;
};

// One sample into its own folder, with a line saying how it went.
void PlaySample(const fs::path &sample, const fs::path &folder, bool progress, DemoCounts &counts) {
    const fs::path out = folder / sample.stem();
    PlayRequest request;
    request.input = sample.string();
    request.frameFolder = out.string();
    request.sheetPath = (out / "sheet.png").string();
    request.overwrite = OverwritePolicy::Always;
    request.progress = progress;
    const PlayOutcome outcome = Play(request);
    const std::string name = sample.filename().string();
    // Tested before ok, so that a missing module counts as skipped and not as a failure.
    if (outcome.moduleMissing) {
        ++counts.skipped;
        // Drops the path that the line's name already stands for. The error must begin with
        // request.input and two more characters: with the input "s/clip.avi" (10 characters)
        // printing starts at index 12.
        std::printf("%-28s skipped: %s\n", name.c_str(), outcome.error.c_str() + request.input.size() + 2);
        return;
    }
    if (!outcome.ok) {
        ++counts.failed;
        std::printf("%-28s FAILED: %s\n", name.c_str(), outcome.error.c_str());
        return;
    }
    ++counts.played;
    std::printf("%-28s %u frames of %ux%u -> %s/%s .. %s, sheet %s\n", name.c_str(), outcome.framesWritten,
                outcome.width, outcome.height, out.c_str(), FrameFileName(outcome.firstWritten).c_str(),
                FrameFileName(outcome.lastWritten).c_str(), request.sheetPath->c_str());
    // The empty name is padded to the same 28 columns, which sets the warning under the text of
    // the line above.
    if (!outcome.warning.empty()) std::printf("%-28s warning: %s\n", "", outcome.warning.c_str());
}

}  // namespace

int RunDemo(const std::string &folderName, bool progress) {
    const std::vector<fs::path> samples = ListSamples();
    const fs::path folder(folderName);
    // With no samples the second test is not reached, and the folder is neither cleared nor
    // created.
    if (samples.empty() || !PrepareDemoFolder(folder)) return 1;
    DemoCounts counts;
    for (const fs::path &sample : samples) PlaySample(sample, folder, progress, counts);
    std::error_code error;
    std::printf("\n%d samples played into %s/ (PNG frames and a contact sheet each)", counts.played,
                fs::absolute(folder, error).c_str());
    if (counts.skipped > 0) std::printf(", %d skipped (module not built)", counts.skipped);
    if (counts.failed > 0) std::printf(", %d FAILED", counts.failed);
    std::printf("\n");
    // Skipped samples alone do not spoil a run: 3 played and 2 skipped give 0, but 5 skipped and
    // none played give 1, as does a single failure.
    return counts.failed == 0 && counts.played > 0 ? 0 : 1;
}

}  // namespace dovu::host
