// SPDX-License-Identifier: BSD-2-Clause
// The AVI writer's layouts, read back by our reader and by ffmpeg: a plain
// file, and the OpenDML layout with a RIFF limit small enough that a few
// dozen chunks need several RIFFs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "conformance/run_command.h"
#include "media/avi/avi_reader.h"
#include "output/avi_writer.h"
#include "support/temporary_folder.h"

namespace dovu::test {
namespace {

constexpr std::uint32_t kWidth = 5;  // rows of 15 bytes, padded to 16 in the file
constexpr std::uint32_t kHeight = 4;
constexpr int kFrames = 30;

// The picture has 60 bytes, its rows without padding and from the top down. Values wrap at 256,
// but the first byte is 7 times the frame number, at most 203, so two frames cannot be taken for
// each other.
std::vector<std::uint8_t> Picture(int frame) {
    std::vector<std::uint8_t> picture(kWidth * kHeight * 3);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(frame * 7 + i);
    return picture;
}

// Chunk n of 8-bit mono PCM: odd sizes, so pad bytes follow.
std::string Sound(int n) {
    // The sizes run from 101 to 159 bytes. The first byte is n, so a chunk that is lost or out of
    // order changes the joined sound.
    std::string sound(101 + 2 * n, '\0');
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<char>(n + 3 * i);
    return sound;
}

struct Written {
    std::string bytes;
    bool openDml;
    std::size_t riffs;
};

Written WriteClip(const std::string &path, std::uint64_t riffLimit) {
    host::AviLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.rate = 10;
    layout.scale = 1;
    host::AviAudioTrack track;
    track.scale = 1;
    track.rate = 8000;
    track.sampleSize = 1;
    // WAVEFORMATEX: PCM, 1 channel, 8000 Hz, 8000 bytes/s, block 1, 8 bits, no extra bytes.
    track.format = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 0, 0};
    layout.audio.push_back(track);
    // The layout lists the chunks ahead of the writing, in the order in which they are written
    // below: sound i, then frame i. In an item, stream 0 is the video and 1 the first audio track,
    // while WriteAudio counts the tracks from 0.
    for (int i = 0; i < kFrames; ++i) {
        layout.items.push_back({1, static_cast<std::uint32_t>(Sound(i).size())});
        layout.items.push_back({0, 0});
    }
    std::FILE *out = std::fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    host::AviWriter writer(out, layout, riffLimit);
    EXPECT_EQ(writer.Check(), "");
    EXPECT_TRUE(writer.Start());
    for (int i = 0; i < kFrames; ++i) {
        const std::string sound = Sound(i);
        EXPECT_TRUE(writer.WriteAudio(0, reinterpret_cast<const std::uint8_t *>(sound.data()),
                                      static_cast<std::uint32_t>(sound.size())));
        EXPECT_TRUE(writer.WriteFrame(Picture(i).data()));
    }
    // A chunk the layout does not list is refused.
    EXPECT_FALSE(writer.WriteFrame(Picture(0).data()));
    // Finish still succeeds after the refused frame, and the size check below shows that the
    // refusal did not upset the writer's count of bytes.
    EXPECT_TRUE(writer.Finish());
    // The file must be closed before it is read back, since bytes may still be in the stream's
    // buffer.
    std::fclose(out);
    std::ifstream in(path, std::ios::binary);
    Written written{{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
                    writer.openDml(),
                    writer.riffCount()};
    EXPECT_EQ(written.bytes.size(), writer.fileSize());
    return written;
}

std::string ExpectedVideo() {
    std::string all;
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<std::uint8_t> picture = Picture(i);
        all.append(picture.begin(), picture.end());
    }
    return all;
}

std::string ExpectedSound() {
    std::string all;
    for (int i = 0; i < kFrames; ++i) all += Sound(i);
    return all;
}

class AviWriterLayouts : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(AviWriterLayouts, ReadBackWhole) {
    const std::uint64_t limit = GetParam();
    const TemporaryFolder scratch("dovu-avi-writer");
    ASSERT_TRUE(scratch.ok());
    const std::string path = scratch.Path("clip.avi");
    const Written written = WriteClip(path, limit);
    // The chunks take about 6300 bytes with headers and padding, so a limit of 2500 forces several
    // RIFFs. The flag stands for the OpenDML layout from here on: each of its marks must be
    // present when it is set and absent when it is not.
    const bool small = limit < 100000;
    EXPECT_EQ(written.openDml, small);
    EXPECT_EQ(written.bytes.find("AVIX") != std::string::npos, small);
    for (const char *part : {"indx", "ix00", "ix01", "odml", "dmlh"}) {
        EXPECT_EQ(written.bytes.find(part) != std::string::npos, small) << part;
    }
    if (small) {
        // The chunks alone would fill three RIFFs of 2500 bytes; headers and indexes need room
        // too, which makes it at least four.
        EXPECT_GE(written.riffs, 4u);
        // Every RIFF stays near the limit: the next one starts within a chunk of it.
        for (std::size_t at = written.bytes.find("RIFF"); at != std::string::npos;
             at = written.bytes.find("RIFF", at + 8)) {
            // The top byte of the size is left out, as a RIFF under this limit needs only the
            // lower ones.
            const std::uint32_t size = static_cast<std::uint8_t>(written.bytes[at + 4]) |
                                       static_cast<std::uint8_t>(written.bytes[at + 5]) << 8 |
                                       static_cast<std::uint8_t>(written.bytes[at + 6]) << 16;
            // The size field does not count the 8 bytes of "RIFF" and the size itself, so they are
            // added before the comparison.
            EXPECT_LE(size + 8, limit);
            // Together with the 8 in the loop's step this jumps to the end of the RIFF, so the
            // search goes on at the next one and not inside the data.
            at += size;
        }
    }

