/*
 * Turns database reads and writes into HTTP requests, and the answers back into database results.
 * A call builds its whole request on the calling thread, including a copy of the session, and
 * queues it on worker_. The worker sends it, judges the answer through Outcome and posts the
 * result to runtime_, where the operation completes. SetSession has to run before the calls that
 * should carry the session, since a queued request keeps the one it was built with.
 */
#include "services/RemoteCloudDatabase.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/Runtime.h"
#include "services/HttpJsonClient.h"

namespace dl {

namespace {

using Json = nlohmann::json;

// How an answer of the service maps onto the database's outcomes.
DbResult Outcome(const HttpAnswer& answer) {
    // 200 is Completed, no answer (status 0) or 5xx is Failed, and the rest is CompletedWithError.
    // Get repeats a read only on Failed, so a refusal such as 403 ends it at once.
    DbResult r;
    if (answer.status == 200) {
        r.outcome = DbOutcome::Completed;
        return r;
    }
    if (answer.status == 0 || answer.status >= 500) {
        r.outcome = DbOutcome::Failed;
        r.error = DbError{"unavailable", answer.status == 0 ? answer.error
                                                            : "the cloud answered " +
                                                                  std::to_string(answer.status)};
        return r;
    }
    r.outcome = DbOutcome::CompletedWithError;
    // With exceptions turned off, malformed text parses to a discarded value that is not an
    // object, so the reason falls back to the status: a 404 with an empty body gives
    // "invalid-path" and "HTTP 404".
    const Json body = Json::parse(answer.body, nullptr, false);
    const std::string reason =
        body.is_object() && body.contains("error") && body["error"].is_string()
            ? body["error"].get<std::string>()
            : "HTTP " + std::to_string(answer.status);
    const char* code = answer.status == 401   ? "unauthenticated"
                       : answer.status == 403 ? "permission-denied"
                       : answer.status == 413 ? "too-large"
                       : answer.status == 429 ? "rate-limited"
                       : answer.status == 404 ? "invalid-path"
                                              : "invalid-request";
    r.error = DbError{code, reason};
    return r;
}

// Bounds travel as JSON text so their type survives: a text bound 5 is sent with quotes, a number
// 5 without.
std::string BoundText(const DbBound& bound) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                return "null";
            else
                return Json(v).dump();
        },
        bound);
}

std::string QueryString(const DbQuery& q) {
    // Bounds and the limit only mean something along an order, so without orderByChild they are
    // left out and the plain value is read.
    if (q.orderByChild.empty())
        return {};
    std::string s = "?orderBy=" + EscapeQueryValue(Json(q.orderByChild).dump());
    if (q.startAt)
        s += "&startAt=" + EscapeQueryValue(BoundText(*q.startAt));
    if (q.endAt)
        s += "&endAt=" + EscapeQueryValue(BoundText(*q.endAt));
    if (q.limitToLast)
        s += "&limitToLast=" + std::to_string(*q.limitToLast);
    return s;
}

} // namespace

RemoteCloudDatabase::RemoteCloudDatabase(Runtime& runtime, std::string baseUrl)
    : runtime_(runtime), baseUrl_(std::move(baseUrl)) {
    // The paths added later start with a slash, so all trailing ones go: "host//" becomes "host".
    while (!baseUrl_.empty() && baseUrl_.back() == '/')
        baseUrl_.pop_back();
}

RemoteCloudDatabase::~RemoteCloudDatabase() = default;

void RemoteCloudDatabase::SetSession(std::optional<std::string> sessionToken) {
    std::lock_guard lock(mutex_);
    session_ = std::move(sessionToken);
}

// Returns a copy, so the lock is held only for the read and not while a request is built or sent.
std::string RemoteCloudDatabase::Session() {
    std::lock_guard lock(mutex_);
    return session_.value_or("");
}

