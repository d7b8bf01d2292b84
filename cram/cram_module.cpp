// DOVUCRAM: Microsoft Video 1 ('CRAM'), 16-bit colours or 8-bit palette
// indices, fixed per instance by the source bit count.
#include "cram/video1_decode.h"
#include "frame/codec_frame.h"

namespace dovu {

struct CramTraits {
    using Instance = PalettedInstance;
    static constexpr char kName[] = "dovuCODEC/2 (cram)";
    static constexpr CompressionSetUp kCompressionSetUp = CompressionSetUp::CommonTests;
    static constexpr CompressAnswer kCompressAnswer = CompressAnswer::NotOffered;

    static bool AcceptsBitCount(std::uint32_t bitCount) { return bitCount == 8 || bitCount == 16; }
    static bool TakesPalette(std::uint32_t bitCount) { return bitCount == 8; }
    static bool SetUp(Instance &, std::uint32_t) { return true; }
    static void Release(Instance &) {}
    // An instance opened for compression alone has bit count 0 and decodes
    // 16-bit frames at its headers' size; 8-bit frames need the palette.
    static bool ReadyToDecode(const Instance &instance) {
        return instance.bitCount != 8 || instance.palette != nullptr;
    }
    static void Decode(Instance &instance, const DecompressRecord &record) {
        if (instance.bitCount == 8) {
            Video1Decode8(instance, record);
        } else {
            Video1Decode16(instance, record);
        }
    }
};

}  // namespace dovu

DOVU_DEFINE_CODEC_MODULE(dovu::CramTraits, dovuCRAMEntry)
