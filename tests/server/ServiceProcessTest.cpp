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
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>

#include "CloudProcess.h"
#include "support/Postgres.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace dl::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

// One keep-alive connection.
class Client {
public:
    // Connects straight away with the throwing overload, so a refused connection leaves the
    // constructor as an exception. A test fails on it, and the forked writers below catch it.
    explicit Client(unsigned short port) : stream_(io_) {
        stream_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
    // Sends one request and blocks until the whole response is in, then returns the status and the
    // body as JSON. An HTTP error is an ordinary result here, such as 413; a connection that
    // closes or breaks throws instead, and the forked writers rely on that to end their loops.
    std::pair<int, Json> Call(http::verb verb, const std::string& target,
                              const std::string& body = "", const std::string& session = "") {
        http::request<http::string_body> req{verb, target, 11};
        req.set(http::field::host, "127.0.0.1");
        // An empty session sends no Authorization header at all, as sign-up and the health check
        // need.
        if (!session.empty())
            req.set(http::field::authorization, "Bearer " + session);
        req.body() = body;
        // Derives Content-Length from the body, so it has to follow the assignment of the body.
        req.prepare_payload();
        http::write(stream_, req);
        http::response<http::string_body> res;
        // The buffer is a member because a read may take in bytes past the end of this response.
        // Those belong to the next response on the same connection and would be lost with a local
        // buffer.
        http::read(stream_, buffer_, res);
        // With false as the last argument a body that is not JSON gives a discarded value rather
        // than an exception, so the caller still gets the status.
        return {res.result_int(), Json::parse(res.body(), nullptr, false)};
    }
    tcp::socket& Socket() { return stream_.socket(); }

private:
    // Declared before the stream, which is built on it and has to be destroyed first.
    asio::io_context io_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
};

// Creates an account, signs in for an ID token and trades that for a session, then returns the
// user id and the session token. The statuses are not looked at: a missing token comes back as an
// empty string.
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
    // The cap leaves ample room for the small saves below and is half the length of the string
    // sent later to exceed it.
    CloudProcess service(dir.Path(), {"--max-body", "2048"});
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
    {
        // The metrics count what was answered, in the Prometheus text format.
        http::request<http::string_body> req{http::verb::get, "/metrics", 11};
        req.set(http::field::host, "127.0.0.1");
        // A separate raw connection, because Client::Call parses the body as JSON and would lose
        // the plain text the metrics come in.
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), service.Port()));
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        // The five saves above are the whole count. The route label stops at /v1/db, without the
        // collection or the user id. This scrape has to stay ahead of the oversized PUT below,
        // which goes to the same route.
        EXPECT_NE(
            res.body().find("driftlane_requests_total{route=\"PUT /v1/db\",status=\"200\"} 5"),
            std::string::npos)
            << res.body();
        EXPECT_NE(res.body().find("driftlane_request_seconds_count{route=\"PUT /v1/db\"} 5"),
                  std::string::npos);
    }
    // The string alone is 4096 characters against a cap of 2048, so the size decides the answer
    // and not the content.
    EXPECT_EQ(client
                  .Call(http::verb::put, "/v1/db/saves/" + uid,
                        Json{{"saveID", std::string(4096, 'x')}}.dump(), session)
                  .first,
              413);

    // A client that sends half a request and then nothing is cut off.
    Client slow(service.Port());
    // The headers are complete and promise 100 bytes, but only the opening brace follows, so the
    // service is left waiting for the other 99.
    const std::string half =
        "PUT /v1/db/saves/x HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n{";
    asio::write(slow.Socket(), asio::buffer(half));
    // A bound on the wait, so a service that never cuts the client off fails the test rather
    // than hanging it.
    timeval limit{10, 0};
    ::setsockopt(slow.Socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte;
    boost::system::error_code ec;
    // Blocks until the peer closes. A byte received would leave the error code clear and fail the
    // check below, so the cut-off has to come without any response text.
    slow.Socket().read_some(asio::buffer(&byte, 1), ec);
    // An orderly close and a reset both count as being cut off.
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();

    const std::string log = service.Errors();
    // This positive check comes first for a reason: on an empty log the three absence checks after
    // it would pass without proving anything.
    EXPECT_NE(log.find("\"route\":\"PUT /v1/db\""), std::string::npos) << log;
    EXPECT_EQ(log.find(session), std::string::npos);
    // Searches for just the beginning of the password, so a truncated one in the log would be
    // caught as well.
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.find(uid), std::string::npos);
    // Both clients are still in scope and hold their sockets, so a clean exit status must not
    // depend on clients hanging up first.
    EXPECT_EQ(service.Terminate(), 0);
}

