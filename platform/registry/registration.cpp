#include "platform/four_character_code.h"
#include "platform/registry/registration.h"

#include "dovu/codecreg.h"

namespace dovu::registry {

bool CodesMatch(std::uint32_t a, std::uint32_t b) {
    return FourCharacterCode::FromBigEndian(a).SameIgnoringCase(FourCharacterCode::FromBigEndian(b));
}

bool SameRegistration(const Registration &a, const Registration &b) {
    return CodesMatch(a.code, b.code) && a.moduleFile == b.moduleFile && a.procedureName == b.procedureName &&
           a.capabilities == b.capabilities;
}

bool IsValidCode(std::uint32_t code) { return FourCharacterCode::FromBigEndian(code).hasNoZero(); }

const char *ModuleFileProblem(std::string_view moduleFile) {
    if (moduleFile.empty()) return "module file is empty";
    if (moduleFile.size() >= CODEC_REGISTRY_MODULE_FILE_MAX) return "module file is too long";
    for (unsigned char c : moduleFile) {
        if (c < 0x20 || c == 0x7F) return "module file holds a control character";
    }
    if (moduleFile.find("..") != std::string_view::npos) return "module file must not contain \"..\"";
    if (moduleFile.front() != '/' && moduleFile.find('/') != std::string_view::npos) {
        return "module file must be a plain file name or an absolute path";
    }
    if (moduleFile == "." || moduleFile.back() == '/' || moduleFile.ends_with("/.")) {
        return "module file names a folder";
    }
    return nullptr;
}

const char *ProcedureNameProblem(std::string_view procedureName) {
    if (procedureName.empty()) return "procedure name is empty";
    if (procedureName.size() >= CODEC_REGISTRY_PROCEDURE_MAX) return "procedure name is too long";
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(procedureName.front())) return "procedure name is not a C identifier";
    for (char c : procedureName) {
        if (!letter(c) && !(c >= '0' && c <= '9')) return "procedure name is not a C identifier";
    }
    return nullptr;
}

const char *CapabilitiesProblem(std::uint32_t capabilities) {
    constexpr std::uint32_t known = CODEC_CAPABILITY_DECOMPRESS | CODEC_CAPABILITY_COMPRESS;
    return (capabilities & ~known) != 0 ? "unknown capability bits" : nullptr;
}

const char *RegistrationProblem(const Registration &registration) {
    if (!IsValidCode(registration.code)) return "code must be four non-zero bytes";
    if (const char *problem = ModuleFileProblem(registration.moduleFile)) return problem;
    if (const char *problem = ProcedureNameProblem(registration.procedureName)) return problem;
    return CapabilitiesProblem(registration.capabilities);
}

std::vector<Registration> DefaultRegistrations() {
    constexpr std::uint32_t decompress = CODEC_CAPABILITY_DECOMPRESS;
    return {
        {CODEC_CODE_VALUE('C', 'V', 'I', 'D'), "DOVUCVID", "dovuCVIDEntry", decompress},
        {CODEC_CODE_VALUE('C', 'R', 'A', 'M'), "DOVUCRAM", "dovuCRAMEntry", decompress},
        {CODEC_CODE_VALUE('M', 'S', 'V', 'C'), "DOVUCRAM", "dovuCRAMEntry", decompress},
        {CODEC_CODE_VALUE('W', 'H', 'A', 'M'), "DOVUCRAM", "dovuCRAMEntry", decompress},
        {CODEC_CODE_VALUE('R', 'L', 'E', '8'), "DOVURLE", "dovuRLEEntry", decompress},
        {CODEC_CODE_VALUE('M', 'R', 'L', 'E'), "DOVURLE", "dovuRLEEntry", decompress},
        {CODEC_CODE_VALUE('D', 'I', 'B', ' '), "DOVURGB", "dovuRGBEntry", decompress},
    };
}

}  // namespace dovu::registry
