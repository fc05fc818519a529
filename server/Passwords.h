#pragma once
// Password hashes for the service's accounts: argon2id through libsodium, in its self-describing
// string form (algorithm, cost and salt travel with the hash, so costs can rise later).
#include <optional>
#include <string>
#include <string_view>

namespace dl::server {

struct PasswordCost {
    unsigned long long ops;
    std::size_t memoryBytes;
    // libsodium's interactive figures: about 0.1 s and 64 MiB a hash on a desktop core.
    static PasswordCost Interactive();
    // The smallest cost argon2id accepts; for tests only.
    static PasswordCost Minimal();
};

// Nothing when the hash could not be computed (out of memory).
[[nodiscard]] std::optional<std::string> HashPassword(std::string_view password, PasswordCost cost);
// Constant-time in the password; false for a malformed hash.
[[nodiscard]] bool VerifyPassword(std::string_view password, const std::string& hash);

} // namespace dl::server