TEST(CloudService, SpeaksHttpsWithTheGivenCertificate) {
    test::TempDir dir;
    // Makes a throwaway self-signed certificate, valid for one day. The -nodes option leaves the
    // key unencrypted, so no passphrase is needed to load it.
    const test::ProcessResult made =
        test::RunProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                          "-keyout", dir.File("key.pem"), "-out", dir.File("cert.pem"), "-days",
                          "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                         dir.Path());
    // A machine where openssl is missing or fails skips the test instead of failing it.
    if (made.status != 0)
        GTEST_SKIP() << "openssl could not make a certificate: " << made.err;
    // The store gets its own subfolder, apart from the key and certificate files.
    CloudProcess service(dir.Path() + "/store",
                         {"--tls-cert", dir.File("cert.pem"), "--tls-key", dir.File("key.pem")});
    ASSERT_NE(service.Port(), 0);

    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    // A self-signed certificate is its own root, so loading it as the one trusted authority makes
    // the handshake fail if the service presents a certificate it does not vouch for.
    tls.load_verify_file(dir.File("cert.pem"));
    tls.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(io, tls);
    // The layers come up in order: TCP on the lowest layer, then the TLS handshake, then HTTP over
    // the encrypted stream.
    beast::get_lowest_layer(stream).connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), service.Port()));
    stream.handshake(asio::ssl::stream_base::client);
    http::request<http::string_body> req{http::verb::get, "/healthz", 11};
    req.set(http::field::host, "127.0.0.1");
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    EXPECT_EQ(res.result_int(), 200);
    EXPECT_EQ(Json::parse(res.body(), nullptr, false).value("status", ""), "ok");

    // Plain HTTP on the TLS port gets no answer.
    Client plain(service.Port());
    // Whether the service closes the connection or sends bytes that are not HTTP, the read in Call
    // throws.
    EXPECT_ANY_THROW(plain.Call(http::verb::get, "/healthz"));
}

