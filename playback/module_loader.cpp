// SPDX-License-Identifier: BSD-2-Clause
#include "playback/module_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/registry/module_search.h"

namespace dovu::host {

// Finds a module's file, loads it with dlopen and keeps the handle, the procedure's address and
// the path in one move-only owner. Load does the search and hands the file to LoadFile, which sets
// the members only once the procedure is known to be the module's own. The address may be called
// only while its owner holds the library: a release, a new load or destruction ends that.
std::vector<std::string> ModuleSearchPath() { return registry::ModuleSearchFolders(); }

LoadedLibrary::~LoadedLibrary() { Release(); }

LoadedLibrary::LoadedLibrary(LoadedLibrary &&other) noexcept
    : library_(other.library_), procedure_(other.procedure_), path_(std::move(other.path_)) {
    // Emptied so that the handle has one owner and is closed once.
    other.library_ = nullptr;
    other.procedure_ = nullptr;
}

LoadedLibrary &LoadedLibrary::operator=(LoadedLibrary &&other) noexcept {
    // On self-assignment Release would close the very handle about to be kept.
    if (this != &other) {
        Release();
        library_ = other.library_;
        procedure_ = other.procedure_;
        path_ = std::move(other.path_);
        other.library_ = nullptr;
        other.procedure_ = nullptr;
    }
    return *this;
}

void LoadedLibrary::Release() {
    if (library_ != nullptr) dlclose(library_);
    library_ = nullptr;
    procedure_ = nullptr;
}

bool LoadedLibrary::Load(const std::string &moduleName, const std::string &procedureName,
                         const std::vector<std::string> &searchPath, std::string &error) {
    // The library held before is given up first, even if this load then fails.
    Release();
    const std::string fileName = registry::ModuleFileName(moduleName);
    if (const std::string found = registry::FindModuleFile(moduleName, searchPath); !found.empty()) {
        std::error_code absoluteError;
        return LoadFile(std::filesystem::absolute(found, absoluteError).string(), procedureName, error);
    }
    // An absolute name points at one file, so the message lists no folders.
    if (fileName.front() == '/') {
        error = "the module " + fileName + " is not installed";
        return false;
    }
    std::string folders;
    for (const std::string &folder : searchPath) folders += (folders.empty() ? "" : ", ") + folder;
    error = "the module " + moduleName + " is not installed (looked for " + fileName + " in " +
            (folders.empty() ? std::string("no folder") : folders) + ")";
    return false;
}

bool LoadedLibrary::LoadFile(const std::string &path, const std::string &procedureName, std::string &error) {
    Release();
    // A path with a slash: dlopen takes exactly this file, never a library
    // of the same name from the system's search path.
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *reason = dlerror();
        error = "cannot load " + path + ": " + (reason ? reason : "unknown reason");
        return false;
    }
    // dlsym also searches the libraries the module depends on; the
    // procedure must be the module's own.
    void *procedure = dlsym(library, procedureName.c_str());
    link_map *moduleMap = nullptr;
    link_map *procedureMap = nullptr;
    Dl_info info{};
    // Compares the link map of the loaded module with that of the object containing the address; a
    // procedure found in a dependency has a different map.
    const bool own = procedure != nullptr && dlinfo(library, RTLD_DI_LINKMAP, &moduleMap) == 0 &&
                     dladdr1(procedure, &info, reinterpret_cast<void **>(&procedureMap), RTLD_DL_LINKMAP) != 0 &&
                     procedureMap == moduleMap;
    if (!own) {
        // The handle is not yet in library_, so Release would not close it.
        dlclose(library);
        error = path + " does not export " + procedureName;
        return false;
    }
    library_ = library;
    procedure_ = procedure;
    path_ = path;
    return true;
}

}  // namespace dovu::host
