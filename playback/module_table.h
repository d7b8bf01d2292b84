// SPDX-License-Identifier: BSD-2-Clause
// Which codec module decodes a stream.  This is the one place that maps a
// stream's codes to a module; everything else asks through FindCodecModule.
// The answer comes from the codec registry (dovu/codecreg.h): the file named
// by DOVU_CODEC_REGISTRY, else the user's dovu/codecs.ini, else the default
// registrations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dovu::host {

struct CodecModuleChoice {
    std::string moduleName;     // file name without ".so", e.g. "DOVUCVID", or an absolute path without ".so"
    std::string procedureName;  // its exported procedure, e.g. "dovuCVIDEntry"
};

// `fourcc` is the stream header's handler code, `compression` the bitmap
// header's compression (0 uncompressed, 1 RLE8, or a four-character code).
// Codes compare without regard to case.  No choice when the code has no
// registration or the registry cannot be used (DescribeCodecRegistry says).
std::optional<CodecModuleChoice> FindCodecModule(std::uint32_t fourcc, std::uint32_t compression);

// Where choices come from, for --info and messages: "the codec registry
// FILE", "the default codec registrations (no file FILE)", or why the
// registry cannot be used.
std::string DescribeCodecRegistry();

// Why FindCodecModule gave no choice: "none registered in the codec registry
// FILE" (or in the defaults), or why the registry cannot be used.
std::string ExplainNoCodecModule();

}  // namespace dovu::host
