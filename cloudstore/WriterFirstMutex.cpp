#include "cloudstore/WriterFirstMutex.h"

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
    pthread_rwlock_rdlock(&lock_);
}

bool WriterFirstMutex::try_lock_shared() {
    return pthread_rwlock_tryrdlock(&lock_) == 0;
}

void WriterFirstMutex::unlock_shared() {
    pthread_rwlock_unlock(&lock_);
}

} // namespace dl::cloudstore