TEST(CloudService, EveryAcknowledgedWriteSurvivesAKill) {
    test::TempDir dir;
    std::string uid, session;
    // Holds only the indexes answered with 200. A write without an answer may or may not have been
    // stored, so nothing can be demanded of it.
    std::set<int> acknowledged;
    {
        CloudProcess service(dir.Path());
        ASSERT_NE(service.Port(), 0);
        Client client(service.Port());
        // Assigned to the outer variables because the id and the session are needed again after
        // this service is gone.
        std::tie(uid, session) = SignUp(client, "k@example.com");
        // A second client writes while the first one's writes are killed mid-stream.
        const pid_t writer = ::fork();
        // The child leaves through _exit, which skips the destructors of the objects it inherited
        // and the test framework's own reporting, so both stay with the parent.
        if (writer == 0) {
            // Writes until the service dies under it; never returns into the test.
            try {
                // The child opens its own connection. On the inherited one the bytes of two
                // processes would mix in a single HTTP stream.
                Client c(service.Port());
                // These keys are n1000 and up, so they never collide with k0 to k149. The loop has
                // no end of its own; it stops when Call throws because the service is gone.
                for (int i = 1000;; ++i)
                    c.Call(http::verb::put, "/v1/db/saves/" + uid + "/n" + std::to_string(i), "1",
                           session);
            } catch (...) {
            }
            ::_exit(0);
        }
        // Each key holds its own index, k7 the number 7, so the check after the restart notices a
        // value under the wrong key as well as a missing one.
        for (int i = 0; i < 150; ++i)
            if (client
                    .Call(http::verb::put, "/v1/db/saves/" + uid + "/k" + std::to_string(i),
                          std::to_string(i), session)
                    .first == 200)
                acknowledged.insert(i);
        // The service goes first, while the child may still have a write under way. The child is
        // killed and reaped afterwards so that it does not outlive the test.
        service.Kill();
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    // Without this the loop at the end could run over an empty or partial set and pass without
    // testing much.
    ASSERT_EQ(acknowledged.size(), 150u);
    // Started on the same folder, so what it answers comes from what the killed process left
    // there.
    CloudProcess again(dir.Path());
    ASSERT_NE(again.Port(), 0);
    Client client(again.Port());
    // The session from before the kill is used again, so the sign-in has to survive along with the
    // saves.
    auto [status, body] = client.Call(http::verb::get, "/v1/db/saves/" + uid, "", session);
    ASSERT_EQ(status, 200);
    // The fallback of -1 is outside the range 0 to 149, so a missing key cannot pass for a stored
    // value.
    for (int i : acknowledged)
        EXPECT_EQ(body["value"].value("k" + std::to_string(i), -1), i);
}

// On PostgreSQL the score and save writes are answered on the event loops, once their batch
// has committed: every acknowledged one is there for the next instance, and a SIGTERM while
// another client is still writing stops the service cleanly.
TEST(CloudService, OnPostgresAcknowledgedWritesAreKeptAndAStopMidWriteIsClean) {
    test::Postgres pg;
    if (!pg.Ready())
        GTEST_SKIP() << "PostgreSQL would not start: " << pg.Log();
    test::TempDir dir;
    // Both instances start from this one description, with the same database and the same signing
    // key file, so the second can accept the session issued by the first.
    const auto backend = CloudProcess::OnPostgres(pg.Url(), dir.File("signing.key"));
    std::string uid, session;
    int lastScore = -1;
    {
        CloudProcess service(backend, {"--threads", "2"});
        ASSERT_NE(service.Port(), 0) << service.Errors();
        Client client(service.Port());
        std::tie(uid, session) = SignUp(client, "pg@example.com");
        // The competing writer has an account of its own, so it never touches the entry whose
        // final score is checked.
        const auto [other, otherSession] = SignUp(client, "other@example.com");
        const pid_t writer = ::fork();
        if (writer == 0) {
            try {
                Client c(service.Port());
                // Runs until Call throws once the service stops answering, so writes keep arriving
                // throughout the stop.
                for (int i = 0;; ++i)
                    c.Call(http::verb::put, "/v1/db/leaderboard/" + other,
                           Json{{"highscore", i}}.dump(), otherSession);
            } catch (...) {
            }
            ::_exit(0);
        }
        // Every round overwrites the same entry. lastScore moves only after the 200 was checked,
        // so it ends at 99, the last acknowledged score.
        for (int i = 0; i < 100; ++i) {
            const auto [status, body] =
                client.Call(http::verb::put, "/v1/db/leaderboard/" + uid,
                            Json{{"highscore", i}, {"nickname", "pg"}}.dump(), session);
            ASSERT_EQ(status, 200) << body.dump();
            lastScore = i;
        }
        ASSERT_EQ(
            client.Call(http::verb::put, "/v1/db/saves/" + uid, R"({"commonCurrency":7})", session)
                .first,
            200);
        // The stop is requested before the writer is killed; the other way round the service would
        // already be idle.
        EXPECT_EQ(service.Terminate(), 0) << service.Errors();
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    CloudProcess again(backend, {});
    ASSERT_NE(again.Port(), 0);
    Client client(again.Port());
    auto [status, entry] = client.Call(http::verb::get, "/v1/db/leaderboard/" + uid, "", session);
    ASSERT_EQ(status, 200);
    // Compares the entire stored value, so a stale score, a lost nickname or an extra member would
    // each fail.
    EXPECT_EQ(entry["value"], Json({{"highscore", lastScore}, {"nickname", "pg"}}));
    auto [saveStatus, save] = client.Call(http::verb::get, "/v1/db/saves/" + uid, "", session);
    EXPECT_EQ(save["value"]["commonCurrency"], 7);
}

} // namespace
} // namespace dl::server
