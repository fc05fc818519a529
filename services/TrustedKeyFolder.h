#pragma once
// The public keys of the installations that share one cloud folder, so that an account made
// on one data folder signs in on another: each installation's local accounts sign their ID
// tokens with a key of their own (the secret half never leaves its data folder) and register
// the public half here, and the embedded identity trusts every key found here.
//
// Whoever can write this folder can make tokens that are trusted, as whoever can write the
// cloud folder can rewrite the saves, so the folder is made owner-only (0700) and its files
// 0600, and a key is trusted only from a regular file of ours that nobody else can write, in a
// folder of ours that nobody else can write, named after the key it holds
// ("<64 hex digits>.key" holding those 32 bytes). Anything else is skipped with a log line.
#include <string>
#include <vector>

#include "cloudstore/IdToken.h"

namespace dl {

class TrustedKeyFolder {
public:
    explicit TrustedKeyFolder(std::string folder) : folder_(std::move(folder)) {}

    // Adds `key` (nothing to do when it is there). False, with the reason, when it cannot.
    bool Register(const cloudstore::PublicKey& key, std::string* error = nullptr);
    // Every key that passes the checks above.
    [[nodiscard]] std::vector<cloudstore::PublicKey> Keys() const;

    [[nodiscard]] const std::string& Folder() const { return folder_; }
    [[nodiscard]] static std::string FileName(const cloudstore::PublicKey& key);

private:
    std::string folder_;
};

} // namespace dl
