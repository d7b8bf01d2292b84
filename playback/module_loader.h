// SPDX-License-Identifier: BSD-2-Clause
// Finds a module file in the module search path and loads it, as the
// platform's loader would: dlopen, then the one exported procedure by name.
#pragma once

#include <string>
#include <vector>

namespace dovu::host {

// The folders searched in order, each once: those of DOVU_MODULE_PATH
// (colon-separated), then the program's own module folder: the installed
// lib/dovu beside the program's bin/ (<program folder>/../lib/dovu), or the
// build tree's lib/dovu for a program run from the build tree.  The same
// search as the registry's (platform/registry/module_search.h).
std::vector<std::string> ModuleSearchPath();

class LoadedLibrary {
public:
    LoadedLibrary() = default;
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;
    LoadedLibrary(LoadedLibrary &&other) noexcept;
    LoadedLibrary &operator=(LoadedLibrary &&other) noexcept;

    // Loads `<moduleName>.so` (a name that ends in ".so" as it stands) from
    // the first folder of `searchPath` that holds it, an absolute one where
    // it names it (registry::FindModuleFile), and looks up `procedureName`.  On failure gives false and a one-line
    // reason in `error`.
    bool Load(const std::string &moduleName, const std::string &procedureName,
              const std::vector<std::string> &searchPath, std::string &error);

    // Loads the module file `path` and looks up `procedureName`, which the
    // module itself must export (not a library it depends on).
    bool LoadFile(const std::string &path, const std::string &procedureName, std::string &error);

    void *procedure() const { return procedure_; }
    const std::string &path() const { return path_; }

private:
    void Release();

    void *library_ = nullptr;
    void *procedure_ = nullptr;
    std::string path_;
};

}  // namespace dovu::host
