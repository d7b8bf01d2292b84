// SPDX-License-Identifier: BSD-2-Clause
#include "media/quicktime/quicktime_forks.h"

#include "media/quicktime/mac_forks.h"
#include "media/quicktime/quicktime_input.h"
#include "media/quicktime/quicktime_reader.h"
#include "media/quicktime/resource_fork.h"
#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

// Reads QuickTime movies whose header may lie in a Mac resource fork, apart from the media data.
// ReadWrappedQuickTime takes one file that carries the forks and tries the data fork alone before
// the resource fork; ReadQuickTimeWithForkBeside takes a bare data fork and searches the files
// around it for the other. Both hand a resource fork to ReadWithResource, which joins its 'moov'
// resource to the data fork. MovieAt then makes the Movie and records where the header came from.
constexpr std::uint32_t kMoov = FourCharacterCode("moov").littleEndian();

// How far up the folders a zip archive's __MACOSX folder is looked for.
constexpr std::size_t kArchiveDepth = 3;

// Checks nothing itself: the place must come from ReadMacForks, which has held it against the same
// bytes.
ByteSpan SpanOf(ByteSpan bytes, const ForkPlace &place) { return ByteSpan(bytes.At(place.offset), place.length); }

// The model of a movie read from a data fork that begins `dataAt` bytes
// into the input.
Movie MovieAt(QuickTimeMovie quickTime, std::uint64_t dataAt, const std::string &headerSource, bool headerApart) {
    // The samples count from the start of the data fork, while TrackSample offsets count from the
    // start of the input: with the fork at 128, a sample at 40 moves to 168. This comes before the
    // conversion, which builds the Movie from these samples.
    for (QuickTimeSample &sample : quickTime.video.samples) sample.offset += dataAt;
    Movie movie = MovieFromQuickTime(quickTime);
    // Before or after the media has a meaning only within one fork, so the answer is cleared for a
    // header from another.
    if (headerApart) movie.layout.headerAfterMedia.reset();
    movie.layout.headerSource = headerSource;
    return movie;
}

// The movie whose header is the first 'moov' resource of `fork`, over the
// data fork `data` (at `dataAt` in the input).  `forkName` names the fork
// in messages and in --info.
MovieReadResult ReadWithResource(ByteSpan data, std::uint64_t dataAt, ByteSpan fork, const std::string &forkName) {
    const ResourceLookup lookup = FindFirstResource(fork, kMoov);
    if (!lookup.resource) return {std::nullopt, forkName + ": " + lookup.error};
    const FoundResource &found = *lookup.resource;
    const std::string source = "the 'moov' resource " + std::to_string(found.id) + " in " + forkName;
    // The two spans are separate: the header is read from the resource, while the media it points
    // to lies in `data`.
    QuickTimeReadResult read =
        ReadQuickTimeWithHeader(data, ByteSpan(fork.At(found.offset), found.length), " of " + source);
    if (!read.movie) return {std::nullopt, read.error};
    return {MovieAt(std::move(*read.movie), dataAt, source, true), ""};
}

}  // namespace

MovieReadResult ReadWrappedQuickTime(ByteSpan bytes) {
    const MacForksResult read = ReadMacForks(bytes);
    if (!read.forks) return {std::nullopt, read.error};
    const MacForks &forks = *read.forks;
    const std::string article =
        forks.wrapper == MacWrapper::AppleSingle || forks.wrapper == MacWrapper::AppleDouble ? "an " : "a ";
    const std::string wrapped = article + forks.wrapperName + " file";
    if (!forks.data) {
        // The usual case for AppleDouble, so the message points to the file to play, by its real
        // name when the entry list gave one.
        if (forks.wrapper == MacWrapper::AppleDouble) {
            return {std::nullopt,
                    "an AppleDouble file holds a file's resource fork alone: play its data fork, the "
                    "file beside it (" +
                        (forks.name.empty() ? std::string("its name without ._") : forks.name) + ")"};
        }
        return {std::nullopt, wrapped + " without a data fork, where a movie keeps its media data"};
    }
    const ByteSpan data = SpanOf(bytes, *forks.data);
    // A movie flattened into the data fork needs no resource.
    QuickTimeReadResult flat = ReadQuickTime(data);
    if (flat.movie) {
        return {MovieAt(std::move(*flat.movie), forks.data->offset, "in the data fork of " + wrapped, false), ""};
    }
    // Any failure of the flat read leads on to the resource fork, not just a missing header. Its
    // error is told only here, when there is no such fork to try.
    if (!forks.resource) {
        return {std::nullopt, "the data fork of " + wrapped + " holds no movie header and it has no resource fork (" +
                                  flat.error + ")"};
    }
    return ReadWithResource(data, forks.data->offset, SpanOf(bytes, *forks.resource),
                            "the resource fork of " + wrapped);
}

