#include "platform/registry/module_search.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace dovu::registry {
namespace {

bool IsReadableFile(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), R_OK) == 0;
}

std::string FolderOfThisLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&FolderOfThisLibrary), &info) == 0 || info.dli_fname == nullptr) return {};
    // Found through a RUNPATH such as $ORIGIN/../lib/dovu: say it plainly.
    const std::filesystem::path folder = std::filesystem::path(info.dli_fname).parent_path().lexically_normal();
    return folder.is_absolute() ? folder.string() : std::string{};
}

}  // namespace

std::vector<std::string> ModuleSearchFolders() {
    std::vector<std::string> folders;
    if (const char *modulePath = std::getenv("DOVU_MODULE_PATH")) {
        std::string list = modulePath;
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t colon = list.find(':', start);
            const std::size_t end = colon == std::string::npos ? list.size() : colon;
            if (end > start) folders.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    const std::string own = FolderOfThisLibrary();
    if (!own.empty()) folders.push_back(own);
#ifdef DOVU_INSTALLED_MODULE_DIR
    if (own != DOVU_INSTALLED_MODULE_DIR) folders.push_back(DOVU_INSTALLED_MODULE_DIR);
#endif
    return folders;
}

std::string ModuleFileName(const std::string &moduleFile) {
    if (moduleFile.size() > 3 && moduleFile.ends_with(".so")) return moduleFile;
    return moduleFile + ".so";
}

std::string FindModuleFile(const std::string &moduleFile) {
    const std::string name = ModuleFileName(moduleFile);
    if (name.front() == '/') return IsReadableFile(name) ? name : std::string{};
    for (const std::string &folder : ModuleSearchFolders()) {
        const std::string candidate = folder + "/" + name;
        if (IsReadableFile(candidate)) return candidate;
    }
    return {};
}

}  // namespace dovu::registry
