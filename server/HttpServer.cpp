#include "server/HttpServer.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>

#include "server/EventLoop.h"
#include "server/StageTrace.h"

namespace dl::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

struct HttpServer::Impl {
    // One event loop a thread, each with its own listening socket on the same port
    // (SO_REUSEPORT): the kernel spreads the connections, and no two threads share a queue.
    struct Loop {
        asio::io_context io{1};
        std::unique_ptr<tcp::acceptor> acceptor;
    };
    HttpConfig config;
    Handler handler;
    AccessLog log;
    std::unique_ptr<ssl::context> tls; // set when the service speaks HTTPS
    std::vector<std::unique_ptr<Loop>> loops;
    // Where requests that block (writes, sign-ins) run: as many threads as the loops.
    asio::thread_pool blocking;
    explicit Impl(int threads) : blocking(static_cast<std::size_t>(threads < 1 ? 1 : threads)) {}
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    std::atomic<int> inFlight{0};
    std::atomic<int> connections{0};

    void Accept(Loop& loop);
};

namespace {

// A request whose handling throws gets a 500, never the end of the service; `reply` is
// called once either way.
void Guarded(const HttpServer::Handler& handler, const ApiRequest& request,
             HttpServer::Reply reply) {
    auto answered = std::make_shared<bool>(false);
    try {
        handler(request, [answered, reply](ApiResponse response) {
            *answered = true;
            reply(std::move(response));
        });
    } catch (const std::exception&) {
        if (!*answered)
            reply(ApiResponse{500, R"({"error":"the service could not answer this request"})"});
    }
}

std::string Escaped(std::string_view s) {
    return nlohmann::json(std::string(s))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

tcp::socket& SocketOf(PlainStream& s) {
    return s.socket();
}
tcp::socket& SocketOf(TlsStream& s) {
    return beast::get_lowest_layer(s).socket();
}
beast::tcp_stream& TcpOf(PlainStream& s) {
    return s;
}
beast::tcp_stream& TcpOf(TlsStream& s) {
    return beast::get_lowest_layer(s);
}

// One connection, over plain TCP or TLS: requests read one after another (keep-alive).
template <class Stream> class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    template <class... TlsContext>
    Session(tcp::socket socket, HttpServer::Impl& server, TlsContext&... tls)
        : stream_(std::move(socket), tls...), server_(server) {
        ++server_.connections;
        beast::error_code ec;
        const auto remote = SocketOf(stream_).remote_endpoint(ec);
        address_ = ec ? std::string("unknown") : remote.address().to_string();
    }
    ~Session() { --server_.connections; }

    void Run() {
        asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
            if constexpr (std::is_same_v<Stream, TlsStream>) {
                TcpOf(self->stream_)
                    .expires_after(std::chrono::seconds(self->server_.config.readTimeoutSeconds));
                self->stream_.async_handshake(ssl::stream_base::server,
                                              [self](beast::error_code ec) {
                                                  if (ec)
                                                      return self->Close();
                                                  self->Read();
                                              });
            } else {
                self->Read();
            }
        });
    }

