#pragma once
// One worker thread that runs a remote client's blocking HTTP requests in order, so the frame
// never waits on the network. Jobs still queued when it goes are dropped unrun.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace dl {

class HttpWorker {
public:
    HttpWorker();
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    void Enqueue(std::function<void()> job);

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace dl
