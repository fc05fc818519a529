/*
 * Keeps one loop pointer per thread; scopes may nest, each restoring on exit the pointer it found.
 */
#include "server/EventLoop.h"

namespace dl::server {

namespace {
thread_local boost::asio::io_context* current = nullptr;
} // namespace

boost::asio::io_context* CurrentLoop() {
    return current;
}

LoopScope::LoopScope(boost::asio::io_context& loop) : previous_(current) {
    current = &loop;
}

LoopScope::~LoopScope() {
    current = previous_;
}

} // namespace dl::server
