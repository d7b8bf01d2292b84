// SPDX-License-Identifier: BSD-2-Clause
#include "playback/stream_decoder.h"

#include <algorithm>
#include <cstring>

namespace dovu::host {

// Decodes the frames of one stream into a single picture that is kept from frame to frame. Open
// starts a codec module through its procedure, while OpenUnpacked uses no module and sets up an
// unpacker; both check the size before the picture is allocated. DecodeFrame drops a sample that
// cannot hold a frame, leaving the picture as it was, and otherwise unpacks it or calls the
// module. ChangePalette edits in place the palette that the module's header points to.
std::string CheckPictureSize(const VideoStreamFormat &format) {
    const std::int64_t width = format.width;
    const std::int64_t height = format.height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) return "the picture size " + size + " is empty";
    // The sides are tested first, so the product is formed only for sides within kMaxPictureSide.
    if (width > kMaxPictureSide || height > kMaxPictureSide ||
        static_cast<std::uint64_t>(width * height * 3) > kMaxPictureBytes) {
        return "the picture size " + size + " is larger than dovuplay takes";
    }
    return "";
}

// Counts pixels in 64 bits, so two large 32-bit sides do not overflow; a picture of exactly
// maxPixels passes.
std::string CheckPixelCount(const VideoStreamFormat &format, std::uint64_t maxPixels) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(format.width) * static_cast<std::uint64_t>(format.height);
    if (pixels <= maxPixels) return "";
    return "the picture size " + std::to_string(format.width) + "x" + std::to_string(format.height) + " is " +
           std::to_string(pixels) + " pixels, more than the " + std::to_string(maxPixels) +
           " dovuplay takes unless told (--max-pixels N)";
}

// Expects a size that passed CheckPictureSize: a negative side would become a huge unsigned one
// here. The picture starts as zeros, which is what a dropped first frame shows.
StreamDecoder::StreamDecoder(CodecProcedure procedure, const VideoStreamFormat &format)
    : procedure_(procedure),
      format_(format),
      width_(static_cast<std::uint32_t>(format.width)),
      height_(static_cast<std::uint32_t>(format.height)),
      uncompressed_(format.uncompressed),
      rowLayout_(format.rows),
      palette_(format.palette),
      picture_(std::size_t{width_} * height_ * 3, 0) {}

std::unique_ptr<StreamDecoder> StreamDecoder::Open(CodecProcedure procedure, const std::string &moduleName,
                                                   const VideoStreamFormat &format, std::string &error,
                                                   std::uint32_t extraOpenFlags) {
    if (std::string size = CheckPictureSize(format); !size.empty()) {
        error = size;
        return nullptr;
    }
    if (format.topDownCompressed) {
        error = "a top-down picture (negative height) is allowed only for uncompressed frames, and this stream is " +
                format.codingText;
        return nullptr;
    }
    std::unique_ptr<StreamDecoder> decoder(new StreamDecoder(procedure, format));
    decoder->header_.width = decoder->width_;
    decoder->header_.height = decoder->height_;
    decoder->header_.bitCount = format.bitCount;
    // The header holds a pointer to the decoder's own palette, not a copy, so the palette has to
    // stay in place while the module is open.
    decoder->header_.palette = decoder->palette_.data();
    CodecOpenRecord open{CODEC_OPEN_DECOMPRESS | extraOpenFlags, 0, &decoder->header_, nullptr};
    const std::int32_t result = procedure(&decoder->handle_, CODEC_OPEN, reinterpret_cast<std::uintptr_t>(&open), 0);
    if (result != CODEC_DONE) {
        // The destructor closes any nonzero handle, so whatever a refusing module left here is
        // cleared and no CODEC_CLOSE follows a failed open.
        decoder->handle_ = 0;
        error = "the module " + moduleName + " refused to open the stream (" + std::to_string(format.bitCount) +
                "-bit " + format.codingText + ", " + std::to_string(decoder->width_) + "x" +
                std::to_string(decoder->height_) + "): result " + std::to_string(result);
        return nullptr;
    }
    // One byte a pixel, used by ArrangeUncompressed when rows must be moved.
    if (decoder->uncompressed_) decoder->rows_.assign(std::size_t{decoder->width_} * decoder->height_, 0);
    return decoder;
}

