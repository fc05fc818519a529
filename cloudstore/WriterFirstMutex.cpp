#include "cloudstore/WriterFirstMutex.h"

#include <chrono>
#include <cstdlib>

namespace dl::cloudstore {

WriterFirstMutex::WriterFirstMutex() {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
#if defined(__GLIBC__)
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
#endif
    if (pthread_rwlock_init(&lock_, &attributes) != 0)
        std::abort(); // only without memory, at start-up
    pthread_rwlockattr_destroy(&attributes);
}

WriterFirstMutex::~WriterFirstMutex() {
    pthread_rwlock_destroy(&lock_);
}

void WriterFirstMutex::lock() {
    pthread_rwlock_wrlock(&lock_);
}

bool WriterFirstMutex::try_lock() {
    return pthread_rwlock_trywrlock(&lock_) == 0;
}

void WriterFirstMutex::unlock() {
    pthread_rwlock_unlock(&lock_);
}

void WriterFirstMutex::lock_shared() {
    if (pthread_rwlock_tryrdlock(&lock_) == 0)
        return;
    // A write holds it for microseconds; a reader put to sleep behind it waits for the scheduler
    // to wake it, far longer on a busy machine. So a reader keeps trying for a while first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    for (unsigned i = 1;; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (pthread_rwlock_tryrdlock(&lock_) == 0)
            return;
        if (i % 8 == 0 && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    pthread_rwlock_rdlock(&lock_);
}

bool WriterFirstMutex::try_lock_shared() {
    return pthread_rwlock_tryrdlock(&lock_) == 0;
}

void WriterFirstMutex::unlock_shared() {
    pthread_rwlock_unlock(&lock_);
}

} // namespace dl::cloudstore
