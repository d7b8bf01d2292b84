// SPDX-License-Identifier: BSD-2-Clause
#include "platform/registry/module_search.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "dovu/codecreg.h"

namespace dovu::registry {
namespace {

// Turns a module name into a readable file on disk and derives the samples folder from where the
// registry library was loaded. OwnModuleFolder asks the dynamic linker for that location, and an
// empty answer drops the folder from the search. ModuleSearchFolders puts the environment's
// folders ahead of it, so they win when FindModuleFile takes the first match. Nothing is cached:
// each call reads the environment and disk afresh.
bool IsReadableFile(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), R_OK) == 0;
}

std::string Canonical(const std::string &path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    // On an error the path stays as given. Otherwise links are resolved, so RunsFromBuildTree can
    // compare two spellings of one folder as text.
    return error ? path : canonical.string();
}

void AddOnce(std::vector<std::string> &folders, const std::string &folder) {
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
}

}  // namespace

std::string OwnModuleFolder() {
    // An exported function of libdovu_registry.so: this file is built into
    // that library and into programs that link it, and both must name the
    // library's folder, not the program's.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&dovuRegistryFindModule), &info) == 0 || info.dli_fname == nullptr) return {};
    // Found through a RUNPATH such as $ORIGIN/../lib/dovu: say it plainly.
    const std::filesystem::path library(info.dli_fname);
    if (!library.is_absolute()) return {};
    return Canonical(library.parent_path().string());
}

bool RunsFromBuildTree() {
#ifdef DOVU_BUILD_MODULE_DIR
    const std::string own = OwnModuleFolder();
    return !own.empty() && own == Canonical(DOVU_BUILD_MODULE_DIR);
#else
    return false;
#endif
}

std::vector<std::string> ModuleSearchFolders() {
    std::vector<std::string> folders;
    if (const char *modulePath = std::getenv("DOVU_MODULE_PATH")) {
        const std::string list = modulePath;
        std::size_t start = 0;
        // The bound includes list.size() so that a last entry without a colon is handled, and
        // empty entries are skipped: "/a::/b" gives "/a" (start 0), nothing (start 3), "/b" (start
        // 4), then start 7 ends the loop.
        while (start <= list.size()) {
            const std::size_t colon = list.find(':', start);
            const std::size_t end = colon == std::string::npos ? list.size() : colon;
            if (end > start) AddOnce(folders, list.substr(start, end - start));
            start = end + 1;
        }
    }
    const std::string own = OwnModuleFolder();
    if (!own.empty()) AddOnce(folders, own);
    return folders;
}

std::string SamplesFolder() {
#ifdef DOVU_SOURCE_SAMPLES_DIR
    if (RunsFromBuildTree()) return DOVU_SOURCE_SAMPLES_DIR;
#endif
    const std::string own = OwnModuleFolder();
    if (own.empty()) return {};
    return (std::filesystem::path(own) / DOVU_SAMPLES_FROM_MODULES).lexically_normal().string();
}

std::string ModuleFileName(const std::string &moduleFile) {
    // The size test makes a bare ".so" count as a name without a suffix, giving ".so.so".
    if (moduleFile.size() > 3 && moduleFile.ends_with(".so")) return moduleFile;
    return moduleFile + ".so";
}

std::string FindModuleFile(const std::string &moduleFile) { return FindModuleFile(moduleFile, ModuleSearchFolders()); }

std::string FindModuleFile(const std::string &moduleFile, const std::vector<std::string> &folders) {
    const std::string name = ModuleFileName(moduleFile);
    // The added suffix keeps name from being empty, so front() is valid even for an empty
    // moduleFile.
    if (name.front() == '/') return IsReadableFile(name) ? name : std::string{};
    for (const std::string &folder : folders) {
        const std::string candidate = folder + "/" + name;
        // An unreadable file or a folder of that name does not end the search; later folders still
        // get their turn.
        if (IsReadableFile(candidate)) return candidate;
    }
    return {};
}

}  // namespace dovu::registry
