#pragma once
// A reader-writer lock that lets a waiting writer in before readers that come after it.
// std::shared_mutex (glibc's default) lets new readers pass a waiting writer, so under a steady
// stream of reads a writer can wait for as long as the stream lasts; here a writer waits only
// for the reads already under way, and readers for at most one write. Not recursive: a thread
// holding it shared must not take it shared again (a writer waiting between the two would
// deadlock them). A reader that finds a writer tries again for a few tens of microseconds
// before it sleeps. Meets the standard's SharedMutex requirements (std::shared_lock and
// std::unique_lock take it).
#include <pthread.h>

namespace dl::cloudstore {

class WriterFirstMutex {
public:
    WriterFirstMutex();
    ~WriterFirstMutex();
    WriterFirstMutex(const WriterFirstMutex&) = delete;
    WriterFirstMutex& operator=(const WriterFirstMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();
    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

private:
    pthread_rwlock_t lock_;
};

} // namespace dl::cloudstore