std::unique_ptr<StreamDecoder> StreamDecoder::OpenUnpacked(const VideoStreamFormat &format, std::string &error) {
    if (std::string size = CheckPictureSize(format); !size.empty()) {
        error = size;
        return nullptr;
    }
    // The null procedure is not reached when decoding, since DecodeFrame returns through the
    // unpacker first.
    std::unique_ptr<StreamDecoder> decoder(new StreamDecoder(nullptr, format));
    decoder->unpacker_.emplace(format);
    return decoder;
}

StreamDecoder::~StreamDecoder() {
    if (handle_ != 0) procedure_(&handle_, CODEC_CLOSE, 0, 0);
}

// The frame holds every row (HoldsFrame).
const std::uint8_t *StreamDecoder::ArrangeUncompressed(const std::uint8_t *data, std::uint32_t size) {
    const std::size_t width = width_;
    const std::size_t height = height_;
    std::size_t stride = std::max<std::size_t>(rowLayout_.stride, width);
    // With width 5, height 2 and stride 8, a 10-byte frame is read with stride 5 and a 16-byte one
    // with stride 8.
    if (rowLayout_.unpaddedWhenExact && size == width * height) stride = width;
    const bool topDown = rowLayout_.topDown;
    // Bottom-up rows without padding are already what the expander reads.
    if (!topDown && stride == width) return data;
    for (std::size_t k = 0; k < height; ++k) {
        // The expander reads its first row as the bottom one.
        const std::size_t target = topDown ? height - 1 - k : k;
        // Copies the width alone, which leaves the padding out. Of three top-down rows, row 0
        // lands in place 2 and row 2 in place 0.
        std::memcpy(rows_.data() + target * width, data + k * stride, width);
    }
    return rows_.data();
}

FrameOutcome StreamDecoder::DecodeFrame(const std::uint8_t *data, std::uint32_t size) {
    FrameOutcome outcome;
    if (!HoldsFrame(format_, size)) {
        outcome.dropped = true;
        // An empty sample is a plain repeat of the picture before; one with some bytes, but too
        // few, also counts as incomplete.
        outcome.incomplete = size != 0;
        return outcome;
    }
    if (unpacker_) {
        unpacker_->Unpack(data, size, picture_.data());
        return outcome;
    }
    DecompressRecord record{};
    record.destination = picture_.data();
    record.destinationLength = static_cast<std::uint32_t>(picture_.size());
    record.auxInfo = &auxInfo_;
    if (uncompressed_) {
        record.source = ArrangeUncompressed(data, size);
        // The packed size, not the sample's: padding is gone by now, and surplus bytes after the
        // last row are not passed on.
        record.sourceLength = width_ * height_;
    } else {
        record.source = data;
        record.sourceLength = size;
    }
    outcome.result = procedure_(&handle_, CODEC_DECOMPRESS, reinterpret_cast<std::uintptr_t>(&record), 0);
    return outcome;
}

// Byte 0 is the first index to change and byte 1 the number of entries, 0 meaning 256; four bytes
// an entry follow from byte 4. Entries that are present are applied even when the sample is cut
// short and the answer is false.
bool StreamDecoder::ChangePalette(const std::uint8_t *data, std::uint32_t size) {
    if (size < 4) return false;
    const std::uint32_t first = data[0];
    const std::uint32_t named = data[1] == 0 ? 256 : data[1];
    const std::uint32_t room = 256 - first;
    const std::uint32_t present = (size - 4) / 4;
    // From index 250 with 10 named, there is room for 6: a 44-byte sample holds 10 and sets 6,
    // while a 20-byte one holds and sets 4.
    const std::uint32_t count = std::min({named, room, present});
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t *entry = data + 4 + 4 * i;
        palette_[first + i] = PaletteEntry{entry[2], entry[1], entry[0], 0};
    }
    // Entries named beyond index 255 are not counted as missing.
    return present >= std::min(named, room);
}

}  // namespace dovu::host
