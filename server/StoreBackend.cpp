/*
 * Serves the backend interface from two embedded JSON stores, one for the cloud tree and one for
 * accounts. Open must succeed for both before a backend exists, so the other methods use the store
 * pointers unchecked. Tree reads and writes go straight to the tree store, and its outcomes are
 * turned into Status values. Account calls take the mutex first and address records by an encoded
 * e-mail. Deferred writes start on an event loop, finish on the store's thread and return to that
 * same loop with their reply.
 */
#include "server/StoreBackend.h"

#include <iostream>

#include <boost/asio/post.hpp>

#include "server/EventLoop.h"

namespace dl::server {

namespace {
// Child names may not hold '.', '#', '$', '[', ']' or '/', which e-mail addresses can: the
// accounts are keyed by the address in hex.
std::string EmailKey(const std::string& email) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string key = "byEmail/";
    // Two digits per byte, high half first: "a@b" becomes "byEmail/614062". The bytes are read as
    // unsigned because a negative char would index outside the digit table. Case is kept, so "A@b"
    // is a different account from "a@b".
    for (unsigned char c : email) {
        key += hex[c >> 4];
        key += hex[c & 15];
    }
    return key;
}
} // namespace

std::unique_ptr<StoreBackend> StoreBackend::Open(const std::filesystem::path& dir,
                                                 std::string& error) {
    auto backend = std::unique_ptr<StoreBackend>(new StoreBackend());
    std::optional<cloudstore::StoreError> storeError;
    backend->tree_ = cloudstore::JsonTreeStore::Open(dir / "tree", storeError);
    if (!backend->tree_) {
        error = "cannot open the store in " + (dir / "tree").string() + ": " +
                (storeError ? storeError->message : "unknown error");
        return nullptr;
    }
    backend->accounts_ = cloudstore::JsonTreeStore::Open(dir / "accounts", storeError);
    if (!backend->accounts_) {
        error = "cannot open the accounts in " + (dir / "accounts").string() + ": " +
                (storeError ? storeError->message : "unknown error");
        return nullptr;
    }
    return backend;
}

// An address already on record gives Conflict and its record stays untouched. The address is not
// stored in the record; FindAccountByEmail fills it in from its argument.
Status StoreBackend::CreateAccount(const Account& account) {
    std::lock_guard lock(mutex_);
    const std::string path = EmailKey(account.email);
    if (accounts_->Get(path))
        return Status::Conflict;
    Json record = {{"id", account.id},
                   {"displayName", account.displayName},
                   {"passwordHash", account.passwordHash}};
    std::optional<cloudstore::StoreError> error;
    return accounts_->Set(path, std::move(record), error) ? Status::Ok : Status::Unavailable;
}

// Fields absent from the record read as empty, and a record without an id counts as NotFound.
// `out` may be partly filled by then, so go by the status.
Status StoreBackend::FindAccountByEmail(const std::string& email, Account& out) {
    std::lock_guard lock(mutex_);
    const std::optional<Json> record = accounts_->Get(EmailKey(email));
    if (!record || !record->is_object())
        return Status::NotFound;
    out.email = email;
    out.id = record->value("id", "");
    out.displayName = record->value("displayName", "");
    out.passwordHash = record->value("passwordHash", "");
    return out.id.empty() ? Status::NotFound : Status::Ok;
}

// A missing node is not an error: the status is still Ok and `out` is empty.
Status StoreBackend::Read(const std::string& path, std::optional<Json>& out) {
    out = tree_->Get(path);
    return Status::Ok;
}

Status StoreBackend::Query(const std::string& path, const cloudstore::Query& query, Children& out) {
    out = tree_->Children(path, query);
    return Status::Ok;
}

// Appends to `out` without clearing it. The brackets are written even when the store refuses the
// query, so the text is usable only if the status is Ok.
Status StoreBackend::QueryText(const std::string& path, const cloudstore::Query& query,
                               std::string& out) {
    out += '[';
    const bool ok = tree_->VisitChildren(path, query, [&](std::string_view key, const Json& value) {
        AppendChild(key, value, out);
    });
    out += ']';
    return ok ? Status::Ok : Status::Unsupported;
}

Status StoreBackend::Write(const std::string& path, const Json& value) {
    std::optional<cloudstore::StoreError> error;
    return tree_->Set(path, value, error) ? Status::Ok : Status::Unavailable;
}

Status StoreBackend::Seed(const std::string& path, const Json& children) {
    const Status written = Write(path, children);
    if (written != Status::Ok)
        return written;
    std::optional<cloudstore::StoreError> error;
    // The seed is durable in the log already: a snapshot that fails only leaves it there.
    if (!tree_->Compact(error))
        std::cerr << "driftlane-cloud: the seeded store stays uncompacted: "
                  << (error ? error->message : "unknown error") << "\n";
    return Status::Ok;
}

bool StoreBackend::WritesLater(const std::string& path) const {
    (void)path;
    return true;
}

void StoreBackend::WriteLater(const std::string& path, const Json& value, StatusReply reply) {
    // Looked up here, on the caller's thread, because the callback below runs on a thread of the
    // store. The loop is kept as a raw pointer and must outlive the writes still pending.
    boost::asio::io_context* loop = CurrentLoop();
    if (loop == nullptr) {
        reply(Write(path, value)); // no loop to answer on: this thread waits
        return;
    }
    // The store answers on the thread that synced the group; the reply belongs on the loop.
    tree_->SetLater(
        path, value, [loop, reply = std::move(reply)](const cloudstore::StoreError* error) mutable {
            // Reduced to a plain value before posting, so the lambda on the loop does not depend
            // on the store's error object.
            const Status status = error == nullptr ? Status::Ok : Status::Unavailable;
            boost::asio::post(*loop, [reply = std::move(reply), status] { reply(status); });
        });
}

} // namespace dl::server
