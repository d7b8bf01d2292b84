// What a codec module puts into the shared frame.  A module's traits type
// holds its column of the table of differences between the modules:
//
//   using Instance                         slot type (CodecInstanceFields first)
//   static constexpr char kName[]          codec name for the name queries
//   static bool AcceptsBitCount(uint32_t)  decompression set-up's bit-count test
//   static bool TakesPalette(uint32_t)     whether the source palette is kept
//   static constexpr CompressionSetUp kCompressionSetUp
//   static constexpr CompressAnswer kCompressAnswer
//   static bool SetUp(Instance &, uint32_t openFlags)  further decompression set-up
//   static void Release(Instance &)        gives back what SetUp obtained
//   static bool ReadyToDecode(const Instance &)
//   static void Decode(Instance &, const DecompressRecord &)
#pragma once

namespace dovu {

enum class CompressionSetUp {
    CommonTests,  // equal sizes, source encoding 1 or 4, destination encoding 8
    Refused,      // the compression flag fails the open
};

enum class CompressAnswer {
    NotOffered,   // CODEC_COMPRESS gives -1 and reads nothing
    PictureSize,  // CODEC_COMPRESS writes width * height into the record
};

}  // namespace dovu
