// driftlane-cloud: accounts, cloud saves and the global leaderboard over HTTP.
//
//   driftlane-cloud --store DIR                 one process, the embedded storage engine
//   driftlane-cloud --postgres URL --key-file K  stateless, any number of instances on one database
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>

#include <CLI/CLI.hpp>

#include "server/Api.h"
#include "server/HttpServer.h"
#include "server/PostgresBackend.h"
#include "server/ServiceTokens.h"
#include "server/StageTrace.h"
#include "server/StoreBackend.h"

using namespace dl::server;

// Checks the options, opens the backend, seeds it if asked, loads the signing key and serves until
// SIGTERM or SIGINT. The checks here return 2 for unusable settings and 1 when the backend,
// seeding, key or listener fails; a stop by signal returns 0.
int main(int argc, char** argv) {
    CLI::App app{"driftlane-cloud: accounts, cloud saves and the leaderboard over HTTP"};
    std::string listen = "127.0.0.1:8080";
    std::string storeDir, postgresUrl, keyFile;
    TokenConfig tokenConfig;
    HttpConfig http;
    int pool = 8;
    bool quiet = false;
    int seedEntries = 0;
    app.add_option("--listen", listen, "address:port to listen on (port 0: any free port)")
        ->capture_default_str();
    auto* store = app.add_option("--store", storeDir, "folder of the embedded store");
    auto* pg =
        app.add_option("--postgres", postgresUrl, "PostgreSQL connection string (libpq form)");
    // At most one of the two backends can be named; the check for two empty strings further down
    // demands at least one.
    store->excludes(pg);
    app.add_option("--key-file", keyFile,
                   "the Ed25519 signing key (created when absent; default DIR/signing.key)");
    app.add_option("--previous-key-file", tokenConfig.previousKeyFile,
                   "during a key rotation: the old key, still accepted for tokens it signed")
        ->check(CLI::ExistingFile);
    app.add_option("--web-client-id", tokenConfig.webClientId,
                   "the audience of ID tokens: the game's web client id")
        ->capture_default_str();
    app.add_option("--threads", http.threads, "request threads")->check(CLI::Range(1, 256));
    app.add_option("--pool", pool,
                   "PostgreSQL connections for sign-ins and writes to a member of a save, and as "
                   "many threads to wait on them (reads use one more connection per request "
                   "thread, score and save writes two more)")
        ->check(CLI::Range(1, 256));
    app.add_option("--max-body", http.maxBodyBytes, "largest request body in bytes")
        ->check(CLI::Range(1024, 16 * 1024 * 1024));
    app.add_option("--read-timeout", http.readTimeoutSeconds,
                   "seconds a client has to send a whole request")
        ->check(CLI::Range(1, 3600));
    auto* cert =
        app.add_option("--tls-cert", http.tlsCertificateFile, "PEM certificate chain: serve HTTPS")
            ->check(CLI::ExistingFile);
    auto* key = app.add_option("--tls-key", http.tlsKeyFile, "PEM private key of --tls-cert")
                    ->check(CLI::ExistingFile);
    // The two options require each other, so a certificate without its key, or the reverse, is
    // refused while parsing.
    cert->needs(key);
    key->needs(cert);
    app.add_flag("--quiet", quiet, "no access log");
    app.add_option("--seed-leaderboard", seedEntries,
                   "replace the leaderboard with N made-up entries before serving (load tests)")
        ->check(CLI::Range(0, 10000000));
    CLI11_PARSE(app, argc, argv);

    // The last colon splits the value, so an address may hold colons itself: "[::1]:8080" gives
    // "[::1]" and "8080".
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos) {
        std::cerr << "--listen: expected address:port, got " << listen << "\n";
        return 2;
    }
    http.address = listen.substr(0, colon);
    try {
        // stoi throws for text that is no number or does not fit an int. A value such as 70000
        // parses, so the range check throws by hand to reach the same message.
        const int port = std::stoi(listen.substr(colon + 1));
        if (port < 0 || port > 65535)
            throw std::out_of_range("port");
        http.port = static_cast<std::uint16_t>(port);
    } catch (const std::exception&) {
        std::cerr << "--listen: not a port: " << listen.substr(colon + 1) << "\n";
        return 2;
    }
    if (storeDir.empty() && postgresUrl.empty()) {
        std::cerr << "give --store DIR or --postgres URL\n";
        return 2;
    }
    // Only the embedded store has a default key path: `--store data` uses data/signing.key.
    if (keyFile.empty()) {
        if (storeDir.empty()) {
            std::cerr << "--postgres needs --key-file (every instance must share the key)\n";
            return 2;
        }
        keyFile = storeDir + "/signing.key";
    }

    // Signals are taken by the main thread alone, with sigwait, so the request threads never
    // see them.
    sigset_t signals;
    // This must come before anything starts a thread, because new threads inherit the signal mask.
    // It also lets sigwait collect the signals: unblocked, they would end the process by their
    // default action.
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a connection the client has closed then fails with an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    // With PostgreSQL the larger of the two settings wins: 16 request threads and a pool of 8 give
    // 16 blocking threads. With the store it is half the request threads but at least 2, so 16
    // give 8 and 1 gives 2.
    if (!postgresUrl.empty()) {
        http.blockingThreads = std::max(pool, http.threads);
    } else {
        // Writes to the tree wait on no thread (the store's own commit thread syncs their
        // groups and the answers come back to the loops): only sign-ins and new accounts,
        // which hash a password, use the blocking threads.
        http.blockingThreads = std::max(2, http.threads / 2);
    }
    std::string error;
    std::unique_ptr<Backend> backend;
    if (!storeDir.empty())
        backend = StoreBackend::Open(storeDir, error);
    else
        backend = PostgresBackend::Open(postgresUrl, pool, error);
    if (!backend) {
        std::cerr << "driftlane-cloud: " << error << "\n";
        return 1;
    }
    // Seeding is done before the server exists, so no request can see the board being replaced.
    if (seedEntries > 0) {
        Json board = Json::object();
        for (int i = 0; i < seedEntries; ++i) {
            // Room for "seed", seven digits and the terminator, 12 bytes. The option's limit of
            // 10000000 entries makes 9999999 the highest index, which still has seven digits. The
            // zero padding makes text order equal number order.
            char key[16];
            std::snprintf(key, sizeof key, "seed%07d", i);
            // Scores spread wide with many ties, as real boards have.
            const long long score = (static_cast<long long>(i) * 7919) % 500000;
            // Entry 100 gets 791900 % 500000 = 291900 as its score and 97300 as its performance.
            // The scores start over after 500000 entries, so entries 0 and 500000 tie at 0. The
            // product is taken in long long because high indexes would overflow an int.
            board[key] = Json{{"highscore", score},
                              {"performance", score / 3},
                              {"nickname", std::string("player ") + std::to_string(i)},
                              {"platform", "load"}};
        }
        if (backend->Seed("leaderboard", board) != Status::Ok) {
            std::cerr << "driftlane-cloud: could not seed the leaderboard\n";
            return 1;
        }
    }
    auto tokens = ServiceTokens::Open(keyFile, tokenConfig, error);
    if (!tokens) {
        std::cerr << "driftlane-cloud: " << error << "\n";
        return 1;
    }
    // The server's callbacks hold references to these objects, so they are declared before it and
    // destroyed after it.
    Metrics metrics;
    Api api(*backend, *tokens, metrics);
    std::mutex logMutex;
    http.answersOnLoop = [&api](const ApiRequest& request) { return api.AnswersOnLoop(request); };
    HttpServer server(
        http,
        [&](const ApiRequest& request, HttpServer::Reply reply) {
            // The start time and the route travel with the reply, which may come after this
            // handler has returned. The measured time therefore includes any wait for the backend.
            const auto started = std::chrono::steady_clock::now();
            api.Handle(request, [&metrics, route = Api::RouteOf(request), started,
                                 reply = std::move(reply)](ApiResponse response) {
                // Recorded before the response is moved into the reply, while its status can still
                // be read. The time is in seconds: 25 ms is recorded as 0.025.
                metrics.Record(route, response.status,
                               std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                             started)
                                   .count());
                reply(std::move(response));
            });
        },
        quiet ? HttpServer::AccessLog()
              : [&](const std::string& line) {
                    // Lines can come from several request threads at once; the lock keeps each one
                    // whole.
                    std::lock_guard lock(logMutex);
                    std::cerr << line << '\n';
                });
    if (!server.Start(error)) {
        std::cerr << "driftlane-cloud: " << error << "\n";
        return 1;
    }
    // The one line a script waits for.
    std::cout << "listening on " << http.address << ":" << server.BoundPort() << std::endl;

    // A signal that arrived during startup is still pending because it was blocked, so sigwait
    // returns with it at once.
    int signal = 0;
    sigwait(&signals, &signal);
    std::cerr << "driftlane-cloud: stopping (signal " << signal << ")\n";
    server.Stop(10);
    StageTrace::WriteFile();
    // The store answers the writes it still holds before the loops they answer on go.
    backend.reset();
    return 0;
}