private:
    void Read() {
        parser_.emplace();
        parser_->body_limit(server_.config.maxBodyBytes);
        parser_->header_limit(16 * 1024);
        // The first byte may take the idle time; the whole request must then arrive in time.
        TcpOf(stream_).expires_after(std::chrono::seconds(
            first_ ? server_.config.readTimeoutSeconds : server_.config.idleTimeoutSeconds));
        first_ = false;
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&Session::OnRead, this->shared_from_this()));
    }

    void OnRead(beast::error_code ec, std::size_t) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == asio::error::operation_aborted)
            return Close();
        if (ec == http::error::body_limit) {
            ApiResponse tooLarge{413, R"({"error":"the body is too large"})"};
            return Write(tooLarge, false, "", "", std::chrono::steady_clock::now());
        }
        if (ec) {
            ApiResponse bad{400, R"({"error":"malformed HTTP request"})"};
            return Write(bad, false, "", "", std::chrono::steady_clock::now());
        }
        const auto started = std::chrono::steady_clock::now();
        auto& req = parser_->get();
        ApiRequest request;
        request.method = std::string(req.method_string());
        request.target = std::string(req.target());
        request.body = std::move(req.body());
        request.authorization = std::string(req[http::field::authorization]);
        request.clientAddress = address_;
        const bool keepAlive = req.keep_alive();
        ++server_.inFlight;
        // The route names the request in the access log (never its path).
        std::string route = server_.log ? Api::RouteOf(request) : std::string();
        if (request.method == "GET" ||
            (server_.config.answersOnLoop && server_.config.answersOnLoop(request))) {
            // Reads (and writes the storage takes without blocking) are answered here, at once
            // or once the storage has answered this loop.
            trace_ = StageTrace::Start(request.method != "GET");
            std::optional<StageTrace::Scope> traced;
            if (trace_)
                traced.emplace(trace_);
            Guarded(server_.handler, request,
                    [self = this->shared_from_this(), method = request.method, keepAlive, started,
                     route = std::move(route)](ApiResponse response) {
                        --self->server_.inFlight;
                        self->Write(response, keepAlive && !self->server_.stopping, method, route,
                                    started);
                    });
            return;
        }
        // Writes wait for the disk (or a password hash): they run on the blocking pool, so the
        // event loop goes on answering its other connections meanwhile.
        asio::post(server_.blocking, [self = this->shared_from_this(), request = std::move(request),
                                      keepAlive, started, route = std::move(route)]() mutable {
            Guarded(self->server_.handler, request,
                    [self, method = request.method, keepAlive, started,
                     route = std::move(route)](ApiResponse response) {
                        asio::post(self->stream_.get_executor(),
                                   [self, response = std::move(response), method, keepAlive,
                                    started, route]() {
                                       --self->server_.inFlight;
                                       self->Write(response, keepAlive && !self->server_.stopping,
                                                   method, route, started);
                                   });
                    });
        });
    }

    void Write(const ApiResponse& response, bool keepAlive, const std::string& method,
               const std::string& route, std::chrono::steady_clock::time_point started) {
        // The whole answer in one buffer, for one send: the head is ours alone (the content
        // type is always one of the service's own), so it needs no serializer.
        wire_.clear();
        wire_ += "HTTP/1.1 ";
        wire_ += std::to_string(response.status);
        wire_ += ' ';
        const auto reason = http::obsolete_reason(static_cast<http::status>(response.status));
        wire_.append(reason.data(), reason.size());
        wire_ += "\r\nServer: driftlane-cloud\r\nContent-Type: ";
        wire_ += response.contentType;
        wire_ += "\r\nContent-Length: ";
        wire_ += std::to_string(response.body.size());
        wire_ += keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
        wire_ += response.body;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (server_.log) {
            // Never the path (it names a user) nor any header: tokens travel in them.
            server_.log("{\"method\":" + Escaped(method) + ",\"route\":" + Escaped(route) +
                        ",\"status\":" + std::to_string(response.status) +
                        ",\"bytes\":" + std::to_string(response.body.size()) +
                        ",\"ms\":" + std::to_string(seconds * 1000.0) +
                        ",\"client\":" + Escaped(address_) + "}");
        }
        TcpOf(stream_).expires_after(std::chrono::seconds(server_.config.readTimeoutSeconds));
        asio::async_write(
            stream_, asio::buffer(wire_),
            [self = this->shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                if (self->trace_)
                    std::exchange(self->trace_, nullptr)->Finish();
                if (ec || !keepAlive)
                    return self->Close();
                self->Read();
            });
    }

    void Close() {
        beast::error_code ec;
        SocketOf(stream_).shutdown(tcp::socket::shutdown_send, ec);
        TcpOf(stream_).close();
    }

    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpServer::Impl& server_;
    std::string address_;
    std::string wire_;                  // the answer being sent
    std::shared_ptr<StageTrace> trace_; // of the request being answered, when tracing
    bool first_ = true;
};

} // namespace

