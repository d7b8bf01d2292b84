// SPDX-License-Identifier: BSD-2-Clause
// Which colour conversion the player asks a module for.  DOVUCVID converts
// Cinepak chroma the platform's way unless opened with the stream-colour
// bit; the player asks for the stream's colours, as Cinepak encoders code
// them, unless told to drive the module exactly as the platform does.
#pragma once

#include <cstdint>
#include <string>

#include "dovu/codec.h"

namespace dovu::host {

// The name a codec module answers to CODEC_QUERYNAME, or "" when it gives none.
std::string QueryCodecName(CodecProcedure procedure);

// DOVUCVID, told by the name it answers whatever file or code it was
// registered under, is the one module that reads the stream-colour bit.
bool ReadsStreamColour(const std::string &codecName);

// The open bits beside CODEC_OPEN_DECOMPRESS for a module of that name.
std::uint32_t ColourOpenFlags(const std::string &codecName, bool systemColour);

// True when a Cinepak frame holds grey codebook chunks (0x24 to 0x27),
// which the system's conversion passes over: the headers of its strips and
// chunks are read as far as the frame holds them, and nothing else.
bool CinepakFrameHasGreyCodebooks(const std::uint8_t *frame, std::uint32_t size);

// The warning for a stream that holds them, played in the system's conversion.
std::string GreyPassedOverText();

// How --info names the conversion in use.
std::string ColourConversionText(bool systemColour);

}  // namespace dovu::host
