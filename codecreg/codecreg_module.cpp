// SPDX-License-Identifier: BSD-2-Clause
// DOVUCODC: the registration remover.  Its one procedure takes a string of
// four-character codes from an installer and removes every registration of
// each code from the codec registry.
#include <cstdint>

#include "codecreg/code_string_remover.h"
#include "dovu/codecreg.h"
#include "frame/module_entries.h"
#include "platform/loader_hooks.h"

namespace dovu {
namespace {

// Start-up and shut-down for each process.  A codec module's routine
// (CodecFrame::ModuleInitTerm) counts its loads and creates or closes the
// semaphore that guards its instance table; this module keeps no table,
// count or semaphore, and the dynamic loader itself runs the C++ runtime's
// constructors and destructors, so both only let the load go on.
std::uint32_t CodecRemoverInitTerm(std::uint32_t /*moduleHandle*/, std::uint32_t /*flag*/) { return 1; }

}  // namespace
}  // namespace dovu

DOVU_LOADER_HOOKS(::dovu::CodecRemoverInitTerm)

extern "C" std::uintptr_t dovuCodecEntry(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t codeString) {
    dovu::RemoveCodeRegistrations(reinterpret_cast<const std::uint8_t *>(codeString), &mmioCodecRegistry);
    return codeString;
}
