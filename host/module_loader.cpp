/*
 * Finds a codec module on disk and keeps it loaded for as long as its owner lives.
 * ModuleSearchPath lists the folders, Load takes the file from the first folder that holds it, and
 * the object then owns the dlopen handle until Release closes it. The procedure points into that
 * library, so it must not be called once the owner is destroyed or loads another.
 */
#include "host/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace dovu::host {

std::vector<std::string> ModuleSearchPath() {
    std::vector<std::string> folders;
    if (const char *path = std::getenv("DOVU_MODULE_PATH"); path != nullptr) {
        std::string list = path;
        std::size_t start = 0;
        // Empty pieces are skipped: "a::b" gives "a" and "b", and a trailing colon adds nothing.
        while (start <= list.size()) {
            std::size_t colon = list.find(':', start);
            if (colon == std::string::npos) colon = list.size();
            if (colon > start) folders.push_back(list.substr(start, colon - start));
            start = colon + 1;
        }
    }
#ifdef DOVU_BUILD_MODULE_DIR
    folders.push_back(DOVU_BUILD_MODULE_DIR);
#endif
    std::error_code error;
    // On Linux this link names the running program: /opt/x/bin/dovuplay leads to /opt/x/lib/dovu.
    // If it cannot be read, the folder is left out.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) folders.push_back((program.parent_path().parent_path() / "lib" / "dovu").string());
#ifdef DOVU_INSTALL_MODULE_DIR
    folders.push_back(DOVU_INSTALL_MODULE_DIR);
#endif
    return folders;
}

LoadedLibrary::~LoadedLibrary() { Release(); }

LoadedLibrary::LoadedLibrary(LoadedLibrary &&other) noexcept
    : library_(other.library_), procedure_(other.procedure_), path_(std::move(other.path_)) {
    // Emptied so that one object alone closes the handle.
    other.library_ = nullptr;
    other.procedure_ = nullptr;
}

LoadedLibrary &LoadedLibrary::operator=(LoadedLibrary &&other) noexcept {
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
    // The earlier library goes first, so a failed Load leaves the object without a procedure.
    Release();
    const std::string fileName = moduleName + ".so";
    for (const std::string &folder : searchPath) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / fileName;
        std::error_code statError;
        if (!std::filesystem::is_regular_file(candidate, statError)) continue;
        // A path with a slash: dlopen takes exactly this file, never a
        // library of the same name from the system's search path.
        const std::string path = std::filesystem::absolute(candidate, statError).string();
        // RTLD_NOW makes an unresolved function fail here and not at a later call. A file that is
        // found but does not load ends the search; later folders are not tried.
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char *reason = dlerror();
            error = "cannot load " + path + ": " + (reason ? reason : "unknown reason");
            return false;
        }
        void *procedure = dlsym(library, procedureName.c_str());
        if (procedure == nullptr) {
            dlclose(library);
            error = path + " does not export " + procedureName;
            return false;
        }
        // Set only after both steps have worked, so the members never hold half a result.
        library_ = library;
        procedure_ = procedure;
        path_ = path;
        return true;
    }
    std::string folders;
    for (const std::string &folder : searchPath) folders += (folders.empty() ? "" : ":") + folder;
    error = "the module " + moduleName + " is not installed (looked for " + fileName + " in " + folders + ")";
    return false;
}

}  // namespace dovu::host
