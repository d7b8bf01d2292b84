// SPDX-License-Identifier: BSD-2-Clause
// The registry file on disk: where it is, reading it, and changing it under
// an exclusive lock so that concurrent installers lose nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registration.h"

namespace dovu::registry {

// A failure: one of the CODEC_REGISTRY_* answers and a message that names
// the file (and the line, for a damaged file).
struct RegistryFailure {
    std::uint32_t answer = 0;
    std::string message;
};

// DOVU_CODEC_REGISTRY, else $XDG_CONFIG_HOME/dovu/codecs.ini, else
// $HOME/.config/dovu/codecs.ini.  False when none can be made.
bool RegistryFilePath(std::string &path, RegistryFailure &failure);

// The registrations in the file, or the defaults when there is no file (and
// then `*missing`, when given, is set).
bool LoadRegistry(const std::string &path, std::vector<Registration> &registrations, RegistryFailure &failure,
                  bool *missing = nullptr);

// Checks that a change could lock and replace the file.  When all else is
// fine but another program holds the lock, fails with CODEC_REGISTRY_LOCKED:
// a change would wait for it (see ChangeRegistry).
bool CheckChangeable(const std::string &path, RegistryFailure &failure);

// What a change does to the registrations: CODEC_REGISTRY_OK after changing
// them, or any other answer to leave the file as it was.  `changed` says
// whether there is anything to write.
using RegistryChange = std::function<std::uint32_t(std::vector<Registration> &registrations, bool &changed)>;

// Locks "<file>.lock", waiting for another program's lock at most
// DOVU_REGISTRY_WAIT seconds (10 by default) before failing with
// CODEC_REGISTRY_LOCKED; removes the temporary files of writers that died
// holding the lock; reads the file (a damaged file fails unless
// `replaceDamaged`, when the change starts from no registrations), applies
// the change and writes the result through a temporary file in the same
// folder, flushed and renamed into place.  Answers the change's answer or
// the failure's.
std::uint32_t ChangeRegistry(const std::string &path, bool replaceDamaged, const RegistryChange &change,
                             RegistryFailure &failure);

// The points of a change after which a process may die.  A test hook can
// stop the process at each of them, to show that every crash leaves either
// the old file or the new one, and no lock behind.
enum class ChangeStep { Locked, Read, TemporaryCreated, HalfWritten, Written, Flushed, Renamed };
using ChangeStepHook = void (*)(ChangeStep step);
void SetChangeStepHook(ChangeStepHook hook);  // for tests; nullptr switches it off

}  // namespace dovu::registry
