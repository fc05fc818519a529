/*
 * Signs and checks the service's two kinds of token with one key pair, kept as a seed on disk.
 * Open comes first: it loads or creates the key, loads a configured previous key and installs the
 * clock the other methods read. Issuing turns claims into a token signed by the current key;
 * checking tries that key, then the previous one. Verified sessions are remembered in a table
 * under a reader-writer lock, so a repeated session skips the signature check until it expires.
 */
#include "server/ServiceTokens.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cloudstore/IdToken.h"

namespace dl::server {

// Signing uses `key`; `previous` is a public half only, so it can check signatures but not make
// them.
struct ServiceTokens::Keys {
    cloudstore::SigningKey key;
    std::optional<cloudstore::PublicKey> previous;
};

namespace {

// The key file holds the 32-byte seed the key pair is rebuilt from.
std::optional<cloudstore::SigningKey> ReadKey(const std::filesystem::path& file,
                                              std::string& error) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file test below then
    // turns down; O_NOFOLLOW makes a symbolic link fail here.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // An empty error without a key means the file is absent. Open generates a key in that case
        // alone, so a file that exists but cannot be read is not replaced.
        error = errno == ENOENT ? "" : std::strerror(errno);
        return std::nullopt;
    }
    // One byte more than a seed, so that an oversized file shows: a 40-byte file reads as 33 bytes
    // and is refused, as a 31-byte one is.
    std::uint8_t seed[cloudstore::SigningKey::kSeedBytes + 1];
    struct stat st {};
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = ::read(fd, seed, sizeof seed);
    ::close(fd);
    std::optional<cloudstore::SigningKey> key;
    if (n == static_cast<ssize_t>(cloudstore::SigningKey::kSeedBytes))
        key = cloudstore::SigningKey::FromSeed({seed, cloudstore::SigningKey::kSeedBytes});
    std::memset(seed, 0, sizeof seed);
    if (!key)
        error = "not a key file";
    return key;
}

