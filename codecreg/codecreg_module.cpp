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

// Start-up and shut-down for each process.  The language runtime's set-up and
// exit routines are run by the loader itself here, and this module keeps no
// shared table, count or semaphore, so both steps only let the load go on.
std::uint32_t CodecRemoverInitTerm(std::uint32_t /*moduleHandle*/, std::uint32_t /*flag*/) { return 1; }

}  // namespace
}  // namespace dovu

DOVU_LOADER_HOOKS(::dovu::CodecRemoverInitTerm)

extern "C" std::uintptr_t dovuCodecEntry(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t codeString) {
    dovu::RemoveCodeRegistrations(reinterpret_cast<const std::uint8_t *>(codeString), &mmioCodecRegistry);
    return codeString;
}
