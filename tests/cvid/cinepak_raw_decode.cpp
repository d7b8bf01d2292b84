// SPDX-License-Identifier: BSD-2-Clause
// Decodes a stream of Cinepak frames through DOVUCVID.so and writes one
// BGR24 picture per frame to stdout, keeping the picture from frame to frame
// as a player does.  Input on stdin: for each frame a 32-bit little-endian
// byte count, then the frame (a count of 0 is a dropped frame).  Used by
// tools/cvid-check to compare the samples with ffmpeg and with their source.
//
//   cvid_raw_decode WIDTH HEIGHT < frames > pictures.bgr
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/loaded_module.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cvid_raw_decode WIDTH HEIGHT < frames > pictures.bgr\n");
        return 2;
    }
    const std::uint32_t width = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const std::uint32_t height = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    dovu::test::LoadedModule module("DOVUCVID", "dovuCVIDEntry");
    if (!module.ok()) {
        std::fprintf(stderr, "cvid_raw_decode: %s\n", module.error().c_str());
        return 1;
    }
    VideoFormatHeader source{};
    source.width = width;
    source.height = height;
    source.bitCount = 24;
    CodecOpenRecord open{CODEC_OPEN_DECOMPRESS, 0, &source, nullptr};
    std::uint32_t handle = 0;
    if (module(&handle, CODEC_OPEN, &open) != 0) {
        std::fprintf(stderr, "cvid_raw_decode: the module refused the open\n");
        return 1;
    }
    std::vector<std::uint8_t> picture(std::size_t{width} * height * 3, 0);
    std::vector<std::uint8_t> frame;
    for (;;) {
        std::uint8_t count[4];
        if (std::fread(count, 1, 4, stdin) != 4) break;
        frame.resize(count[0] | (count[1] << 8) | (count[2] << 16) | (std::uint32_t{count[3]} << 24));
        if (!frame.empty() && std::fread(frame.data(), 1, frame.size(), stdin) != frame.size()) {
            std::fprintf(stderr, "cvid_raw_decode: input ends inside a frame\n");
            return 1;
        }
        if (!frame.empty()) {
            DecompressRecord record{0,
                                    0,
                                    static_cast<std::uint32_t>(frame.size()),
                                    frame.data(),
                                    static_cast<std::uint32_t>(picture.size()),
                                    picture.data(),
                                    &record};
            module(&handle, CODEC_DECOMPRESS, &record);
        }
        std::fwrite(picture.data(), 1, picture.size(), stdout);
    }
    module(&handle, CODEC_CLOSE);
    return 0;
}
