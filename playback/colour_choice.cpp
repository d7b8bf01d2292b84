#include "playback/colour_choice.h"

#include <cstring>

namespace dovu::host {

namespace {

constexpr char kCinepakCodecName[] = "dovuCODEC/2 (cvid)";

}  // namespace

std::string QueryCodecName(CodecProcedure procedure) {
    std::uint32_t length = 0;
    if (procedure(nullptr, CODEC_QUERYNAMELENGTH, reinterpret_cast<std::uintptr_t>(&length), 0) != 0) return "";
    char name[256] = {};
    if (length == 0 || length > sizeof name) return "";
    std::uint32_t written = 0;
    if (procedure(nullptr, CODEC_QUERYNAME, reinterpret_cast<std::uintptr_t>(name),
                  reinterpret_cast<std::uintptr_t>(&written)) != 0) {
        return "";
    }
    return std::string(name, strnlen(name, sizeof name));
}

bool ReadsStreamColour(const std::string &codecName) { return codecName == kCinepakCodecName; }

std::uint32_t ColourOpenFlags(const std::string &codecName, bool systemColour) {
    return ReadsStreamColour(codecName) && !systemColour ? CODEC_OPEN_STREAM_COLOUR : 0u;
}

std::string ColourConversionText(bool systemColour) {
    return systemColour ? "system (the platform's: 1.772 U, 1.402 V; as --system-colour asks)"
                        : "stream (as Cinepak encoders code it: 2 U, 2 V; --system-colour for the platform's)";
}

}  // namespace dovu::host
