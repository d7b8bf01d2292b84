// Finds a module file in the module search path and loads it, as the
// platform's loader would: dlopen, then the one exported procedure by name.
#pragma once

#include <string>
#include <vector>

namespace dovu::host {

// The folders searched in order: those of DOVU_MODULE_PATH (colon-separated),
// the build tree's lib/dovu, then the installed lib/dovu next to the program
// (<program folder>/../lib/dovu) and under the install prefix.
std::vector<std::string> ModuleSearchPath();

class LoadedLibrary {
public:
    LoadedLibrary() = default;
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;
    LoadedLibrary(LoadedLibrary &&other) noexcept;
    LoadedLibrary &operator=(LoadedLibrary &&other) noexcept;

    // Loads `<moduleName>.so` from the first folder of `searchPath` that
    // holds it and looks up `procedureName`.  On failure gives false and a
    // one-line reason in `error`.
    bool Load(const std::string &moduleName, const std::string &procedureName,
              const std::vector<std::string> &searchPath, std::string &error);

    void *procedure() const { return procedure_; }
    const std::string &path() const { return path_; }

private:
    void Release();

    void *library_ = nullptr;
    void *procedure_ = nullptr;
    std::string path_;
};

}  // namespace dovu::host
