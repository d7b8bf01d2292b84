// DOVURLE: RLE8 frames.  The module compresses nothing; its answer to the
// compress message is the picture's size in pixels.
#include "frame/codec_frame.h"
#include "rle/rle8_decode.h"

namespace dovu {

struct RleTraits {
    using Instance = PalettedInstance;
    static constexpr char kName[] = "dovuCODEC/2 (rle)";
    static constexpr CompressionSetUp kCompressionSetUp = CompressionSetUp::Refused;
    static constexpr CompressAnswer kCompressAnswer = CompressAnswer::PictureSize;

    static bool AcceptsBitCount(std::uint32_t bitCount) { return bitCount == 8; }
    static bool TakesPalette(std::uint32_t) { return true; }
    static bool SetUp(Instance &, std::uint32_t) { return true; }
    static void Release(Instance &) {}
    // Width 0 would never end the fold at the right edge: such an instance
    // decodes nothing.
    static bool ReadyToDecode(const Instance &instance) {
        return instance.palette != nullptr && instance.width != 0;
    }
    static void Decode(Instance &instance, const DecompressRecord &record) { Rle8DecodeFrame(instance, record); }
};

}  // namespace dovu

DOVU_DEFINE_CODEC_MODULE(dovu::RleTraits, dovuRLEEntry)
