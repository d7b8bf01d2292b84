// SPDX-License-Identifier: BSD-2-Clause
// What --info prints about a file: its video track, the module that decodes
// it, and every stream or track of the file; as text for people and as one
// JSON object for scripts.  Both come from one list of facts, so they say
// the same things, with the same keys for every container (a fact that a
// container does not give is null in the JSON and left out of the text).
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "media/movie.h"

namespace dovu::host {

struct ModuleFacts {
    std::string name;              // the registered module; empty when none decodes the stream
    std::string path;              // where it was loaded from; empty when it is not installed
    std::string chosenBy;          // the registry that chose it
    std::string codecName;         // the module's own name for itself; may be empty
    std::string colourConversion;  // for a module that converts the stream's colour; else empty
    std::string refusal;           // why the stream is not played (no module, a refusal); empty when it is
    bool shownAsIs = false;        // frames of colour, which the player shows as they are with no module
};

using InfoJsonValue = nlohmann::ordered_json;

// The text, ending with a line for each stream.  Gives false when a write failed.
bool PrintInfoText(std::FILE *out, const std::string &input, const Movie &movie, const ModuleFacts &module);

// The same facts as one JSON object.
InfoJsonValue InfoJson(const std::string &input, const Movie &movie, const ModuleFacts &module);

// The object for a file that could not be read: {"file": ..., "error": ...}.
InfoJsonValue InfoJsonError(const std::string &input, const std::string &error);

// JSON as --json prints it: indented by 2, invalid UTF-8 replaced.
std::string DumpInfoJson(const InfoJsonValue &json);

}  // namespace dovu::host