MovieReadResult ReadQuickTimeWithForkBeside(ByteSpan bytes, CompanionFiles *companions) {
    if (companions == nullptr) {
        return {std::nullopt,
                "the header of this movie is in a resource fork that was not copied: the input holds "
                "media data but no movie header ('moov'), and a pipe has no files beside it where the "
                "fork could be (._NAME, NAME.rsrc)"};
    }
    const std::string name = companions->name();
    const std::size_t dot = name.rfind('.');
    // "clip.mov" gives "clip" and "a.b.mov" gives "a.b"; a name with no dot, or with its only dot
    // in front, stays whole.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    struct Candidate {
        std::string path;
        bool appleDouble;
    };
    // The order is the order of preference: the first candidate that yields a resource fork
    // settles the result, even when reading the movie from it fails.
    std::vector<Candidate> candidates = {{"._" + name, true},
                                         {".AppleDouble/" + name, true},
                                         {"__MACOSX/._" + name, true}};
    // Unpacked from a zip archive made on a Mac, a file k folders down has
    // its AppleDouble file in __MACOSX at the top, in the same folders.
    const std::vector<std::string> folders = companions->folderNames();
    std::string up;
    std::string down;
    // Each round climbs one folder and puts that folder's name in front of the path down. For
    // clip.mov in folder b inside a, the first round gives ../__MACOSX/b/._clip.mov and the second
    // ../../__MACOSX/a/b/._clip.mov.
    for (std::size_t k = 1; k <= kArchiveDepth && k <= folders.size(); ++k) {
        up += "../";
        down = folders[k - 1] + "/" + down;
        candidates.push_back({up + "__MACOSX/" + down + "._" + name, true});
    }
    candidates.push_back({name + ".rsrc", false});
    // Without an extension the stem is the name, and the same path would be tried and listed
    // twice.
    if (stem != name) candidates.push_back({stem + ".rsrc", false});

    std::string lookedFor;
    std::string withoutFork;
    for (const Candidate &candidate : candidates) {
        // Paths that climb are tried but not listed, since the final message speaks of files
        // beside the input.
        if (candidate.path.rfind("../", 0) != 0) lookedFor += (lookedFor.empty() ? "" : ", ") + candidate.path;
        const std::optional<ByteSpan> file = companions->Open(candidate.path);
        if (!file) continue;
        if (candidate.appleDouble && ProbeMacWrapper(*file, false) == MacWrapper::AppleDouble) {
            const MacForksResult forks = ReadMacForks(*file);
            // An AppleDouble file that cannot be read ends the search with its own error; later
            // candidates are not tried.
            if (!forks.forks) return {std::nullopt, candidate.path + ": " + forks.error};
            if (!forks.forks->resource) {
                withoutFork += "; " + candidate.path + " holds no resource fork";
                continue;
            }
            // The input itself is the data fork here, so its samples need no shift and `dataAt` is
            // 0.
            return ReadWithResource(bytes, 0, SpanOf(*file, *forks.forks->resource),
                                    candidate.path + " (AppleDouble, beside the data fork)");
        }
        // A file of the right name but another format does not stop the search; it is noted for
        // the final message.
        if (candidate.appleDouble) {
            withoutFork += "; " + candidate.path + " is no AppleDouble file";
            continue;
        }
        // Only the .rsrc candidates come this far. Their bytes are taken as a bare resource fork
        // from the first one on, with no wrapper looked for.
        return ReadWithResource(bytes, 0, *file, candidate.path + " (a resource fork beside the data fork)");
    }
    return {std::nullopt,
            "the header of this movie is in a resource fork that was not copied: the file holds "
            "media data but no movie header ('moov'), and none of " +
                lookedFor + " is beside it" + withoutFork};
}

}  // namespace dovu::host
