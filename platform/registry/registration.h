// SPDX-License-Identifier: BSD-2-Clause
// One codec registration and the rules its fields must keep.  Registry
// files are outside input, so every field read from one goes through the
// same checks as a field handed in by a caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dovu::registry {

struct Registration {
    std::uint32_t code = 0;  // code value: first character in the most significant byte
    std::string moduleFile;  // plain file name or absolute path
    std::string procedureName;
    std::uint32_t capabilities = 0;
};

// Codes compare without regard to the case of ASCII letters.
bool CodesMatch(std::uint32_t a, std::uint32_t b);
bool SameRegistration(const Registration &a, const Registration &b);

// Four non-zero bytes: a zero byte could never be passed in a code string.
bool IsValidCode(std::uint32_t code);

// Each returns nullptr when the value is acceptable, else why it is not.
const char *ModuleFileProblem(std::string_view moduleFile);
const char *ProcedureNameProblem(std::string_view procedureName);
const char *CapabilitiesProblem(std::uint32_t capabilities);
const char *RegistrationProblem(const Registration &registration);

// The registrations a registry holds before anything has changed it.
std::vector<Registration> DefaultRegistrations();

}  // namespace dovu::registry
