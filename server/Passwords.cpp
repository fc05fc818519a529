/*
 * Wraps libsodium's password hashing, turning its status codes into an empty optional or false.
 */
#include "server/Passwords.h"

#include <sodium.h>

namespace dl::server {

PasswordCost PasswordCost::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::Minimal() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

std::optional<std::string> HashPassword(std::string_view password, PasswordCost cost) {
    // Repeated calls are harmless: sodium_init returns 1 once initialised, so only a negative
    // value means failure.
    if (sodium_init() < 0)
        return std::nullopt;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.ops, cost.memoryBytes,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return std::string(out);
}

bool VerifyPassword(std::string_view password, const std::string& hash) {
    // A valid hash fits in crypto_pwhash_STRBYTES including its final NUL, so a string of that
    // length or more is refused.
    if (sodium_init() < 0 || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

} // namespace dl::server
