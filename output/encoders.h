// The outputs that encode (--to FILE.mkv, FILE.mp4) are built into a
// library of their own, libdovu_encoders.so beside the codec modules, which
// the player loads the first time a run asks for one: libavcodec and
// libavformat, with the many libraries they bring, cost about 28 MiB
// resident and 40 ms to load, which no other run pays.  The library's one
// export, dovuEncoders, gives this table; its classes use the player's own
// file rules (output/temporary_files.h), which the player exports to it.
#pragma once

#include <cstdint>
#include <string>

#include "output/outputs.h"

namespace dovu::host {

constexpr char kEncodersLibrary[] = "libdovu_encoders.so";
constexpr char kEncodersEntry[] = "dovuEncoders";
// Changes whenever the table or what its outputs take changes: a library
// of another build is refused.
constexpr std::uint32_t kEncodersVersion = 1;

struct EncoderTable {
    std::uint32_t version;
    Output *(*matroska)(const std::string &path, const EncodedFileSettings &settings);
    Output *(*mp4)(const std::string &path, const EncodedFileSettings &settings);
};

}  // namespace dovu::host

extern "C" const dovu::host::EncoderTable *dovuEncoders();
