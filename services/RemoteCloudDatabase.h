#pragma once
// The cloud database of a driftlane-cloud service, over HTTP: what the game uses in place of
// the embedded one when the settings name a cloud URL. Requests run one after another on a
// worker thread of their own; their outcomes reach the game through the runtime's main-thread
// queue. Reads that fail for want of an answer are tried again with a growing pause; writes
// are not (the caller decides whether to write again).
#include <mutex>
#include <optional>
#include <string>

#include "platform/CloudDatabase.h"
#include "services/HttpWorker.h"

namespace dl {

class Runtime;

class RemoteCloudDatabase : public CloudDatabase {
public:
    // `baseUrl` like "http://127.0.0.1:8080" (no trailing slash needed).
    RemoteCloudDatabase(Runtime& runtime, std::string baseUrl);
    ~RemoteCloudDatabase() override;

    // The session the identity exchange gave; without one every request is refused.
    void SetSession(std::optional<std::string> sessionToken);

    Operation<DbResult> SetRaw(const std::string& path, std::string json) override;
    Operation<DbReadResult> Get(const std::string& path, const DbQuery& query,
                                CancellationHandle cancel) override;

    // Attempts a read makes before it fails, and the first pause between them (doubling).
    int readAttempts = 3;
    int firstRetryPauseMs = 100;

private:
    [[nodiscard]] std::string Session();

    Runtime& runtime_;
    std::string baseUrl_;
    std::mutex mutex_;
    std::optional<std::string> session_;
    HttpWorker worker_; // last: it stops before the rest goes
};

} // namespace dl
