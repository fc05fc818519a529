#pragma once
// The cloud database on this machine: the storage engine (cloudstore/) in a folder of its own,
// `cloud/` beside the save by default. Two data folders that share one cloud folder sync
// through it as two phones would through a hosted one (one process opens it at a time).
//
// Access rule, checked when a request is made: a signed-in user may write saves/<uid> and
// leaderboard/<uid> (and below), read saves/<uid> (and below) and all of leaderboard; anything
// else, or no signed-in user, completes with the error "permission-denied". Other error codes:
// "invalid-path", "invalid-json", "invalid-query", "cancelled"; "unavailable" (outcome Failed)
// when the folder could not be opened or a write could not be made durable.
//
// Requests run in order on a worker thread. Their completions arrive through the runtime's
// main-thread queue (Delivery::MainThread, the default; after the scripted delay in frames), or
// straight from the worker thread (Delivery::WorkerThread, or when no runtime runs). Destroy
// the database before the runtime.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/CloudDatabase.h"

namespace dl {

class Runtime;
namespace cloudstore {
class JsonTreeStore;
struct Query;
} // namespace cloudstore

class EmbeddedCloudDatabase : public CloudDatabase {
public:
    // Opens (creating) the store in `folder`. When that fails the reason is logged and every
    // request fails with "unavailable".
    explicit EmbeddedCloudDatabase(const std::string& folder = DefaultFolder());
    ~EmbeddedCloudDatabase() override;
    EmbeddedCloudDatabase(const EmbeddedCloudDatabase&) = delete;
    EmbeddedCloudDatabase& operator=(const EmbeddedCloudDatabase&) = delete;

    // `cloud` in the data folder (platform/Files.h).
    [[nodiscard]] static std::string DefaultFolder();

    [[nodiscard]] bool IsOpen() const { return store_ != nullptr; }

    // The user requests are made for (the account code sets it at sign-in and sign-out).
    void SetSignedInUser(std::optional<std::string> uid) { user_ = std::move(uid); }
    [[nodiscard]] const std::optional<std::string>& SignedInUser() const { return user_; }

    enum class Delivery { MainThread, WorkerThread };
    void SetDelivery(Delivery delivery) { delivery_ = delivery; }

    // Where requests run: on the worker thread (the default), or inside the call that makes
    // them, so that with Delivery::WorkerThread a request has completed when SetRaw / Get
    // returns (for benchmarks of the request path without the thread hop). Set it before the
    // first request.
    enum class Execution { Worker, CallingThread };
    void SetExecution(Execution execution) { execution_ = execution; }

    // --- fault injection for tests ---
    enum class Fault { None, Fail, Error, Cancel };
    struct Script {
        Fault fault = Fault::None;
        std::string errorCode = "injected"; // for Fault::Error
        int delayFrames = 0;                // extra frames before the completion arrives
    };
    // The next request ends as scripted (a faulted request does not touch the store).
    void ScriptNextRequest(Script script) { scripted_.push_back(std::move(script)); }
    // Extra frames before every completion (main-thread delivery).
    void SetDelayFrames(int frames) { delayFrames_ = frames < 0 ? 0 : frames; }
    // Blocks until every request made so far has run on the worker (its completion may still
    // wait for frames).
    void WaitIdle();

    // --- CloudDatabase ---
    Operation<DbResult> SetRaw(const std::string& path, std::string json) override;
    Operation<DbReadResult> Get(const std::string& path, const DbQuery& query,
                                CancellationHandle cancel) override;

private:
    // Hands a request to the worker, or runs it at once with Execution::CallingThread (then
    // nothing is wrapped or copied on the way).
    template <class Run> void Enqueue(Run&& run);
    void WorkerLoop();
    Script NextScript();
    // How one request's completion travels, fixed when the request is made.
    struct Route {
        Delivery delivery;
        Runtime* runtime; // nullptr: no runtime ran
        int delayFrames;
    };
    template <class Complete> static void Deliver(Complete&& complete, const Route& route);
    // A read's answer on its way to the caller.
    struct ReadReply;
    // Answers a read that passed the checks; `fields` (nullptr: none) the members asked typed.
    void RunRead(const std::string& path, const cloudstore::Query& q, bool plain,
                 const DbFieldNames& fields, ReadReply& reply);

    std::unique_ptr<cloudstore::JsonTreeStore> store_;
    std::optional<std::string> user_;
    Delivery delivery_ = Delivery::MainThread;
    Execution execution_ = Execution::Worker;
    std::deque<Script> scripted_;
    int delayFrames_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace dl
