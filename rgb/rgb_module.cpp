// DOVURGB: uncompressed 8-bit palettised frames.
#include "frame/codec_frame.h"
#include "rgb/rgb_expand.h"

namespace dovu {

struct RgbTraits {
    using Instance = PalettedInstance;
    static constexpr char kName[] = "dovuCODEC/2 (rgb)";
    static constexpr CompressionSetUp kCompressionSetUp = CompressionSetUp::CommonTests;
    static constexpr CompressAnswer kCompressAnswer = CompressAnswer::NotOffered;

    static bool AcceptsBitCount(std::uint32_t bitCount) { return bitCount == 8; }
    static bool TakesPalette(std::uint32_t) { return true; }
    static bool SetUp(Instance &, std::uint32_t) { return true; }
    static void Release(Instance &) {}
    static bool ReadyToDecode(const Instance &instance) { return instance.palette != nullptr; }
    static void Decode(Instance &instance, const DecompressRecord &record) { RgbExpandFrame(instance, record); }
};

}  // namespace dovu

DOVU_DEFINE_CODEC_MODULE(dovu::RgbTraits, dovuRGBEntry)
