// SPDX-License-Identifier: BSD-2-Clause
// A small driver for tests: one open instance of a loaded module and a
// destination picture that persists from frame to frame, as a caller keeps it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "support/loaded_module.h"

namespace dovu::test {

class CodecSession {
public:
    CodecSession(const LoadedModule &module, std::uint32_t width, std::uint32_t height, std::uint16_t bitCount,
                 const PaletteEntry *palette = nullptr, std::uint8_t fill = 0xCD,
                 std::uint32_t openFlags = CODEC_OPEN_DECOMPRESS)
        : module_(module), width_(width), height_(height), picture_(std::size_t{width} * height * 3, fill) {
        header_.width = width;
        header_.height = height;
        header_.bitCount = bitCount;
        header_.palette = const_cast<PaletteEntry *>(palette);
        CodecOpenRecord open{openFlags, 0, &header_, nullptr};
        openResult_ = module_(&handle_, CODEC_OPEN, &open);
    }
    // An instance opened for compression alone (source encoding 4,
    // destination encoding 8, equal sizes): it has no decompression set-up.
    struct CompressionOnly {};
    CodecSession(const LoadedModule &module, std::uint32_t width, std::uint32_t height, CompressionOnly,
                 std::uint8_t fill = 0xCD)
        : module_(module), width_(width), height_(height), picture_(std::size_t{width} * height * 3, fill) {
        header_.width = width;
        header_.height = height;
        header_.colorEncoding = 4;
        VideoFormatHeader destination = header_;
        destination.colorEncoding = 8;
        CodecOpenRecord open{CODEC_OPEN_COMPRESS, 0, &header_, &destination};
        openResult_ = module_(&handle_, CODEC_OPEN, &open);
    }
    ~CodecSession() {
        if (handle_ != 0) module_(&handle_, CODEC_CLOSE);
    }
    CodecSession(const CodecSession &) = delete;
    CodecSession &operator=(const CodecSession &) = delete;

    std::int32_t openResult() const { return openResult_; }

    // Closes the instance now (the destructor closes it otherwise).
    std::int32_t Close() { return module_(&handle_, CODEC_CLOSE); }
    std::uint32_t handle() const { return handle_; }

    // Decodes one frame into the kept picture; `sourceLength` defaults to the
    // frame's size.
    std::int32_t Decode(const std::vector<std::uint8_t> &frame, std::uint32_t flags = 0) {
        return Decode(frame, static_cast<std::uint32_t>(frame.size()), flags);
    }
    std::int32_t Decode(const std::vector<std::uint8_t> &frame, std::uint32_t sourceLength, std::uint32_t flags) {
        return DecodeRecord(frame, sourceLength, flags, picture_.empty() ? dummy_.data() : picture_.data(),
                            static_cast<std::uint32_t>(picture_.size()));
    }
    // Decodes one whole frame into the caller's `destination` of
    // `destinationLength` bytes instead of the kept picture.
    std::int32_t DecodeInto(const std::vector<std::uint8_t> &frame, std::uint8_t *destination,
                            std::uint32_t destinationLength) {
        return DecodeRecord(frame, static_cast<std::uint32_t>(frame.size()), 0, destination, destinationLength);
    }

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::vector<std::uint8_t> &picture() { return picture_; }
    // Blue, green, red of pixel (x, y), row 0 at the top.
    std::array<std::uint8_t, 3> Pixel(std::uint32_t x, std::uint32_t y) const {
        const std::size_t at = (std::size_t{y} * width_ + x) * 3;
        return {picture_[at], picture_[at + 1], picture_[at + 2]};
    }

private:
    std::int32_t DecodeRecord(const std::vector<std::uint8_t> &frame, std::uint32_t sourceLength, std::uint32_t flags,
                              std::uint8_t *destination, std::uint32_t destinationLength) {
        DecompressRecord record{};
        record.flags = flags;
        record.source = frame.empty() ? dummy_.data() : frame.data();
        record.sourceLength = sourceLength;
        record.destination = destination;
        record.destinationLength = destinationLength;
        record.auxInfo = &record;
        std::int32_t result = module_(&handle_, CODEC_DECOMPRESS, &record);
        EXPECT_EQ(record.source, nullptr);
        EXPECT_EQ(record.sourceLength, 0u);
        return result;
    }

    const LoadedModule &module_;
    std::uint32_t width_;
    std::uint32_t height_;
    VideoFormatHeader header_{};
    std::uint32_t handle_ = 0;
    std::int32_t openResult_ = -99;
    std::vector<std::uint8_t> picture_;
    std::array<std::uint8_t, 4> dummy_{};
};

inline std::array<std::uint8_t, 3> Bgr(const PaletteEntry &entry) { return {entry.blue, entry.green, entry.red}; }

}  // namespace dovu::test
