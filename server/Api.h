#pragma once
// The cloud service's requests, apart from the HTTP transport: accounts, the identity exchange
// and the database, every refusal a status with a JSON reason.
//
//   POST /v1/accounts           {"displayName","email","password"}  -> 201 {"id"}
//   POST /v1/accounts/signin    {"email","password"}                -> 200 {"idToken"}
//   POST /v1/identity/signin    {"idToken"}                         -> 200 {"user","sessionToken"}
//   GET  /v1/db/<path>[?orderBy=&startAt=&endAt=&limitToLast=]      -> 200 {"value"} or
//                                                                      {"children":[{key,value}]}
//   PUT  /v1/db/<path>          any JSON value                      -> 200 {"ok":true}
//   GET  /healthz, /metrics
// Database requests carry "Authorization: Bearer <session token>".
#include <functional>
#include <optional>
#include <string>

#include "server/Backend.h"
#include "server/Metrics.h"
#include "server/Passwords.h"
#include "server/RateLimiter.h"
#include "server/Tokens.h"

namespace dl::server {

struct ApiRequest {
    std::string method;
    std::string target; // path and query, as sent
    std::string body;
    std::string authorization;
    std::string clientAddress;
};

struct ApiResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

struct ApiConfig {
    PasswordCost passwordCost = PasswordCost::Interactive();
    double signInBurst = 5;          // attempts per account and per address ...
    double signInRefillSeconds = 12; // ... refilled one every 12 s (5 a minute)
};

class Api {
public:
    Api(Backend& backend, Tokens& tokens, Metrics& metrics, ApiConfig config = {});

    [[nodiscard]] ApiResponse Handle(const ApiRequest& request);
    // The same, but a leaderboard query may be answered later, on the calling thread's event
    // loop (server/EventLoop.h), the thread going on meanwhile. `reply` is called exactly once.
    using Done = std::function<void(ApiResponse)>;
    void Handle(const ApiRequest& request, Done reply);
    // The route a request belongs to, for metrics and the access log (never the user's path).
    [[nodiscard]] static std::string RouteOf(const ApiRequest& request);
    // Whether a request other than a GET is answered without holding the thread, so it may be
    // handled on an event loop: a database write the backend takes later (Backend::WritesLater).
    [[nodiscard]] bool AnswersOnLoop(const ApiRequest& request) const;

private:
    ApiResponse CreateAccount(const ApiRequest& request);
    ApiResponse SignIn(const ApiRequest& request);
    ApiResponse IdentitySignIn(const ApiRequest& request);
    // The answer, or nothing when `later` is given and was handed on to answer later.
    std::optional<ApiResponse> Route(const ApiRequest& request, Done* later);
    std::optional<ApiResponse> Database(const ApiRequest& request, const std::string& path,
                                        const std::string& query, Done* later);

    Backend& backend_;
    Tokens& tokens_;
    Metrics& metrics_;
    ApiConfig config_;
    RateLimiter perAccount_;
    RateLimiter perAddress_;
};

// "%41b+c" -> "Ab c"; false for a malformed escape or a decoded NUL.
[[nodiscard]] bool PercentDecode(std::string_view in, std::string& out, bool plusIsSpace);

} // namespace dl::server