Operation<DbResult> RemoteCloudDatabase::SetRaw(const std::string& path, std::string json) {
    Completer<DbResult> done;
    Operation<DbResult> op = done.GetOperation();
    HttpJsonRequest request;
    request.method = "PUT";
    request.url = baseUrl_ + "/v1/db/" + EscapePath(path);
    request.body = std::move(json);
    request.bearer = Session();
    worker_.Enqueue([this, request = std::move(request), done]() mutable {
        const DbResult result = Outcome(SendHttp(request));
        runtime_.Post([done, result]() mutable { done.Complete(result); });
    });
    return op;
}

Operation<DbReadResult> RemoteCloudDatabase::Get(const std::string& path, const DbQuery& query,
                                                 CancellationHandle cancel) {
    Completer<DbReadResult> done;
    Operation<DbReadResult> op = done.GetOperation();
    HttpJsonRequest request;
    request.url = baseUrl_ + "/v1/db/" + EscapePath(path) + QueryString(query);
    request.bearer = Session();
    // These are read now, not in the task: query is the caller's reference and may be gone by
    // then, and the public retry settings may change while the request waits in the queue.
    const bool ordered = !query.orderByChild.empty();
    const int attempts = readAttempts < 1 ? 1 : readAttempts;
    const int firstPause = firstRetryPauseMs;
    worker_.Enqueue([this, request = std::move(request), done, cancel, ordered, attempts,
                     firstPause]() mutable {
        HttpAnswer answer;
        DbResult outcome;
        // With 3 attempts and a first pause of 100 ms, a read that keeps failing is sent, waits
        // 100, is sent, waits 200, is sent and gives up. The pauses block the worker, so requests
        // queued behind this one wait too.
        for (int attempt = 0, pause = firstPause;; ++attempt, pause *= 2) {
            answer = SendHttp(request);
            outcome = Outcome(answer);
            if (outcome.outcome != DbOutcome::Failed || attempt + 1 >= attempts)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
        DbReadResult result;
        static_cast<DbResult&>(result) = outcome;
        if (result.Ok()) {
            const Json body = Json::parse(answer.body, nullptr, false);
            // A 200 whose body is not a JSON object becomes an error here, after the retry loop,
            // so it is not tried again.
            if (!body.is_object()) {
                result.outcome = DbOutcome::CompletedWithError;
                result.error = DbError{"invalid-answer", "the cloud's answer is not JSON"};
            } else if (ordered) {
                // The children list keeps the service's order, while a JSON object sorts by key;
                // callers that need the ranking must use children, not rawJson.
                Json object = Json::object();
                for (const Json& child : body.value("children", Json::array())) {
                    if (!child.is_object() || !child.contains("key") || !child["key"].is_string())
                        continue;
                    const std::string key = child["key"].get<std::string>();
                    const Json value = child.value("value", Json());
                    result.snapshot.children.push_back(DbChild{key, value.dump()});
                    object[key] = value;
                }
                // With no matching child, rawJson keeps its default, just as for a missing value
                // in the unordered read below.
                if (!result.snapshot.children.empty())
                    result.snapshot.rawJson = object.dump();
            } else {
                // A missing value and a null one are treated alike. {"value":{"a":1}} gives
                // rawJson {"a":1} and a child a with "1"; a plain number or text gives rawJson and
                // no children.
                const Json value = body.value("value", Json());
                if (!value.is_null()) {
                    result.snapshot.rawJson = value.dump();
                    if (value.is_object())
                        for (const auto& [key, v] : value.items())
                            result.snapshot.children.push_back(DbChild{key, v.dump()});
                }
            }
        }
        // Cancellation is asked for on the main thread, so it is read there too.
        runtime_.Post([done, cancel, result = std::move(result)]() mutable {
            // Cancelling does not stop the request or its retries; it only replaces the result at
            // delivery, so the operation still completes.
            if (cancel.IsCancelled()) {
                DbReadResult dropped;
                dropped.outcome = DbOutcome::CompletedWithError;
                dropped.error = DbError{"cancelled", "the read was cancelled"};
                done.Complete(std::move(dropped));
                return;
            }
            done.Complete(std::move(result));
        });
    });
    return op;
}

} // namespace dl
