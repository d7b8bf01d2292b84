// SPDX-License-Identifier: BSD-2-Clause
// Loads a built codec module (.so) the way a caller does and looks up its
// procedure, for tests that drive a module from outside.
#pragma once

#include <dlfcn.h>

#include <string>

#include "dovu/codec.h"

namespace dovu::test {

// The slash makes dlopen take the result as a path and not search the library folders: "x" gives
// DOVU_TEST_MODULE_DIR/x.so.
inline std::string ModulePath(const std::string &moduleName) {
    return std::string(DOVU_TEST_MODULE_DIR) + "/" + moduleName + ".so";
}

// Owns one dlopen reference, so it can't be copied: a second owner would dlclose it again. A
// pointer from procedure() must not be used after this object is gone.
class LoadedModule {
public:
    LoadedModule(const std::string &moduleName, const std::string &entryName) {
        // RTLD_NOW makes an unresolved function fail here, not at its first call in mid-test.
        library_ = dlopen(ModulePath(moduleName).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            error_ = dlerror();
            return;
        }
        procedure_ = reinterpret_cast<CodecProcedure>(dlsym(library_, entryName.c_str()));
        // The library stays open here; the destructor still closes it.
        if (procedure_ == nullptr) error_ = "no symbol " + entryName;
    }
    ~LoadedModule() {
        if (library_ != nullptr) dlclose(library_);
    }
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    bool ok() const { return procedure_ != nullptr; }
    const std::string &error() const { return error_; }
    CodecProcedure procedure() const { return procedure_; }

    // Call only when ok(): procedure_ is null after a failed load. An omitted parameter reaches
    // the module as 0.
    std::int32_t operator()(std::uint32_t *handle, std::uint32_t message, const void *param1 = nullptr,
                            const void *param2 = nullptr) const {
        return procedure_(handle, message, reinterpret_cast<std::uintptr_t>(param1),
                          reinterpret_cast<std::uintptr_t>(param2));
    }

private:
    void *library_ = nullptr;
    CodecProcedure procedure_ = nullptr;
    std::string error_;
};

}  // namespace dovu::test
