// SPDX-License-Identifier: BSD-2-Clause
#include "media/play_messages.h"

namespace dovu::host {

namespace {

// Words frame counts and clauses of damage as the one-line texts that playing and --info share.
// CountsOfRun takes the file's side of the counts from a VideoTrack and the run's side from its
// caller, and DamageWarning turns them into a sentence. This test decides, for DamageWarning and
// InfoFrameCount alike, whether the declared count is added; a declared count of 0 means the
// container gave none, so it is no disagreement.
bool HeaderDisagrees(std::uint32_t framesInFile, std::uint32_t declaredFrames) {
    return declaredFrames != 0 && declaredFrames != framesInFile;
}

}  // namespace

std::string FrameCountText(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " frame" : " frames"); }

DamageCounts CountsOfRun(const VideoTrack &video, bool played, std::uint32_t framesPlayed,
                         std::uint32_t framesIncomplete) {
    return {.video = video.present,
            .framesInFile = video.frameCount,
            .declaredFrames = video.declaredFrames,
            .declaredBy = video.declaredBy,
            .played = played,
            .framesPlayed = framesPlayed,
            .framesIncomplete = framesIncomplete};
}

std::string DamageWarning(const std::string &input, const std::string &damage, const DamageCounts &counts) {
    std::string text = input + " is damaged (" + damage + ")";
    // A file of sound alone ends here, with neither frames nor a declared count in its text.
    if (!counts.video) return text;
    text += "; ";
    if (counts.played) {
        text += "played " + FrameCountText(counts.framesPlayed);
        if (counts.framesIncomplete > 0) {
            text += ", " + std::to_string(counts.framesIncomplete) + " of them incomplete";
        }
    } else {
        text += std::to_string(counts.framesInFile) + " whole" + (counts.framesInFile == 1 ? " frame" : " frames");
    }
    // The declared count is held against the frames found in the file, not those played, so
    // playing 5 of 30 frames does not by itself add this clause.
    if (HeaderDisagrees(counts.framesInFile, counts.declaredFrames)) {
        text += " (" + counts.declaredBy + " declares " + std::to_string(counts.declaredFrames) + ")";
    }
    return text;
}

std::string JoinedDamage(const std::string &first, const std::string &second) {
    // Two empty clauses give an empty text, which in Movie::damage means a whole file.
    return first.empty() ? second : second.empty() ? first : first + "; " + second;
}

std::string InfoFrameCount(std::uint32_t framesInFile, std::uint32_t declaredFrames, const std::string &declaredBy) {
    std::string text = std::to_string(framesInFile);
    if (HeaderDisagrees(framesInFile, declaredFrames)) {
        text += " (" + declaredBy + " declares " + std::to_string(declaredFrames) + ")";
    }
    return text;
}

}  // namespace dovu::host