    // Our reader: every frame (bottom-up rows, padded) and every sound chunk.
    const host::AviReadResult read =
        host::ReadAvi(host::ByteSpan(reinterpret_cast<const std::uint8_t *>(written.bytes.data()),
                                     written.bytes.size()));
    ASSERT_TRUE(read.file) << read.error;
    EXPECT_EQ(read.file->damage, "");
    EXPECT_EQ(read.file->frameCount, static_cast<std::uint32_t>(kFrames));
    EXPECT_EQ(read.file->video.bitCount, 24);
    EXPECT_EQ(read.file->video.height, static_cast<std::int32_t>(kHeight));
    std::string sound;
    for (const host::AviAudioChunk &chunk : read.file->audioChunks)
        sound += written.bytes.substr(chunk.offset, chunk.size);
    // The chunks are joined without their padding. A pad byte counted into an odd chunk would
    // shift all the sound after it.
    EXPECT_EQ(sound, ExpectedSound());
    // From the index (idx1, or OpenDML's), checked or trusted, as the walk reads it.
    for (host::AviChunkSearch search : {host::AviChunkSearch::IndexChecked, host::AviChunkSearch::IndexTrusted}) {
        const host::AviReadResult indexed =
            host::ReadAvi(host::ByteSpan(reinterpret_cast<const std::uint8_t *>(written.bytes.data()),
                                         written.bytes.size()),
                          search);
        ASSERT_TRUE(indexed.file);
        // Without this check a silent fall back to the walk would make the comparisons below pass
        // without the index having been used.
        EXPECT_TRUE(indexed.file->chunksFromIndex);
        EXPECT_EQ(indexed.file->chunks, read.file->chunks);
        EXPECT_EQ(indexed.file->audioChunks, read.file->audioChunks);
        EXPECT_EQ(indexed.file->passedOver, read.file->passedOver);
    }
    // Corrupted copies, the indexes among what is hit: every chunk found stays inside the file.
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        std::string bad = written.bytes;
        for (int flips = 1 + round % 3; flips > 0; --flips) bad[random() % bad.size()] = static_cast<char>(random());
        // The trusted search matters most here, because a corrupted index entry can point
        // anywhere, yet its chunks must obey the same bounds.
        for (host::AviChunkSearch search : {host::AviChunkSearch::IndexChecked, host::AviChunkSearch::IndexTrusted}) {
            const host::AviReadResult read =
                host::ReadAvi(host::ByteSpan(reinterpret_cast<const std::uint8_t *>(bad.data()), bad.size()), search);
            if (!read.file) continue;
            for (const host::AviChunk &chunk : read.file->chunks) ASSERT_LE(chunk.offset + chunk.size, bad.size());
            for (const host::AviAudioChunk &chunk : read.file->audioChunks) {
                ASSERT_LE(chunk.offset + chunk.size, bad.size());
            }
        }
    }
    const host::AviReadResult walked =
        host::ReadAvi(host::ByteSpan(reinterpret_cast<const std::uint8_t *>(written.bytes.data()),
                                     written.bytes.size()),
                      host::AviChunkSearch::WalkMovi);
    ASSERT_TRUE(walked.file);
    EXPECT_EQ(walked.file->chunks, read.file->chunks);
    EXPECT_EQ(walked.file->audioChunks, read.file->audioChunks);
    const host::AviChunk &last = read.file->chunks.back();
    const std::vector<std::uint8_t> lastPicture = Picture(kFrames - 1);
    // The rows take 16 bytes each, so the last of the 4 starts at 48. It is compared with the
    // first 15 bytes of the picture, and the pad byte is left out.
    EXPECT_EQ(written.bytes.substr(last.offset + 16 * (kHeight - 1), 15),
              std::string(lastPicture.begin(), lastPicture.begin() + 15))
        << "the top row comes last";

    // The skip ends the test, so ffmpeg comes last and the checks with our own reader run on
    // machines without it.
    if (!ProgramInPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // bgr24 output has no row padding and starts at the top, just as Picture does, so the bytes
    // can be compared directly.
    const CommandResult video =
        RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    EXPECT_EQ(video.exitStatus, 0) << video.err;
    EXPECT_EQ(video.out, ExpectedVideo());
    // Copying the stream into the data format gives the sound bytes as stored, with no decoding in
    // between.
    const CommandResult audio =
        RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "data", "-"});
    EXPECT_EQ(audio.exitStatus, 0) << audio.err;
    EXPECT_EQ(audio.out, ExpectedSound());
}

INSTANTIATE_TEST_SUITE_P(PlainAndOpenDml, AviWriterLayouts,
                         ::testing::Values(host::AviWriter::kRiffLimit, std::uint64_t{2500}));

}  // namespace
}  // namespace dovu::test
