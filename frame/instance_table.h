// SPDX-License-Identifier: BSD-2-Clause
// The table of instance slots of one codec module, held per process.
#pragma once

#include <atomic>
#include <cstdint>

#include "dovu/codec.h"
#include "platform/mutex_semaphore.h"

namespace dovu {

template <class Instance>
struct InstanceTable {
    Instance slots[CODEC_INSTANCE_SLOTS];
    std::int32_t attachCount;
    platform::MutexSemaphore moduleMutex;
    // False before start-up and after a failed one: opens are refused.  Set
    // (release) once the mutex exists and read (acquire) before an open or
    // close takes it, so that a thread whose load found the module already
    // loaded by another sees the mutex created, whether or not the dynamic
    // loader makes that thread wait for the other's start-up to finish.
    std::atomic<bool> startedUp;
};

// One table per module: each traits type names its own.
template <class Traits>
struct ModuleState {
    static inline InstanceTable<typename Traits::Instance> table{};
};

}  // namespace dovu
