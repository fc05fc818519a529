// driftlane-cloud as a process on loopback: HTTP keep-alive, the body cap, slow clients cut off,
// an access log without secrets, a graceful stop, and every acknowledged write kept through a
// SIGKILL.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "support/Process.h"
#include "support/TempDir.h"

namespace dl::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

// The service started on a free port; stopped (SIGTERM) when the object goes.
class Service {
public:
    explicit Service(const std::string& storeDir, std::vector<std::string> extra = {}) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            return;
        std::vector<std::string> argv = {test::SiblingProgram("driftlane-cloud"),
                                         "--store",
                                         storeDir,
                                         "--listen",
                                         "127.0.0.1:0",
                                         "--read-timeout",
                                         "1"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            std::vector<char*> cargv;
            for (auto& a : argv)
                cargv.push_back(a.data());
            cargv.push_back(nullptr);
            ::execv(cargv[0], cargv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        err_ = err[0];
        // "listening on 127.0.0.1:PORT"
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        const auto colon = line.rfind(':');
        if (line.rfind("listening on", 0) == 0 && colon != std::string::npos)
            port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
    }
    ~Service() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0)
            ::close(err_);
    }

    [[nodiscard]] unsigned short Port() const { return port_; }
    // Sends SIGTERM and waits; the exit status, or -1.
    int Terminate() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // What the service wrote to its standard error so far (the access log).
    std::string Errors() {
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(err_, buffer, sizeof buffer)) > 0)
            errors_.append(buffer, static_cast<std::size_t>(n));
        return errors_;
    }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    unsigned short port_ = 0;
    std::string errors_;
};

// One keep-alive connection.
class Client {
public:
    explicit Client(unsigned short port) : stream_(io_) {
        stream_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
    std::pair<int, Json> Call(http::verb verb, const std::string& target,
                              const std::string& body = "", const std::string& session = "") {
        http::request<http::string_body> req{verb, target, 11};
        req.set(http::field::host, "127.0.0.1");
        if (!session.empty())
            req.set(http::field::authorization, "Bearer " + session);
        req.body() = body;
        req.prepare_payload();
        http::write(stream_, req);
        http::response<http::string_body> res;
        http::read(stream_, buffer_, res);
        return {res.result_int(), Json::parse(res.body(), nullptr, false)};
    }
    tcp::socket& Socket() { return stream_.socket(); }

private:
    asio::io_context io_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
};

std::pair<std::string, std::string> SignUp(Client& c, const std::string& email) {
    const Json account = {
        {"displayName", "Player"}, {"email", email}, {"password", "hunter2hunter2"}};
    c.Call(http::verb::post, "/v1/accounts", account.dump());
    auto [status, signIn] = c.Call(http::verb::post, "/v1/accounts/signin",
                                   Json{{"email", email}, {"password", "hunter2hunter2"}}.dump());
    auto [s2, identity] = c.Call(http::verb::post, "/v1/identity/signin",
                                 Json{{"idToken", signIn.value("idToken", "")}}.dump());
    return {identity["user"].value("id", ""), identity.value("sessionToken", "")};
}

TEST(CloudService, KeepAliveBodyCapSlowClientsAndAQuietLog) {
    test::TempDir dir;
    Service service(dir.Path(), {"--max-body", "2048"});
    ASSERT_NE(service.Port(), 0);
    Client client(service.Port());
    auto [uid, session] = SignUp(client, "a@example.com");
    ASSERT_FALSE(session.empty());
    // Many requests on one connection.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(client
                      .Call(http::verb::put, "/v1/db/saves/" + uid,
                            Json{{"commonCurrency", i}}.dump(), session)
                      .first,
                  200);
    EXPECT_EQ(client.Call(http::verb::get, "/healthz").first, 200);
    EXPECT_EQ(client
                  .Call(http::verb::put, "/v1/db/saves/" + uid,
                        Json{{"saveID", std::string(4096, 'x')}}.dump(), session)
                  .first,
              413);

    // A client that sends half a request and then nothing is cut off.
    Client slow(service.Port());
    const std::string half =
        "PUT /v1/db/saves/x HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n{";
    asio::write(slow.Socket(), asio::buffer(half));
    // A bound on the wait, so a service that never cuts the client off fails the test rather
    // than hanging it.
    timeval limit{10, 0};
    ::setsockopt(slow.Socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte;
    boost::system::error_code ec;
    slow.Socket().read_some(asio::buffer(&byte, 1), ec);
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();

    const std::string log = service.Errors();
    EXPECT_NE(log.find("\"route\":\"PUT /v1/db\""), std::string::npos) << log;
    EXPECT_EQ(log.find(session), std::string::npos);
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.find(uid), std::string::npos);
    EXPECT_EQ(service.Terminate(), 0);
}

TEST(CloudService, EveryAcknowledgedWriteSurvivesAKill) {
    test::TempDir dir;
    std::string uid, session;
    std::set<int> acknowledged;
    {
        Service service(dir.Path());
        ASSERT_NE(service.Port(), 0);
        Client client(service.Port());
        std::tie(uid, session) = SignUp(client, "k@example.com");
        // A second client writes while the first one's writes are killed mid-stream.
        const pid_t writer = ::fork();
        if (writer == 0) {
            // Writes until the service dies under it; never returns into the test.
            try {
                Client c(service.Port());
                for (int i = 1000;; ++i)
                    c.Call(http::verb::put, "/v1/db/saves/" + uid + "/n" + std::to_string(i), "1",
                           session);
            } catch (...) {
            }
            ::_exit(0);
        }
        for (int i = 0; i < 150; ++i)
            if (client
                    .Call(http::verb::put, "/v1/db/saves/" + uid + "/k" + std::to_string(i),
                          std::to_string(i), session)
                    .first == 200)
                acknowledged.insert(i);
        service.Kill();
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    ASSERT_EQ(acknowledged.size(), 150u);
    Service again(dir.Path());
    ASSERT_NE(again.Port(), 0);
    Client client(again.Port());
    auto [status, body] = client.Call(http::verb::get, "/v1/db/saves/" + uid, "", session);
    ASSERT_EQ(status, 200);
    for (int i : acknowledged)
        EXPECT_EQ(body["value"].value("k" + std::to_string(i), -1), i);
}

} // namespace
} // namespace dl::server
