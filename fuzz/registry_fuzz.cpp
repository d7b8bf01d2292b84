// SPDX-License-Identifier: BSD-2-Clause
// The registry file parser under hostile text: it must never crash, every
// registration it accepts must pass the field rules, and what it accepts
// must come back unchanged through the text it writes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_text.h"

using namespace dovu::registry;

namespace {

bool Same(const std::vector<Registration> &a, const std::vector<Registration> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].code != b[i].code || a[i].moduleFile != b[i].moduleFile || a[i].procedureName != b[i].procedureName ||
            a[i].capabilities != b[i].capabilities) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<Registration> registrations;
    ParseError error;
    if (!ParseRegistryText(text, registrations, error)) {
        if (error.message.empty()) std::abort();
        std::size_t lines = 1;
        for (char c : text) lines += c == '\n' ? 1 : 0;
        if (error.line > lines) std::abort();
        return 0;
    }
    for (const Registration &registration : registrations) {
        if (RegistrationProblem(registration) != nullptr) std::abort();
    }
    const std::string written = FormatRegistryText(registrations);
    std::vector<Registration> again;
    if (!ParseRegistryText(written, again, error) || !Same(registrations, again)) std::abort();
    if (FormatRegistryText(again) != written) std::abort();
    return 0;
}
