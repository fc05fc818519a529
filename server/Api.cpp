/*
 * Turns a received request into a status and a body: Route picks a handler by path and method, and
 * the handler checks its input before it calls the backend or the token service. Signing in to an
 * account yields an ID token, the ID token buys a session token, and the database paths demand the
 * session token. A database write or ordered query may finish after the call returns; the caller's
 * reply is then moved into the backend's callback and Route returns nothing, so that a request is
 * not answered twice.
 */
#include "server/Api.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sodium.h>

#include "server/AccessRule.h"

namespace dl::server {

namespace {

// Texts from the request (a parameter's name, a stored value) may hold bytes that are not
// UTF-8: they are written as U+FFFD rather than stop the answer.
ApiResponse Reply(int status, const Json& body) {
    return {status, body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json"};
}

ApiResponse Refuse(int status, const std::string& reason) {
    return Reply(status, Json{{"error", reason}});
}

ApiResponse Unavailable() {
    return Refuse(503, "the storage is unavailable; try again");
}

// An ordered query's answer: `body` holds {"children":[...] when it worked.
ApiResponse QueryAnswer(Status status, std::string body) {
    // The text arrives without its last brace: no matches come in as {"children":[] and leave as
    // {"children":[]}. On another status the text is dropped, as it may hold no array at all.
    switch (status) {
    case Status::Ok:
        body += '}';
        return {200, std::move(body), "application/json"};
    case Status::Unsupported:
        return Refuse(400, "this query is not served here");
    default:
        return Unavailable();
    }
}

ApiResponse WriteAnswer(Status status) {
    switch (status) {
    case Status::Ok:
        return Reply(200, Json{{"ok", true}});
    case Status::Invalid:
        return Refuse(400, "the value does not fit there");
    case Status::Unsupported:
        return Refuse(404, "no such node");
    default:
        return Unavailable();
    }
}

bool HasControlBytes(std::string_view s) {
    // The cast matters where char is signed: the UTF-8 lead byte 0xC3 would read as -61, fall
    // below 0x20 and have accented names refused.
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::optional<Json> ParseObject(const std::string& body) {
    // With exceptions off, malformed text gives a discarded value instead of a throw. Arrays,
    // numbers and null are turned away too, so callers can look up keys at once.
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

std::string Text(const Json& o, const char* key) {
    const auto it = o.find(key);
    // A missing key and a value of another type both come back empty, so callers need only one
    // test for "not given".
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string Lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF. Account creation and sign-in must both pass the e-mail through here, or a stored
    // address would not match.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool PlausibleEmail(const std::string& e) {
    const auto at = e.find('@');
    // One '@' with text on both sides: "a@b" passes, "@b" fails at > 0, and "a@" fails because at
    // + 1 equals the size. The npos test must come before the arithmetic on `at`.
    return e.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < e.size() &&
           e.find('/') == std::string::npos && e.find('@', at + 1) == std::string::npos &&
           !HasControlBytes(e) && e.find(' ') == std::string::npos;
}

std::string NewAccountId() {
    unsigned char bytes[12];
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char hex[] = "0123456789abcdef";
    std::string id = "u";
    // Two digits a byte, high half first (0xaf gives "af"), so an id is "u" and 24 hex digits. It
    // holds no slash and can stand as a single name in a path.
    for (unsigned char b : bytes) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id;
}

std::string BearerToken(const std::string& header) {
    constexpr std::string_view prefix = "Bearer ";
    // The prefix is matched with its exact case and its one space. "Bearer " with nothing after it
    // gives an empty string, the same as no header, which Database refuses with 401.
    return header.size() > prefix.size() && header.compare(0, prefix.size(), prefix) == 0
               ? header.substr(prefix.size())
               : std::string();
}

// One query parameter: name=value pairs split at '&', both percent-decoded.
bool ParseQueryString(const std::string& query,
                      std::vector<std::pair<std::string, std::string>>& out) {
    std::size_t start = 0;
    while (start < query.size()) {
        std::size_t amp = query.find('&', start);
        if (amp == std::string::npos)
            amp = query.size();
        // Splitting comes before decoding, so an encoded %26 or %3D stays inside its name or
        // value. For "a=1&b", the pairs are ("a", "1") and ("b", ""), since a pair without '='
        // gets an empty value.
        const std::string_view pair(query.data() + start, amp - start);
        const std::size_t eq = pair.find('=');
        std::string name, value;
        if (!PercentDecode(pair.substr(0, eq), name, true) ||
            (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), value, true)))
            return false;
        // Nameless pairs, such as the gap in "a=1&&b=2", are skipped. Repeated names are all kept
        // in order, and Database lets the last one win.
        if (!name.empty())
            out.emplace_back(std::move(name), std::move(value));
        start = amp + 1;
    }
    return true;
}

} // namespace

bool PercentDecode(std::string_view in, std::string& out, bool plusIsSpace) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // Both digits must be there: "%41" has size 3 and passes at i = 0, while "%4" has size
            // 2 and is refused.
            if (i + 2 >= in.size())
                return false;
            const auto nibble = [](char h) -> int {
                if (h >= '0' && h <= '9')
                    return h - '0';
                if (h >= 'a' && h <= 'f')
                    return h - 'a' + 10;
                if (h >= 'A' && h <= 'F')
                    return h - 'A' + 10;
                return -1;
            };
            const int hi = nibble(in[i + 1]), lo = nibble(in[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            // "%41" gives 4 * 16 + 1 = 65, 'A'. The result is not decoded again, so "%2541"
            // becomes the text "%41".
            c = static_cast<char>(hi * 16 + lo);
            if (c == '\0')
                return false;
            // Skips the two digits; the loop's own ++i then steps past the '%'.
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        } else if (c == '\0') {
            return false; // a NUL sent as it is reads no better than one sent as %00
        }
        out += c;
    }
    return true;
}

// The backend, tokens and metrics are held by reference and must outlive the Api. An address gets
// four times an account's allowance, as several users may share one: with the defaults, a burst of
// 20 and one more every 3 seconds.
Api::Api(Backend& backend, Tokens& tokens, Metrics& metrics, ApiConfig config)
    : backend_(backend), tokens_(tokens), metrics_(metrics), config_(config),
      perAccount_(config.signInBurst, config.signInRefillSeconds),
      perAddress_(config.signInBurst * 4, config.signInRefillSeconds / 4) {}

std::string Api::RouteOf(const ApiRequest& request) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    // "/v1/db/a/b?x=1" is reported as "/v1/db" after the method, and an unlisted path as "other",
    // so the names a client puts in its path stay out of the result.
    if (path.rfind("/v1/db/", 0) == 0 || path == "/v1/db")
        return request.method + " /v1/db";
    if (path == "/v1/accounts" || path == "/v1/accounts/signin" || path == "/v1/identity/signin" ||
        path == "/healthz" || path == "/metrics")
        return request.method + " " + path;
    return "other";
}

