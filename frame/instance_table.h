// SPDX-License-Identifier: BSD-2-Clause
// The table of instance slots of one codec module, held per process.
#pragma once

#include <cstdint>

#include "dovu/codec.h"
#include "platform/mutex_semaphore.h"

namespace dovu {

template <class Instance>
struct InstanceTable {
    Instance slots[CODEC_INSTANCE_SLOTS];
    std::int32_t attachCount;
    platform::MutexSemaphore moduleMutex;
    bool startedUp;  // false before start-up and after a failed one: opens are refused
};

// One table per module: each traits type names its own.
template <class Traits>
struct ModuleState {
    static inline InstanceTable<typename Traits::Instance> table{};
};

}  // namespace dovu
