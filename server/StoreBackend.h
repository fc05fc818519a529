#pragma once
// The embedded storage engine as the service's backend: the cloud tree in DIR/tree and the
// accounts in DIR/accounts, a store of their own so no database request can reach them.
#include <filesystem>
#include <memory>
#include <mutex>

#include "server/Backend.h"

namespace dl::server {

class StoreBackend : public Backend {
public:
    // Nothing when either store cannot be opened (the reason goes to `error`).
    static std::unique_ptr<StoreBackend> Open(const std::filesystem::path& dir, std::string& error);

    Status CreateAccount(const Account& account) override;
    Status FindAccountByEmail(const std::string& email, Account& out) override;
    Status Read(const std::string& path, std::optional<Json>& out) override;
    Status Query(const std::string& path, const cloudstore::Query& query, Children& out) override;
    // Straight from the store's index to the answer's text: no copies of the children.
    Status QueryText(const std::string& path, const cloudstore::Query& query,
                     std::string& out) override;
    Status Write(const std::string& path, const Json& value) override;
    // Tree writes are handed to the store's group commit and answered on the calling thread's
    // event loop once durable, so a loop never waits for the disk and no thread waits per write.
    [[nodiscard]] bool WritesLater(const std::string& path) const override;
    void WriteLater(const std::string& path, const Json& value, StatusReply reply) override;
    // One write of the whole node (a single record in the log), then a snapshot, so the service
    // starts from a compact folder instead of rewriting it under the first writes it takes.
    Status Seed(const std::string& path, const Json& children) override;
    bool Healthy() override { return true; }

private:
    // The store takes its own reader-writer lock; this one only makes an account's
    // check-and-create one step.
    std::mutex mutex_;
    std::unique_ptr<cloudstore::JsonTreeStore> tree_;
    std::unique_ptr<cloudstore::JsonTreeStore> accounts_;
};

} // namespace dl::server
