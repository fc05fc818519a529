#pragma once
// HTTP/1.1 with keep-alive over Boost.Beast, optionally over TLS (OpenSSL): a pool of threads on
// one io_context, a body cap (413 beyond it), a time limit on reading each request (a client that
// sends slowly or never finishes is cut off), and a graceful stop (no new connections, requests in
// flight finish).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/Api.h"

namespace dl::server {

struct HttpConfig {
    std::string address = "127.0.0.1";
    std::uint16_t port = 8080; // 0: any free port (BoundPort tells which)
    int threads = 4;           // event loops
    // Threads for the requests that may block (writes waiting for the disk or the database);
    // 0: as many as the loops.
    int blockingThreads = 0;
    // Which requests other than GETs are handled on the event loop too, because they do not
    // block (Api::AnswersOnLoop); unset: none.
    std::function<bool(const ApiRequest&)> answersOnLoop;
    std::size_t maxBodyBytes = 64 * 1024;
    int readTimeoutSeconds = 10;
    int idleTimeoutSeconds = 60;
    // Both set: HTTPS (TLS 1.2 and later) with this PEM certificate chain and key.
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
};

class HttpServer {
public:
    using Reply = std::function<void(ApiResponse)>;
    // Answers a request through `reply`, exactly once: at once, or later on the thread it was
    // called on. GETs (and those HttpConfig::answersOnLoop names) are handled on the
    // connection's event loop and must not block; other requests (writes, password hashing)
    // run on a pool of threads that may.
    using Handler = std::function<void(const ApiRequest&, Reply)>;
    using AccessLog = std::function<void(const std::string& line)>;

    HttpServer(HttpConfig config, Handler handler, AccessLog log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts the threads; false (with the reason) when the address cannot be bound.
    bool Start(std::string& error);
    [[nodiscard]] std::uint16_t BoundPort() const { return boundPort_; }
    // Stops accepting, lets requests in flight finish (up to `graceSeconds`), then stops.
    void Stop(int graceSeconds = 5);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::uint16_t boundPort_ = 0;
};

} // namespace dl::server
