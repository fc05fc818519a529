#pragma once
// The event loop the calling thread runs, when it runs one. A backend that can answer later,
// on the loop, instead of holding the thread while the storage works, keeps its connection
// per loop and answers on it.
#include <boost/asio/io_context.hpp>

namespace dl::server {

// Null on a thread that runs no loop (a worker that may block, a test's own thread).
[[nodiscard]] boost::asio::io_context* CurrentLoop();

// Marks the calling thread as running `loop` while the scope lasts.
class LoopScope {
public:
    explicit LoopScope(boost::asio::io_context& loop);
    ~LoopScope();
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;

private:
    boost::asio::io_context* previous_;
};

} // namespace dl::server