// Written whole under a temporary name with mode 0600, then renamed: never half a key.
bool WriteKey(const std::filesystem::path& file, const cloudstore::SigningKey& key,
              std::string& error) {
    // Beside the target, so the rename stays within one directory. A leftover from an interrupted
    // run is removed first, or O_EXCL would make the open fail.
    const std::string temp = file.string() + ".new";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    auto seed = key.Seed();
    // Flushed to disk before the rename, so the final name does not appear ahead of its contents.
    const bool ok = fd >= 0 &&
                    ::write(fd, seed.data(), seed.size()) == static_cast<ssize_t>(seed.size()) &&
                    ::fsync(fd) == 0;
    std::memset(seed.data(), 0, seed.size());
    // Taken before close, which may overwrite errno; a failed rename reports its own.
    const int saved = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        error = std::strerror(ok ? errno : saved);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<ServiceTokens> ServiceTokens::Open(const std::filesystem::path& keyFile,
                                                   TokenConfig config, std::string& error) {
    auto tokens = std::unique_ptr<ServiceTokens>(new ServiceTokens());
    tokens->config_ = std::move(config);
    std::string why;
    std::optional<cloudstore::SigningKey> key = ReadKey(keyFile, why);
    if (!key && why.empty()) {
        key = cloudstore::SigningKey::Generate();
        if (!WriteKey(keyFile, *key, why)) {
            error = "cannot write the signing key " + keyFile.string() + ": " + why;
            return nullptr;
        }
    } else if (!key) {
        error = "cannot read the signing key " + keyFile.string() + ": " + why;
        return nullptr;
    }
    tokens->keys_ = std::make_shared<Keys>(Keys{*key, std::nullopt});
    if (!tokens->config_.previousKeyFile.empty()) {
        const std::optional<cloudstore::SigningKey> previous =
            ReadKey(tokens->config_.previousKeyFile, why);
        // Unlike the current key, an absent previous key is an error: a generated one could not
        // match tokens already handed out.
        if (!previous) {
            error = "cannot read the previous signing key " +
                    tokens->config_.previousKeyFile.string() + ": " +
                    (why.empty() ? "no such file" : why);
            return nullptr;
        }
        tokens->keys_->previous = previous->publicKey;
    }
    tokens->now = [] {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
    };
    return tokens;
}

namespace {
// The current key first; during a rotation, the previous one for tokens it signed.
cloudstore::TokenError VerifyWithEither(const ServiceTokens::Keys& keys, std::string_view token,
                                        const cloudstore::VerifyOptions& options,
                                        cloudstore::IdTokenClaims& claims) {
    cloudstore::TokenError e =
        cloudstore::VerifyIdToken(token, keys.key.publicKey, options, &claims);
    // Only a bad signature leads to the second key; any other error from the current key stands.
    // The second result replaces the first.
    if (e == cloudstore::TokenError::BadSignature && keys.previous)
        e = cloudstore::VerifyIdToken(token, *keys.previous, options, &claims);
    return e;
}
} // namespace

std::string ServiceTokens::IssueIdToken(const Account& account) {
    const long long t = now();
    cloudstore::IdTokenClaims claims{
        config_.issuer, config_.webClientId, account.id, t, t + config_.idTokenSeconds,
        account.email,  account.displayName, ""};
    return cloudstore::SignIdToken(claims, keys_->key);
}

std::optional<Identity> ServiceTokens::VerifyIdToken(const std::string& token,
                                                     std::string& reason) {
    cloudstore::IdTokenClaims claims;
    const cloudstore::TokenError e =
        VerifyWithEither(*keys_, token, {config_.webClientId, config_.issuer, now()}, claims);
    if (e != cloudstore::TokenError::None) {
        reason = std::string(cloudstore::ToString(e));
        return std::nullopt;
    }
    return Identity{claims.subject, claims.email, claims.name, claims.picture};
}

std::string ServiceTokens::IssueSession(const Identity& identity) {
    const long long t = now();
    // VerifySession must build the same audience string. Only the uid goes in as identity; the
    // profile fields stay empty.
    cloudstore::IdTokenClaims claims{config_.issuer,
                                     config_.issuer + "/session",
                                     identity.uid,
                                     t,
                                     t + config_.sessionSeconds,
                                     "",
                                     "",
                                     ""};
    return cloudstore::SignIdToken(claims, keys_->key);
}

std::optional<std::string> ServiceTokens::VerifySession(const std::string& token,
                                                        std::string& reason) {
    const long long t = now();
    {
        // A hit needs an expiry strictly after t; an expired entry falls through to the full
        // check, which supplies the reason. The block ends the shared lock before the exclusive
        // one is taken below, since a shared_mutex cannot be upgraded and would deadlock.
        std::shared_lock lock(sessionsMutex_);
        const auto it = sessions_.find(token);
        if (it != sessions_.end() && it->second.expiresAt > t)
            return it->second.uid;
    }
    cloudstore::IdTokenClaims claims;
    const std::string audience = config_.issuer + "/session";
    const cloudstore::TokenError e =
        VerifyWithEither(*keys_, token, {audience, config_.issuer, t}, claims);
    if (e != cloudstore::TokenError::None) {
        reason = std::string(cloudstore::ToString(e));
        return std::nullopt;
    }
    if (claims.subject.empty()) {
        reason = "no subject";
        return std::nullopt;
    }
    // Taken only after the signature check, so readers are not held up by it. Two threads may
    // verify the same token at once; the second just stores the same values again.
    std::unique_lock lock(sessionsMutex_);
    // Bounded: a flood of distinct valid sessions starts the table afresh rather than grow it.
    if (sessions_.size() >= 100000)
        sessions_.clear();
    sessions_[token] = VerifiedSession{claims.subject, claims.expiresAt};
    return claims.subject;
}

} // namespace dl::server
