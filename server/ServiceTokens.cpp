#include "server/ServiceTokens.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dl::server {

struct ServiceTokens::Keys {
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    unsigned char pub[crypto_sign_PUBLICKEYBYTES];
    ~Keys() { sodium_memzero(secret, sizeof secret); }
};

namespace {

std::string Base64Url(const unsigned char* data, std::size_t size) {
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                    '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool FromBase64Url(std::string_view in, std::string& out) {
    out.assign(in.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), in.data(),
                          in.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return false;
    out.resize(length);
    return true;
}

const std::string& Header() {
    static const std::string header = [] {
        const std::string h = R"({"alg":"EdDSA","typ":"JWT"})";
        return Base64Url(reinterpret_cast<const unsigned char*>(h.data()), h.size());
    }();
    return header;
}

} // namespace

std::unique_ptr<ServiceTokens> ServiceTokens::Open(const std::filesystem::path& keyFile,
                                                   TokenConfig config, std::string& error) {
    if (sodium_init() < 0) {
        error = "libsodium cannot start";
        return nullptr;
    }
    auto tokens = std::unique_ptr<ServiceTokens>(new ServiceTokens());
    tokens->config_ = std::move(config);
    tokens->keys_ = std::make_shared<Keys>();
    Keys& k = *tokens->keys_;
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        const bool ok =
            ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ::read(fd, k.secret, sizeof k.secret) == static_cast<ssize_t>(sizeof k.secret);
        ::close(fd);
        if (!ok) {
            error = "the signing key " + keyFile.string() + " is not a key file";
            return nullptr;
        }
        crypto_sign_ed25519_sk_to_pk(k.pub, k.secret);
    } else if (errno == ENOENT) {
        crypto_sign_keypair(k.pub, k.secret);
        // Written whole under a temporary name, then renamed: a key file is never half there.
        const std::string temp = keyFile.string() + ".new";
        const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool ok =
            out >= 0 &&
            ::write(out, k.secret, sizeof k.secret) == static_cast<ssize_t>(sizeof k.secret) &&
            ::fsync(out) == 0;
        if (out >= 0)
            ::close(out);
        if (!ok || ::rename(temp.c_str(), keyFile.c_str()) != 0) {
            ::unlink(temp.c_str());
            error =
                "cannot write the signing key " + keyFile.string() + ": " + std::strerror(errno);
            return nullptr;
        }
    } else {
        error = "cannot read the signing key " + keyFile.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    tokens->now = [] {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
    };
    return tokens;
}

namespace {

std::string Sign(const ServiceTokens::Keys& k, const Json& claims) {
    const std::string payload = claims.dump();
    const std::string signingInput =
        Header() + "." +
        Base64Url(reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(signingInput.data()),
                         signingInput.size(), k.secret);
    return signingInput + "." + Base64Url(sig, sizeof sig);
}

// The claims of a token signed with our key; nothing with the reason otherwise.
std::optional<Json> Verify(const ServiceTokens::Keys& k, const std::string& token,
                           std::string& reason) {
    if (token.size() > 8192) {
        reason = "too long";
        return std::nullopt;
    }
    const auto dot1 = token.find('.');
    const auto dot2 = dot1 == std::string::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string::npos || token.find('.', dot2 + 1) != std::string::npos) {
        reason = "malformed";
        return std::nullopt;
    }
    std::string header, payload, sig;
    if (!FromBase64Url(std::string_view(token).substr(0, dot1), header) ||
        !FromBase64Url(std::string_view(token).substr(dot1 + 1, dot2 - dot1 - 1), payload) ||
        !FromBase64Url(std::string_view(token).substr(dot2 + 1), sig)) {
        reason = "malformed";
        return std::nullopt;
    }
    const Json h = Json::parse(header, nullptr, false);
    if (h.is_discarded() || !h.is_object() || h.value("alg", "") != "EdDSA") {
        reason = "unsupported algorithm";
        return std::nullopt;
    }
    if (sig.size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                    reinterpret_cast<const unsigned char*>(token.data()), dot2,
                                    k.pub) != 0) {
        reason = "bad signature";
        return std::nullopt;
    }
    Json claims = Json::parse(payload, nullptr, false);
    if (claims.is_discarded() || !claims.is_object()) {
        reason = "malformed";
        return std::nullopt;
    }
    return claims;
}

long long Number(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

std::string Text(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::string ServiceTokens::IssueIdToken(const Account& account) {
    const long long t = now();
    return Sign(*keys_, Json{{"iss", config_.issuer},
                             {"aud", config_.webClientId},
                             {"sub", account.id},
                             {"iat", t},
                             {"exp", t + config_.idTokenSeconds},
                             {"email", account.email},
                             {"name", account.displayName},
                             {"picture", ""}});
}

std::optional<Identity> ServiceTokens::VerifyIdToken(const std::string& token,
                                                     std::string& reason) {
    const std::optional<Json> claims = Verify(*keys_, token, reason);
    if (!claims)
        return std::nullopt;
    if (Text(*claims, "aud") != config_.webClientId) {
        reason = "wrong audience";
        return std::nullopt;
    }
    if (Text(*claims, "iss") != config_.issuer) {
        reason = "wrong issuer";
        return std::nullopt;
    }
    if (Number(*claims, "exp") <= now()) {
        reason = "expired";
        return std::nullopt;
    }
    Identity identity{Text(*claims, "sub"), Text(*claims, "email"), Text(*claims, "name"),
                      Text(*claims, "picture")};
    if (identity.uid.empty()) {
        reason = "no subject";
        return std::nullopt;
    }
    return identity;
}

std::string ServiceTokens::IssueSession(const Identity& identity) {
    const long long t = now();
    return Sign(*keys_, Json{{"iss", config_.issuer},
                             {"aud", config_.issuer + "/session"},
                             {"sub", identity.uid},
                             {"iat", t},
                             {"exp", t + config_.sessionSeconds}});
}

std::optional<std::string> ServiceTokens::VerifySession(const std::string& token,
                                                        std::string& reason) {
    const std::optional<Json> claims = Verify(*keys_, token, reason);
    if (!claims)
        return std::nullopt;
    if (Text(*claims, "aud") != config_.issuer + "/session") {
        reason = "not a session token";
        return std::nullopt;
    }
    if (Number(*claims, "exp") <= now()) {
        reason = "expired";
        return std::nullopt;
    }
    const std::string uid = Text(*claims, "sub");
    if (uid.empty()) {
        reason = "no subject";
        return std::nullopt;
    }
    return uid;
}

} // namespace dl::server
