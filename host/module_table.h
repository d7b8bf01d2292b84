// Which codec module decodes a stream.  This is the one place that maps a
// stream's codes to a module; everything else asks through FindCodecModule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dovu::host {

struct CodecModuleChoice {
    std::string moduleName;     // file name without ".so", e.g. "DOVUCVID"
    std::string procedureName;  // its exported procedure, e.g. "dovuCVIDEntry"
};

// `fourcc` is the stream header's handler code, `compression` the bitmap
// header's compression (0 uncompressed, 1 RLE8, or a four-character code).
// Codes compare without regard to case.
std::optional<CodecModuleChoice> FindCodecModule(std::uint32_t fourcc, std::uint32_t compression);

}  // namespace dovu::host
