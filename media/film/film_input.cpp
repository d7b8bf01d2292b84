// SPDX-License-Identifier: BSD-2-Clause
#include "media/film/film_input.h"

#include <map>

#include "media/audio_format.h"
#include "media/film/film_adx.h"
#include "media/film/film_cinepak.h"
#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

// Turns what the FILM reader found into the media model and offers it as an entry of the inputs
// table. ReadFilmMovie runs the reader and hands its file to MovieFromFilm, which describes the
// streams and then walks the sample table once, sending sound entries to the audio track's packets
// and the others to the video track's samples. Durations are gathered on that walk, and FillTiming
// works on them afterwards because an average rate needs the final frame count. The stream entries
// and notes come last, from the totals of the walk.
constexpr std::uint32_t kCinepak = FourCharacterCode("cvid").littleEndian();
constexpr std::uint16_t kPcmTag = 1;

bool ProbeFilm(ByteSpan bytes) { return IsFilm(bytes); }

// Neither the companion files nor the use changes anything here: the reader works from the file's
// own bytes and reads the table the same way for playing and for describing.
MovieReadResult ReadFilmMovie(ByteSpan bytes, CompanionFiles *, MovieUse) {
    FilmReadResult read = ReadFilm(bytes);
    if (!read.file) return {std::nullopt, read.error};
    return {MovieFromFilm(*read.file, bytes), ""};
}

std::string Plural(std::uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The frames' durations as runs, and the key frames.
void FillTiming(const FilmFile &file, VideoTrack &track, const std::vector<std::uint32_t> &durations) {
    track.timeScale = file.timeBase;
    std::uint64_t units = 0;
    for (std::uint32_t duration : durations) {
        // Equal neighbours share a run, so durations 20, 20, 30 become two frames of 20 and one of
        // 30.
        if (!track.durations.empty() && track.durations.back().duration == duration) {
            ++track.durations.back().frames;
        } else {
            track.durations.push_back({1, duration});
        }
        units += duration;
    }
    // With no time base or no duration at all there is nothing to divide by, so the seconds and
    // rates stay as they were.
    if (file.timeBase == 0 || units == 0) return;
    track.durationSeconds = static_cast<double>(units) / file.timeBase;
    // A single run gives an exact rate: time base 600 and duration 40 make 15/1. Mixed durations
    // give the average: frames of 20, 20 and 30 units make 3 * 600 / 70, reduced to 180/7.
    const bool constant = track.durations.size() == 1 && track.durations.front().duration != 0;
    track.frameRate = constant ? ReducedRate(file.timeBase, track.durations.front().duration)
                               : ReducedRate(std::uint64_t{track.frameCount} * file.timeBase, units);
    track.framesPerSecond = track.frameRate.value();
}

// The sound as a decoder takes it.  PCM is signed, 16-bit samples
// big-endian, and a stereo chunk holds all its left samples and then all its
// right ones; ADX chunks are ADX's own frames, the first beginning with
// ADX's header, which the caller hands the decoder as its extra bytes
// (film_adx.h).
AudioTrack SoundTrackOf(const FilmDescription &description) {
    AudioTrack track;
    track.number = 1;
    track.hasFormat = true;
    track.channels = description.channels;
    track.sampleRate = description.rate;
    if (description.compression == kFilmSoundPcm) {
        track.formatTag = kPcmTag;
        track.code = kPcmTag;
        track.formatName = AudioFormatName(kPcmTag);
        track.codeText = AudioFormatText(kPcmTag);
        track.bitsPerSample = description.bits;
        // Bits are rounded up to whole bytes, so 16-bit stereo takes 2 * 2 = 4 bytes a sample
        // frame.
        track.blockAlign = static_cast<std::uint16_t>(description.channels * ((description.bits + 7) / 8));
        track.bytesPerSecond = std::uint32_t{description.rate} * track.blockAlign;
        // The layout states the width a sample is stored in, so 12 bits would count as 16. Byte
        // order matters only above 8 bits, and planar only with more than one channel.
        track.pcm = PcmLayout{.bits = static_cast<std::uint16_t>((description.bits + 7) / 8 * 8),
                              .isSigned = true,
                              .bigEndian = description.bits > 8,
                              .planar = description.channels > 1};
        track.notCopied = "FILM's PCM is " + std::string(description.bits == 8 ? "signed" : "big-endian") +
                          (track.pcm->planar ? ", each chunk one channel after the other," : "") +
                          " and must be rearranged";
    } else if (description.compression == kFilmSoundAdx) {
        track.codeFamily = AudioCodeFamily::FilmCompression;
        track.code = kFilmSoundAdx;
        track.formatName = "ADX";
        track.bitsPerSample = description.bits;
        track.blockAlign = static_cast<std::uint16_t>(description.channels * kAdxFrameBytes);
        // A block is one ADX frame of every channel and lasts 32 samples: stereo at 22050 gives
        // 22050 * 36 / 32 = 24806 bytes a second, rounded down. The product is formed in 64 bits
        // so that it cannot overflow.
        track.bytesPerSecond =
            static_cast<std::uint32_t>(std::uint64_t{description.rate} * track.blockAlign / kAdxFrameSamples);
        track.notCopied = "ADX must be decoded";
    } else {
        // This branch sets no block size; MovieFromFilm checks for a zero one before it divides.
        track.formatName = "FILM compression " + std::to_string(description.compression);
        track.notCopied = "a compression that dovuplay does not know";
    }
    if (track.codeText.empty()) track.codeText = track.formatName;
    // Units of one sample frame a second, as an AVI copy would time it.
    track.header.scale = 1;
    track.header.rate = description.rate;
    track.timeUnits = ReducedRate(description.rate, 1);
    return track;
}

// Makes one note for the whole file. The map goes from a number of removed bytes to the frames
// that had it, so 2 -> 100 reads "100 frames with 2 bytes after the frame header"; being ordered,
// it lists the smaller numbers first.
std::string FixNote(const std::map<std::uint32_t, std::uint32_t> &extras, std::uint32_t lengthsSet) {
    std::string text = "the Cinepak frames are FILM's: ";
    bool first = true;
    for (const auto &[extra, frames] : extras) {
        text += (first ? "" : ", ") + Plural(frames, "frame", "frames") + " with " + Plural(extra, "byte", "bytes") +
                " after the frame header";
        first = false;
    }
    if (extras.empty()) text += "no frame with bytes after its header";
    return text + ", " + Plural(lengthsSet, "length field", "length fields") +
           " not the frame's own; handed to the module as plain frames, those bytes removed and each length "
           "field the frame's own length";
}

}  // namespace

