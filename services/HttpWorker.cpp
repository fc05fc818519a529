/*
 * Passes jobs from any thread to one worker through a queue guarded by a mutex; destruction waits
 * for the job under way.
 */
#include "services/HttpWorker.h"

namespace dl {

HttpWorker::HttpWorker() : thread_([this] { Work(); }) {}

HttpWorker::~HttpWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HttpWorker::Enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void HttpWorker::Work() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so a slow job does not block Enqueue.
        job();
    }
}

} // namespace dl