bool Api::AnswersOnLoop(const ApiRequest& request) const {
    if (request.method != "PUT" || request.target.rfind("/v1/db/", 0) != 0)
        return false;
    // The prefix is 7 characters long. Without a '?', find gives npos and the length is still huge
    // after the subtraction, so substr takes all that is left.
    const std::string_view raw =
        std::string_view(request.target).substr(7, request.target.find('?') - 7);
    std::string path;
    // The path is decoded just as Database does it, so both ask about the same node. A malformed
    // one gives false, and the request is refused later in the ordinary way.
    return PercentDecode(raw, path, false) && backend_.WritesLater(path);
}

ApiResponse Api::Handle(const ApiRequest& request) {
    // The dereference holds because Route returns nothing only after handing on `later`, which is
    // null here.
    return *Route(request, nullptr);
}

void Api::Handle(const ApiRequest& request, Done reply) {
    // `reply` is moved from only on the paths where Route returns nothing, so it is still whole
    // when an answer comes back at once.
    if (std::optional<ApiResponse> now = Route(request, &reply))
        reply(std::move(*now));
}

std::optional<ApiResponse> Api::Route(const ApiRequest& request, Done* later) {
    const std::size_t q = request.target.find('?');
    const std::string path = request.target.substr(0, q);
    const std::string query = q == std::string::npos ? "" : request.target.substr(q + 1);

    if (path == "/healthz" && request.method == "GET")
        return backend_.Healthy() ? Reply(200, Json{{"status", "ok"}})
                                  : Reply(503, Json{{"status", "storage unavailable"}});
    if (path == "/metrics" && request.method == "GET")
        return ApiResponse{200, metrics_.Render(), "text/plain; version=0.0.4"};
    if (path == "/v1/accounts" && request.method == "POST")
        return CreateAccount(request);
    if (path == "/v1/accounts/signin" && request.method == "POST")
        return SignIn(request);
    if (path == "/v1/identity/signin" && request.method == "POST")
        return IdentitySignIn(request);
    // Only database paths answer a wrong method with 405; a wrong method on the fixed routes above
    // falls through to the 404.
    if (path.rfind("/v1/db/", 0) == 0) {
        if (request.method != "GET" && request.method != "PUT")
            return Refuse(405, "the database takes GET and PUT");
        return Database(request, path.substr(7), query, later);
    }
    return Refuse(404, "no such resource");
}