// A const object is local to its file by default; the extern declaration in film_input.h is what
// lets the inputs table take its address.
const InputFormat kFilmInput = {"Sega FILM", "a Sega FILM file", ProbeFilm, ReadFilmMovie};

// The entries' offsets are used without another bounds check, so `bytes` must be the span ReadFilm
// was given: it kept only entries that lie whole inside it.
Movie MovieFromFilm(const FilmFile &file, ByteSpan bytes) {
    const FilmDescription &description = file.description;
    Movie movie;
    movie.container = "Sega FILM";
    movie.containerKey = "film";
    movie.layout.version = file.version;
    VideoTrack &track = movie.video;
    track.code = description.videoCode;
    track.declaredBy = "the sample table";
    track.depthText = std::to_string(description.depth);
    track.topDown = true;
    // The loop below appends through this, so a list must be there first; it stays empty when no
    // frame is a key frame.
    track.keyFrames = std::vector<std::uint32_t>{};

    VideoStreamFormat &format = track.format;
    format.codingText = FourCharacterCode::FromLittleEndian(description.videoCode).Quoted();
    format.width = description.width;
    format.height = description.height;
    const bool cinepak = description.videoCode == kCinepak;
    if (cinepak) {
        // Cinepak frames are 24-bit pictures whatever the depth says.
        format.compression = kCinepak;
        format.bitCount = 24;
    } else {
        // A video of another code still gets its samples, timing and stream entry; the refusal
        // carries the reason it is not played.
        format.bitCount = description.depth;
        track.refusal = "the video is " + format.codingText +
                        ", which dovuplay does not play in a Sega FILM file "
                        "(it plays 'cvid')";
    }

    const bool sound = description.hasSound;
    const bool adx = sound && description.compression == kFilmSoundAdx;
    if (sound) movie.audio.push_back(SoundTrackOf(description));
    std::vector<std::uint32_t> durations;
    std::map<std::uint32_t, std::uint32_t> extras;
    std::uint32_t lengthsSet = 0;
    std::uint64_t soundChunkBytes = 0;  // ADX's header too, which the packets leave to the decoder
    std::uint64_t soundFrames = 0;
    for (const FilmEntry &entry : file.entries) {
        if (entry.sound()) {
            // Without a described sound there is no audio track to take the packet, and front()
            // below would have nothing to return.
            if (!sound) continue;
            AudioTrack &audio = movie.audio.front();
            // The third value is the number of video samples stored so far: a sound chunk that
            // follows three frames gets 3.
            AudioPacket packet{entry.offset, entry.size, track.samples.size()};
            // Must come before the division below, so that the header's bytes are not counted as
            // sound. Only the first packet is tried, as the header begins the stream.
            if (adx && audio.packets.empty()) TakeAdxHeader(bytes, packet, audio.extradata);
            // PCM's chunks hold whole sample frames; ADX's, whole frames
            // of 32 samples a channel.
            const std::uint64_t blocks = audio.blockAlign != 0 ? packet.size / audio.blockAlign : 0;
            // A stereo ADX packet of 360 bytes holds 360 / 36 = 10 blocks, which is 320 samples a
            // channel.
            const std::uint64_t frames = adx ? blocks * kAdxFrameSamples : blocks;
            packet.duration = frames;
            audio.packets.push_back(packet);
            audio.bytes += packet.size;
            soundChunkBytes += entry.size;
            soundFrames += frames;
            continue;
        }
        TrackSample sample{TrackSampleKind::Frame, entry.offset, entry.size};
        if (cinepak) {
            // Changes the sample's head, not its offset or size, and so must run before the sample
            // is copied into the track.
            const FilmCinepakFix fix = MakePlainCinepakFrame(bytes, sample);
            // A frame with only its length rewritten has no extra bytes and is counted in
            // lengthsSet alone.
            if (fix.extraBytes != 0) ++extras[fix.extraBytes];
            if (fix.lengthSet) ++lengthsSet;
        }
        track.samples.push_back(sample);
        ++track.frameCount;
        // Key frames are numbered from 1, as the count has already been raised for this frame.
        if ((entry.info1 & kFilmNotKeyFrame) == 0) track.keyFrames->push_back(track.frameCount);
        durations.push_back(entry.info2);
    }
    // Can be more than frameCount: the reader also counts frames listed after the point where the
    // file breaks off.
    track.declaredFrames = file.declaredFrames;
    FillTiming(file, track, durations);

    StreamEntry video;
    video.number = 0;
    video.kind = "video";
    video.compression = description.videoCode;
    video.width = description.width;
    video.height = description.height;
    video.topDown = true;
    video.depth = description.depth;
    // Valid only because FillTiming has already run.
    video.frameRate = track.frameRate;
    video.played = true;
    std::uint64_t videoBytes = 0;
    // These are the table's sizes, so bytes removed from Cinepak frames still count.
    for (const TrackSample &sample : track.samples) videoBytes += sample.size;
    video.chunks = track.frameCount;
    video.bytes = videoBytes;
    movie.streams.push_back(video);
    if (sound) {
        AudioTrack &soundTrack = movie.audio.front();
        // A description can name channels and yet a rate of 0.
        if (soundTrack.sampleRate != 0)
            soundTrack.durationSeconds = static_cast<double>(soundFrames) / soundTrack.sampleRate;
        StreamEntry audio;
        audio.number = 1;
        audio.kind = "audio";
        // An index into movie.audio, unlike the number above, which is the stream's.
        audio.audioTrack = 0;
        audio.chunks = static_cast<std::uint32_t>(soundTrack.packets.size());
        audio.bytes = soundChunkBytes;
        movie.streams.push_back(audio);
    }
    if (!extras.empty() || lengthsSet > 0) movie.notes.push_back(FixNote(extras, lengthsSet));
    movie.notes.insert(movie.notes.end(), file.passedOver.begin(), file.passedOver.end());
    movie.damage = file.damage;
    return movie;
}

}  // namespace dovu::host
