// What --info prints about a file: the played video stream, the module that
// decodes it, and every stream of the file; as text for people and as one
// JSON object for scripts (its field names are kept stable).
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "media/avi/avi_reader.h"

namespace dovu::host {

struct ModuleFacts {
    std::string name;       // the registered module; empty when none decodes the stream
    std::string path;       // where it was loaded from; empty when it is not installed
    std::string chosenBy;   // the registry that chose it
    std::string codecName;  // the module's own name for itself; may be empty
    std::string colourConversion;  // for a module that converts the stream's colour; else empty
};

void PrintInfoText(std::FILE *out, const std::string &input, const AviFile &file, const ModuleFacts &module);

// The module's lines, with which the text of every container ends.
void PrintModuleFacts(std::FILE *out, const ModuleFacts &module);
// The module's fields of every container's JSON object, added to `json`.
void AddModuleFacts(nlohmann::ordered_json &json, const ModuleFacts &module);

// One JSON object, without a final newline.
std::string InfoJson(const std::string &input, const AviFile &file, const ModuleFacts &module);

// The object for a file that could not be read: {"file": ..., "error": ...}.
std::string InfoJsonError(const std::string &input, const std::string &error);

// One line about a stream, as the text lists them.
std::string DescribeStream(const AviStreamInfo &stream);

}  // namespace dovu::host