ApiResponse Api::CreateAccount(const ApiRequest& request) {
    const std::optional<Json> body = ParseObject(request.body);
    if (!body)
        return Refuse(400, "the body must be a JSON object");
    const std::string name = Text(*body, "displayName");
    const std::string email = Lower(Text(*body, "email"));
    const std::string password = Text(*body, "password");
    if (name.empty() || name.size() > 64 || HasControlBytes(name))
        return Refuse(400, "displayName must be 1 to 64 characters without control characters");
    if (!PlausibleEmail(email))
        return Refuse(400, "email is not an e-mail address");
    if (password.size() < 8 || password.size() > 1024)
        return Refuse(400, "password must be 8 to 1024 characters");
    // Taken after the cheap checks, so a mistyped form costs no attempt, and before the costly
    // password hash. The "create " prefix keeps these keys apart from those of sign-in.
    if (!perAddress_.Allow("create " + request.clientAddress))
        return Refuse(429, "too many attempts; wait a minute");
    const std::optional<std::string> hash = HashPassword(password, config_.passwordCost);
    if (!hash)
        return Refuse(503, "cannot hash the password now; try again");
    Account account{NewAccountId(), email, name, *hash};
    switch (backend_.CreateAccount(account)) {
    case Status::Ok:
        return Reply(201, Json{{"id", account.id}});
    case Status::Conflict:
        return Refuse(409, "an account with this e-mail exists");
    default:
        return Unavailable();
    }
}

ApiResponse Api::SignIn(const ApiRequest& request) {
    const std::optional<Json> body = ParseObject(request.body);
    if (!body)
        return Refuse(400, "the body must be a JSON object");
    const std::string email = Lower(Text(*body, "email"));
    const std::string password = Text(*body, "password");
    if (email.empty() || password.empty() || password.size() > 1024)
        return Refuse(400, "email and password are required");
    // Both limits are taken before the password is checked, so a guesser pays for every try.
    if (!perAddress_.Allow("signin " + request.clientAddress) ||
        !perAccount_.Allow("signin " + email))
        return Refuse(429, "too many sign-in attempts; wait a minute");
    Account account;
    const Status status = backend_.FindAccountByEmail(email, account);
    if (status == Status::Unavailable)
        return Unavailable();
    // An unknown e-mail and a wrong password share one answer. The status is tested first because
    // `account` is filled in only when it is Ok.
    if (status != Status::Ok || !VerifyPassword(password, account.passwordHash))
        return Refuse(401, "wrong e-mail or password");
    return Reply(200, Json{{"idToken", tokens_.IssueIdToken(account)}});
}

ApiResponse Api::IdentitySignIn(const ApiRequest& request) {
    const std::optional<Json> body = ParseObject(request.body);
    if (!body)
        return Refuse(400, "the body must be a JSON object");
    const std::string idToken = Text(*body, "idToken");
    if (idToken.empty())
        return Refuse(400, "idToken is required");
    std::string reason;
    const std::optional<Identity> identity = tokens_.VerifyIdToken(idToken, reason);
    if (!identity)
        return Refuse(401, "the ID token is not valid: " + reason);
    Json user = {{"id", identity->uid},
                 {"email", identity->email},
                 {"providers", Json::array({Json{{"displayName", identity->displayName},
                                                 {"photoUrl", identity->photoUrl}}})}};
    // The session is issued from the verified identity; nothing else in the request body is used.
    return Reply(200, Json{{"user", user}, {"sessionToken", tokens_.IssueSession(*identity)}});
}

