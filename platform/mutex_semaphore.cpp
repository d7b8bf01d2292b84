// SPDX-License-Identifier: BSD-2-Clause
#include "mutex_semaphore.h"

#include <atomic>

namespace dovu::platform {
namespace {
// Wraps a pthread mutex whose `created` flag makes closing one that was not created, or closing
// twice, do nothing; while this counter is above zero, each creation fails before any mutex is
// initialised.
std::atomic<int> failingCreations{0};
}

bool MutexCreate(MutexSemaphore &semaphore) {
    int left = failingCreations.load();
    // A failed exchange reloads `left`, so two threads cannot both claim the last failure.
    while (left > 0) {
        if (failingCreations.compare_exchange_weak(left, left - 1)) return false;
    }
    if (pthread_mutex_init(&semaphore.mutex, nullptr) != 0) return false;
    semaphore.created = true;
    return true;
}

void MutexClose(MutexSemaphore &semaphore) {
    if (!semaphore.created) return;
    pthread_mutex_destroy(&semaphore.mutex);
    semaphore.created = false;
}

void MutexRequest(MutexSemaphore &semaphore) { pthread_mutex_lock(&semaphore.mutex); }

void MutexRelease(MutexSemaphore &semaphore) { pthread_mutex_unlock(&semaphore.mutex); }

void MutexFailNextCreations(int count) { failingCreations.store(count); }

}  // namespace dovu::platform
