// SPDX-License-Identifier: BSD-2-Clause
// Loader hooks: a module's start-up and shut-down routine runs once when the
// shared object is loaded into a process (flag 0) and once when it is
// unloaded or the process ends (flag 1).  A Linux load cannot be refused, so
// the routine's result is kept by the module itself.
#pragma once

#define DOVU_LOADER_HOOKS(routine)                                                     \
    namespace {                                                                        \
    __attribute__((constructor)) void dovuModuleLoaded() { (void)(routine)(0u, 0u); }  \
    __attribute__((destructor)) void dovuModuleUnloaded() { (void)(routine)(0u, 1u); } \
    }