std::optional<ApiResponse> Api::Database(const ApiRequest& request, const std::string& rawPath,
                                         const std::string& query, Done* later) {
    const std::string session = BearerToken(request.authorization);
    if (session.empty())
        return Refuse(401, "sign in first (Authorization: Bearer <session token>)");
    std::string reason;
    const std::optional<std::string> uid = tokens_.VerifySession(session, reason);
    if (!uid)
        return Refuse(401, "the session is not valid: " + reason);

    std::string path;
    std::vector<std::string> parts;
    // Decoding precedes splitting, so %2F separates names just as a plain slash does, and the
    // access rules judge the same path the backend is given. A '+' stays a plus here.
    if (!PercentDecode(rawPath, path, false) || !SplitPath(path, parts) || parts.empty())
        return Refuse(400, "the path is not valid");

    if (request.method == "PUT") {
        if (!query.empty())
            return Refuse(400, "a write takes no query");
        // The right to write is settled before the body is parsed. The uid comes from the verified
        // session, never from the path.
        if (!MayWrite(*uid, parts))
            return Refuse(403, "you may write only your own save and leaderboard entry");
        Json value = Json::parse(request.body, nullptr, false);
        if (value.is_discarded())
            return Refuse(400, "the body is not JSON");
        if (!FitsAt(parts, value))
            return Refuse(400, "the value does not have the shape of what lives there");
        if (later) {
            // From here the callback owns the reply, and the backend may call it even before
            // WriteLater returns. The empty result tells Handle not to answer as well.
            backend_.WriteLater(path, value, [reply = std::move(*later)](Status status) {
                reply(WriteAnswer(status));
            });
            return std::nullopt;
        }
        return WriteAnswer(backend_.Write(path, value));
    }

    if (!MayRead(*uid, parts))
        return Refuse(403, "you may read only your own save and the leaderboard");
    std::vector<std::pair<std::string, std::string>> params;
    if (!ParseQueryString(query, params))
        return Refuse(400, "the query string is not valid");
    cloudstore::Query q;
    bool ordered = false;
    for (const auto& [name, value] : params) {
        if (name == "orderBy") {
            const Json j = Json::parse(value, nullptr, false);
            // Both orderBy=%22highscore%22 and orderBy=highscore name the child highscore: text
            // that is not a JSON string is taken as it stands.
            q.orderByChild = !j.is_discarded() && j.is_string() ? j.get<std::string>() : value;
            ordered = true;
        } else if (name == "startAt" || name == "endAt") {
            // Bounds, unlike orderBy, must be valid JSON: 100 is a number, "abc" needs its quotes,
            // and a bare abc is refused.
            Json j = Json::parse(value, nullptr, false);
            if (j.is_discarded() || j.is_object() || j.is_array())
                return Refuse(400, name + " must be a JSON number, string, boolean or null");
            (name == "startAt" ? q.startAt : q.endAt) = std::move(j);
        } else if (name == "limitToLast") {
            char* end = nullptr;
            const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
            // Decoded values hold no NUL, so *end is '\0' only when the whole text was read; "10x"
            // stops at the x. The sign test is needed because strtoull accepts "-5" and wraps it,
            // and an overflow gives the largest value, which the upper bound refuses.
            if (value.empty() || *end != '\0' || value[0] == '-' || n == 0 || n > 1000)
                return Refuse(400, "limitToLast must be a whole number from 1 to 1000");
            q.limitToLast = static_cast<std::size_t>(n);
        } else {
            return Refuse(400, "unknown query parameter " + name);
        }
    }
    if (!ordered && (q.startAt || q.endAt || q.limitToLast))
        return Refuse(400, "startAt, endAt and limitToLast need orderBy");
    if (ordered) {
        if (q.orderByChild.empty() || q.orderByChild.find('/') != std::string::npos)
            return Refuse(400, "orderBy must name one child");
        // The backend appends the array to this opening and QueryAnswer adds the closing brace, so
        // the children need not be built into one Json object first.
        std::string body = "{\"children\":";
        if (later) {
            backend_.QueryTextLater(path, q, std::move(body),
                                    [reply = std::move(*later)](Status status, std::string text) {
                                        reply(QueryAnswer(status, std::move(text)));
                                    });
            return std::nullopt;
        }
        // A statement of its own, so the text is complete before it is moved into QueryAnswer.
        const Status status = backend_.QueryText(path, q, body);
        return QueryAnswer(status, std::move(body));
    }
    std::optional<Json> value;
    switch (backend_.Read(path, value)) {
    case Status::Ok:
        // A path with no value answers 200 with null rather than 404, so a user without a save
        // gets a normal answer.
        return Reply(200, Json{{"value", value ? std::move(*value) : Json(nullptr)}});
    case Status::Unsupported:
        return Refuse(404, "no such node");
    default:
        return Unavailable();
    }
}

} // namespace dl::server
