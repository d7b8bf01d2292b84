// SPDX-License-Identifier: BSD-2-Clause
// Mutex semaphore: created at module start-up, closed at the last shut-down.
#pragma once

#include <pthread.h>

namespace dovu::platform {

struct MutexSemaphore {
    pthread_mutex_t mutex;
    bool created;
};

// Creates the semaphore unowned.  Returns false when it cannot be created.
bool MutexCreate(MutexSemaphore &semaphore);
void MutexClose(MutexSemaphore &semaphore);
void MutexRequest(MutexSemaphore &semaphore);
void MutexRelease(MutexSemaphore &semaphore);

// Test hook: the next `count` creations fail.
void MutexFailNextCreations(int count);

// Holds a created semaphore for the life of a scope.
class MutexHold {
public:
    explicit MutexHold(MutexSemaphore &semaphore) : semaphore_(semaphore) { MutexRequest(semaphore_); }
    ~MutexHold() { MutexRelease(semaphore_); }
    MutexHold(const MutexHold &) = delete;
    MutexHold &operator=(const MutexHold &) = delete;

private:
    MutexSemaphore &semaphore_;
};

}  // namespace dovu::platform
