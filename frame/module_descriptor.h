// SPDX-License-Identifier: BSD-2-Clause
// What tells the codec modules apart, one record per module.  The frame
// (codec_frame.h) reads a module's record through its traits, the module's
// fuzz target reads the same record to predict every answer, and a test holds
// each record against a table of its own, so one wrong entry fails a test.
// A further codec module is a folder with its decoder, its record
// (xxx_descriptor.h), its traits and procedure (xxx_module.cpp, with
// DOVU_DEFINE_CODEC_MODULE) and a CMakeLists.txt that calls
// dovu_add_codec_module, and one row in platform/module_list.h, from which
// the build, the procedure's declaration and the default registrations take
// it.  The tests hold it to tables of their own: a row in
// tests/frame/module_rows.cpp and its record in module_descriptor_test.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "dovu/codec.h"

namespace dovu {

enum class CompressionSetUp {
    CommonTests,  // equal sizes, source encoding 1 or 4, destination encoding 8
    Refused,      // the compression flag fails the open
};

enum class CompressAnswer {
    NotOffered,   // CODEC_COMPRESS gives -1 and reads nothing
    PictureSize,  // CODEC_COMPRESS writes width * height into the record
};

// The source bit counts that the decompression set-up takes: at most two.
struct AcceptedBitCounts {
    std::uint16_t first;
    std::uint16_t second;  // the same as first when only one is taken

    constexpr bool Contains(std::uint32_t bitCount) const { return bitCount == first || bitCount == second; }
};

// The values a caller outside the module can see.
struct ModuleDescription {
    const char *code;  // the format's code: DOVU + code is the module, dovu + code + Entry its procedure
    const char *name;  // the answer to the name queries
    AcceptedBitCounts bitCounts;
    std::uint16_t paletteBitCount;  // sources of this bit count keep their palette; 0: none do
    CompressionSetUp compressionSetUp;
    CompressAnswer compressAnswer;

    constexpr bool AcceptsBitCount(std::uint32_t bitCount) const { return bitCounts.Contains(bitCount); }
    constexpr bool TakesPalette(std::uint32_t bitCount) const {
        return paletteBitCount != 0 && bitCount == paletteBitCount;
    }
    // Bytes of the name with its terminating zero.
    constexpr std::uint32_t NameBytes() const {
        return static_cast<std::uint32_t>(std::char_traits<char>::length(name)) + 1;
    }
};

// DecoderInstance is the instance as the decoder takes it: const for the
// decoders that change nothing in it.
template <class DecoderInstance>
struct ModuleDescriptor : ModuleDescription {
    void (*decode)(DecoderInstance &instance, const DecompressRecord &record);
};

}  // namespace dovu