void HttpServer::Impl::Accept(Loop& loop) {
    loop.acceptor->async_accept(loop.io, [this, &loop](beast::error_code ec, tcp::socket s) {
        if (stopping || ec == asio::error::operation_aborted)
            return;
        if (!ec && tls)
            std::make_shared<Session<TlsStream>>(std::move(s), *this, *tls)->Run();
        else if (!ec)
            std::make_shared<Session<PlainStream>>(std::move(s), *this)->Run();
        Accept(loop);
    });
}

HttpServer::HttpServer(HttpConfig config, Handler handler, AccessLog log)
    : impl_(std::make_unique<Impl>(config.blockingThreads > 0 ? config.blockingThreads
                                                              : config.threads)) {
    impl_->config = std::move(config);
    impl_->handler = std::move(handler);
    impl_->log = std::move(log);
}

HttpServer::~HttpServer() {
    Stop(0);
}

bool HttpServer::Start(std::string& error) {
    if (!impl_->threads.empty()) {
        error = "the server is running already";
        return false;
    }
    impl_->loops.clear(); // those of an earlier run
    beast::error_code ec;
    if (!impl_->config.tlsCertificateFile.empty()) {
        auto tls = std::make_unique<ssl::context>(ssl::context::tls_server);
        tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1);
        tls->use_certificate_chain_file(impl_->config.tlsCertificateFile, ec);
        if (!ec)
            tls->use_private_key_file(impl_->config.tlsKeyFile, ssl::context::pem, ec);
        if (ec) {
            error = "cannot use the TLS certificate or key: " + ec.message();
            return false;
        }
        impl_->tls = std::move(tls);
    }
    const auto address = asio::ip::make_address(impl_->config.address, ec);
    if (ec) {
        error = "not an address: " + impl_->config.address;
        return false;
    }
    using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
    const int n = impl_->config.threads < 1 ? 1 : impl_->config.threads;
    tcp::endpoint endpoint(address, impl_->config.port);
    for (int i = 0; i < n; ++i) {
        auto loop = std::make_unique<Impl::Loop>();
        loop->acceptor = std::make_unique<tcp::acceptor>(loop->io);
        tcp::acceptor& acceptor = *loop->acceptor;
        acceptor.open(endpoint.protocol(), ec);
        if (!ec)
            acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec)
            acceptor.set_option(ReusePort(true), ec);
        if (!ec)
            acceptor.bind(endpoint, ec);
        if (!ec)
            acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = "cannot listen on " + impl_->config.address + ":" +
                    std::to_string(endpoint.port()) + ": " + ec.message();
            impl_->loops.clear();
            return false;
        }
        // The first socket picks the port when asked for any; the others share it.
        endpoint.port(acceptor.local_endpoint().port());
        impl_->loops.push_back(std::move(loop));
    }
    boundPort_ = endpoint.port();
    for (auto& loop : impl_->loops) {
        impl_->Accept(*loop);
        impl_->threads.emplace_back([l = loop.get()] {
            LoopScope scope(l->io);
            l->io.run();
        });
    }
    return true;
}

void HttpServer::Stop(int graceSeconds) {
    if (impl_->threads.empty())
        return;
    impl_->stopping = true;
    for (auto& loop : impl_->loops)
        asio::post(loop->io, [l = loop.get()] {
            beast::error_code ec;
            l->acceptor->close(ec);
        });
    // Requests being answered finish; idle keep-alive connections are closed by the stop below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(graceSeconds);
    while (impl_->inFlight > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    impl_->blocking.join();
    for (auto& loop : impl_->loops)
        loop->io.stop();
    for (auto& t : impl_->threads)
        t.join();
    impl_->threads.clear();
    // The loops themselves stay until the server goes: a backend may still post the answer of
    // a write that outlived the grace to one (it is dropped unrun).
}

} // namespace dl::server
