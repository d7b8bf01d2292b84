// SPDX-License-Identifier: BSD-2-Clause
// The audio decoder on tracks made by hand: formats no encoder here writes
// (MACE), packets the decoder refuses or that hold part of a block, the
// encoder's priming, and starting again at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/sound/audio_decoder.h"
#include "media/sound/sound_codec.h"
#include "platform/four_character_code.h"

namespace dovu::test {
namespace {

using host::AudioDecoder;
using host::AudioTrack;

host::ByteSpan Span(const std::string &bytes) {
    return host::ByteSpan(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

// A track of packets of these sizes, one after another from byte 0, each
// lasting `frames` of the track's rate.
AudioTrack Track(host::AudioCodeFamily family, std::uint32_t code, std::uint16_t channels, std::uint32_t rate,
                 const std::vector<std::uint32_t> &sizes, std::uint64_t frames) {
    AudioTrack track;
    track.number = 1;
    track.hasFormat = true;
    track.codeFamily = family;
    track.code = code;
    track.codeText = "the test's coding";
    track.channels = channels;
    track.sampleRate = rate;
    track.timeUnits = host::ReducedRate(rate, 1);
    std::uint64_t at = 0;
    for (std::uint32_t size : sizes) {
        track.packets.push_back({at, size, 0, frames});
        at += size;
        track.bytes += size;
    }
    return track;
}

// Every block from the start (or from a restart): their PCM and the time of the first.
struct Decoded {
    std::string pcm;
    std::uint64_t firstFrame = 0;
    std::size_t blocks = 0;
};
Decoded DecodeAll(AudioDecoder &decoder) {
    Decoded decoded;
    AudioDecoder::Block block;
    while (decoder.Next(block)) {
        if (decoded.blocks++ == 0) decoded.firstFrame = block.firstFrame;
        EXPECT_EQ(block.size, block.frames * decoder.format().frameBytes());
        decoded.pcm.append(reinterpret_cast<const char *>(block.bytes), block.size);
    }
    return decoded;
}

// MACE has no encoder here: hand-made packets of any bytes decode, 6
// frames a channel from every 2 bytes (3:1) or every byte (6:1).
TEST(AudioDecoder, MaceFromHandMadePackets) {
    struct Case {
        const char *code;
        const char *decoder;
        std::uint16_t channels;
        std::uint32_t bytes;
        std::uint64_t frames;
    };
    const Case cases[] = {{"MAC3", "mace3", 1, 20, 60}, {"MAC3", "mace3", 2, 40, 60}, {"MAC6", "mace6", 1, 10, 60}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.channels));
        std::string bytes;
        for (std::uint32_t i = 0; i < c.bytes; ++i) bytes += char(i * 37 + 11);
        const AudioTrack track =
            Track(host::AudioCodeFamily::FourCharacterCode, FourCharacterCode(c.code).littleEndian(), c.channels, 22050,
                  {c.bytes}, c.frames);
        std::string error;
        const auto decoder = AudioDecoder::Open(Span(bytes), track, {}, error);
        ASSERT_TRUE(decoder) << error;
        EXPECT_EQ(decoder->decoderName(), c.decoder);
        EXPECT_EQ(decoder->format().name(), "pcm_s16le");
        EXPECT_EQ(decoder->format().channels, c.channels);
        const Decoded decoded = DecodeAll(*decoder);
        EXPECT_EQ(decoded.pcm.size(), c.frames * c.channels * 2);
        EXPECT_NE(decoded.pcm, std::string(decoded.pcm.size(), '\0'));
        EXPECT_EQ(decoder->DamageText(), "");
        EXPECT_EQ(host::DescribeAudioDecoding(track).decoder, c.decoder);
    }
}

// 16-bit little-endian PCM, frame i holding the value i.
std::string Ramp(std::uint32_t frames) {
    std::string bytes;
    for (std::uint32_t i = 0; i < frames; ++i) bytes += {char(i & 0xFF), char(i >> 8)};
    return bytes;
}

AudioTrack RampTrack(std::uint32_t packets, std::uint32_t framesEach) {
    AudioTrack track = Track(host::AudioCodeFamily::FourCharacterCode, FourCharacterCode("sowt").littleEndian(), 1,
                             8000, std::vector<std::uint32_t>(packets, framesEach * 2), framesEach);
    track.pcm = host::PcmLayout{16, false, true, false};
    track.blockAlign = 2;
    return track;
}

TEST(AudioDecoder, StartsAgainAtATimeAndSkipsThePriming) {
    const std::string file = Ramp(8000);
    AudioTrack track = RampTrack(10, 800);
    std::string error;
    auto decoder = AudioDecoder::Open(Span(file), track, {}, error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(DecodeAll(*decoder).pcm, file);
    struct Case {
        double seconds;
        std::uint64_t firstFrame;
    };
    for (const Case &c : {Case{0.5, 4000}, Case{0.3337, 2669}, Case{0, 0}, Case{2, 16000}}) {
        SCOPED_TRACE(c.seconds);
        decoder->Restart(c.seconds);
        const Decoded decoded = DecodeAll(*decoder);
        EXPECT_EQ(decoded.firstFrame, c.firstFrame);
        EXPECT_EQ(decoded.pcm, file.substr(std::min<std::size_t>(c.firstFrame * 2, file.size())));
    }
    // 300 frames of priming: not given, and time 0 is the frame after them.
    track.primingFrames = 300;
    decoder = AudioDecoder::Open(Span(file), track, {}, error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(DecodeAll(*decoder).pcm, file.substr(600));
    decoder->Restart(0.5);
    EXPECT_EQ(DecodeAll(*decoder).pcm, file.substr(2 * 4300));
}

// MS ADPCM blocks of 64 bytes (116 frames): a block header whose
// predictor is past the 7 the format has is refused; a block cut short is
// decoded as far as it goes.  Either way the block keeps its length, in
// silence, and the damage is counted; a cut last block is the track's end.
TEST(AudioDecoder, RefusedAndCutPacketsBecomeSilenceOfTheirLength) {
    auto block = [](std::uint8_t predictor, std::size_t size) {
        std::string bytes = {char(predictor), 0x10, 0x00, 0x20, 0x00, 0x10, 0x00};
        for (std::size_t i = bytes.size(); i < size; ++i) bytes += char(0x17 + i);
        return bytes;
    };
    constexpr std::uint64_t kBlockFrames = 116;
    struct Case {
        const char *what;
        std::vector<std::string> blocks;
        std::uint64_t frames;    // of the whole track
        std::uint64_t silence;   // frames
        std::uint64_t silentAt;  // the first silent frame
        std::uint32_t refused, cut;
        const char *damage;
    };
    const Case cases[] = {
        {"whole", {block(0, 64), block(1, 64), block(2, 64)}, 3 * kBlockFrames, 0, 0, 0, 0, ""},
        {"a refused block",
         {block(0, 64), block(0xFF, 64), block(2, 64)},
         3 * kBlockFrames,
         kBlockFrames,
         kBlockFrames,
         1,
         0,
         "the decoder refused 1 of stream 1's 3 packets, 0.0145 s of silence in their place"},
        {"a block cut short",
         {block(0, 64), block(1, 32), block(2, 64)},
         3 * kBlockFrames,
         kBlockFrames - 52,
         kBlockFrames + 52,
         0,
         1,
         "stream 1: 1 packet holds part of a block, 0.008 s of silence"},
        {"the last block cut short", {block(0, 64), block(1, 64), block(2, 32)}, 2 * kBlockFrames + 52, 0, 0, 0, 0, ""},
        {"an empty packet between two blocks", {block(0, 64), "", block(2, 64)}, 2 * kBlockFrames, 0, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file;
        std::vector<std::uint32_t> sizes;
        for (const std::string &bytes : c.blocks) {
            file += bytes;
            sizes.push_back(static_cast<std::uint32_t>(bytes.size()));
        }
        AudioTrack track = Track(host::AudioCodeFamily::WaveFormatTag, 2, 1, 8000, sizes, 0);
        track.blockAlign = 64;
        track.bitsPerSample = 4;
        std::string error;
        const auto decoder = AudioDecoder::Open(Span(file), track, {}, error);
        ASSERT_TRUE(decoder) << error;
        const Decoded decoded = DecodeAll(*decoder);
        ASSERT_EQ(decoded.pcm.size(), c.frames * 2);
        EXPECT_EQ(decoder->damage().refused, c.refused);
        EXPECT_EQ(decoder->damage().cut, c.cut);
        EXPECT_EQ(decoder->damage().silentFrames, c.silence);
        EXPECT_EQ(decoded.pcm.substr(c.silentAt * 2, c.silence * 2), std::string(c.silence * 2, '\0'));
        EXPECT_NE(decoded.pcm.substr(0, 2 * kBlockFrames), std::string(2 * kBlockFrames, '\0'));
        if (*c.damage == '\0') {
            EXPECT_EQ(decoder->DamageText(), "");
        } else {
            EXPECT_EQ(decoder->DamageText().rfind(c.damage, 0), 0u) << decoder->DamageText();
        }
    }
}

TEST(AudioDecoder, TracksNoDecoderTakes) {
    const std::string file(64, '\x55');
    struct Case {
        const char *what;
        AudioTrack track;
        const char *error;
    };
    AudioTrack unknown =
        Track(host::AudioCodeFamily::FourCharacterCode, FourCharacterCode("zzzz").littleEndian(), 1, 8000, {64}, 0);
    AudioTrack noFormat = unknown;
    noFormat.hasFormat = false;
    AudioTrack oddPcm = unknown;
    oddPcm.pcm = host::PcmLayout{12, false, true, false};
    const Case cases[] = {
        {"a code no table names", unknown, "stream 1: no decoder is known for the test's coding"},
        {"no whole format", noFormat, "stream 1 has no whole audio format"},
        {"PCM of 12 bits", oddPcm, "stream 1: no decoder is known for"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(AudioDecoder::Open(Span(file), c.track, {}, error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_FALSE(host::DescribeAudioDecoding(c.track).refusal.empty());
    }
}

}  // namespace
}  // namespace dovu::test
