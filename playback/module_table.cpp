// SPDX-License-Identifier: BSD-2-Clause
#include "playback/module_table.h"

#include <sys/stat.h>

#include <cstring>

#include "dovu/codecreg.h"
#include "platform/four_character_code.h"

namespace dovu::host {

std::optional<CodecModuleChoice> FindCodecModule(std::uint32_t /*fourcc*/, std::uint32_t compression) {
    // The compression names the coding of the frames; the handler code names
    // the program that wrote them and is often 0 or a stranger's code, so the
    // choice goes by the compression alone.  The bitmap formats' numbers
    // stand for their codes.
    FourCharacterCode code = FourCharacterCode::FromLittleEndian(compression);
    if (compression == 0) code = FourCharacterCode("DIB ");
    if (compression == 1) code = FourCharacterCode("RLE8");

    CodecRegistryRecord record;
    std::memset(&record, 0, sizeof record);
    record.length = CODEC_REGISTRY_RECORD_SIZE;
    record.code = code.bigEndian();
    if (mmioCodecRegistry(&record, CODEC_REGISTRY_FIND | CODEC_REGISTRY_MATCH_CODE) != CODEC_REGISTRY_OK) {
        return std::nullopt;
    }
    // The registry has checked both names (a plain file name or an absolute
    // path; a C identifier).  Messages and --info name the module without
    // ".so"; the loader takes it either way.
    std::string moduleName(record.moduleFile, strnlen(record.moduleFile, sizeof record.moduleFile));
    if (moduleName.size() > 3 && moduleName.ends_with(".so")) moduleName.resize(moduleName.size() - 3);
    return CodecModuleChoice{moduleName, std::string(record.procedureName,
                                                     strnlen(record.procedureName, sizeof record.procedureName))};
}

namespace {

// The registry as --info names it, or empty with `problem` set when it
// cannot be used.
std::string NameCodecRegistry(std::string &problem) {
    char path[4096];
    if (dovuRegistryPath(path, sizeof path) != CODEC_REGISTRY_OK) {
        problem = std::string("the codec registry cannot be used: ") + dovuRegistryLastError();
        return {};
    }
    if (dovuRegistryCheck(0) != CODEC_REGISTRY_OK) {
        problem = std::string("the codec registry cannot be used: ") + dovuRegistryLastError();
        return {};
    }
    struct stat status {};
    if (stat(path, &status) != 0) return std::string("the default codec registrations (no file ") + path + ")";
    return std::string("the codec registry ") + path;
}

}  // namespace

std::string DescribeCodecRegistry() {
    std::string problem;
    const std::string name = NameCodecRegistry(problem);
    return name.empty() ? problem : name;
}

std::string ExplainNoCodecModule() {
    std::string problem;
    const std::string name = NameCodecRegistry(problem);
    return name.empty() ? problem : "none registered in " + name;
}

}  // namespace dovu::host
