// SPDX-License-Identifier: BSD-2-Clause
#include "platform/registry/registration.h"

#include <cstddef>

#include "dovu/codecreg.h"
#include "platform/four_character_code.h"
#include "platform/module_list.h"

namespace dovu::registry {

// Compares registrations, checks their fields and builds the default set. RegistrationProblem runs
// the field checks in a fixed order and reports the first failure, with nullptr meaning that all
// passed. The answers are string literals, so callers may keep the pointer and need not free it.
// The defaults are generated from the module list macro, one entry per code, and are not passed
// through these checks here.
bool CodesMatch(std::uint32_t a, std::uint32_t b) {
    return FourCharacterCode::FromBigEndian(a).SameIgnoringCase(FourCharacterCode::FromBigEndian(b));
}

bool SameRegistration(const Registration &a, const Registration &b) {
    // Only the code ignores case; file and procedure names must match exactly.
    return CodesMatch(a.code, b.code) && a.moduleFile == b.moduleFile && a.procedureName == b.procedureName &&
           a.capabilities == b.capabilities;
}

bool IsValidCode(std::uint32_t code) { return FourCharacterCode::FromBigEndian(code).hasNoZero(); }

const char *ModuleFileProblem(std::string_view moduleFile) {
    if (moduleFile.empty()) return "module file is empty";
    // A length equal to the limit is refused, so the longest accepted name is one byte shorter.
    if (moduleFile.size() >= CODEC_REGISTRY_MODULE_FILE_MAX) return "module file is too long";
    // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not negative and
    // mistaken for control characters.
    for (unsigned char c : moduleFile) {
        if (c < 0x20 || c == 0x7F) return "module file holds a control character";
    }
    // Any two adjacent dots are refused, so "a..b.so" fails as well as "../b.so".
    if (moduleFile.find("..") != std::string_view::npos) return "module file must not contain \"..\"";
    // "sub/X.so" fails here, while "X.so" and "/opt/m/X.so" pass. The empty check above makes
    // front() valid.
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
    // Explicit ASCII ranges keep the result independent of the locale, unlike isalpha.
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(procedureName.front())) return "procedure name is not a C identifier";
    for (char c : procedureName) {
        if (!letter(c) && !(c >= '0' && c <= '9')) return "procedure name is not a C identifier";
    }
    return nullptr;
}

const char *CapabilitiesProblem(std::uint32_t capabilities) {
    constexpr std::uint32_t known = CODEC_CAPABILITY_DECOMPRESS | CODEC_CAPABILITY_COMPRESS;
    // Zero passes, since only bits outside the two known ones are refused.
    return (capabilities & ~known) != 0 ? "unknown capability bits" : nullptr;
}

const char *RegistrationProblem(const Registration &registration) {
    if (!IsValidCode(registration.code)) return "code must be four non-zero bytes";
    if (const char *problem = ModuleFileProblem(registration.moduleFile)) return problem;
    if (const char *problem = ProcedureNameProblem(registration.procedureName)) return problem;
    return CapabilitiesProblem(registration.capabilities);
}

namespace {

// One registration for each of a module's codes, in their order.
template <std::size_t... Bytes>
void AddDefaults(std::vector<Registration> &registrations, const char *moduleFile, const char *procedureName,
                 const char (&...codes)[Bytes]) {
    // Bytes counts the terminating null, so a four-character literal has size 5. A code of another
    // length stops the build instead of being cut or read past its end.
    static_assert(((Bytes == 5) && ...), "a code is four characters");
    (registrations.push_back({CODEC_CODE_VALUE(codes[0], codes[1], codes[2], codes[3]), moduleFile, procedureName,
                              CODEC_CAPABILITY_DECOMPRESS}),
     ...);
}

}  // namespace

// Each codec module of platform/module_list.h for its codes.
std::vector<Registration> DefaultRegistrations() {
    std::vector<Registration> registrations;
// The # operator turns the file and procedure tokens into strings, and the variable arguments
// carry the module's code literals.
#define DOVU_CODEC_DEFAULTS(folder, file, procedure, ...) AddDefaults(registrations, #file, #procedure, __VA_ARGS__);
// Expands to nothing, so remover entries in the shared list add no registration.
#define DOVU_REMOVER_DEFAULTS(folder, file, procedure)
    DOVU_MODULE_LIST(DOVU_CODEC_DEFAULTS, DOVU_REMOVER_DEFAULTS)
#undef DOVU_CODEC_DEFAULTS
#undef DOVU_REMOVER_DEFAULTS
    return registrations;
}

}  // namespace dovu::registry
