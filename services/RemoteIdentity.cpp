/*
 * Checks that the cloud service is up and trades an ID token for a user and a session. Both calls
 * send their request on worker_ and complete their operation through runtime_ on the main thread.
 * A successful sign-in also hands the session to the database, and SignOut takes it away again;
 * database_ may be null, and then the session is dropped.
 */
#include "services/RemoteIdentity.h"

#include <nlohmann/json.hpp>

#include "platform/Runtime.h"
#include "services/HttpJsonClient.h"
#include "services/RemoteCloudDatabase.h"

namespace dl {

namespace {
using Json = nlohmann::json;

// Missing, non-text and empty values all come back as nullopt, so callers need only one test for
// absence.
std::optional<std::string> OptionalText(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string() || it->get<std::string>().empty())
        return std::nullopt;
    return it->get<std::string>();
}
} // namespace

RemoteIdentity::RemoteIdentity(Runtime& runtime, std::string baseUrl, RemoteCloudDatabase* database)
    : runtime_(runtime), baseUrl_(std::move(baseUrl)), database_(database) {
    while (!baseUrl_.empty() && baseUrl_.back() == '/')
        baseUrl_.pop_back();
}

Operation<DependencyCheckResult> RemoteIdentity::CheckDependencies() {
    Completer<DependencyCheckResult> done;
    HttpJsonRequest request;
    request.url = baseUrl_ + "/healthz";
    request.totalTimeoutMs = 5000;
    worker_.Enqueue([this, request = std::move(request), done]() mutable {
        const HttpAnswer answer = SendHttp(request);
        DependencyCheckResult r;
        // The check itself counts as completed even when the service is down; the bad news is
        // carried by status and error.
        r.outcome = SignInOutcome::Completed;
        if (answer.status == 200) {
            r.status = DependencyStatus::Available;
        } else {
            r.status = DependencyStatus::UnavailableOther;
            r.error = answer.status == 0 ? answer.error
                                         : "the cloud answered " + std::to_string(answer.status);
        }
        runtime_.Post([done, r]() mutable { done.Complete(r); });
    });
    return done.GetOperation();
}

Operation<IdentitySignInResult> RemoteIdentity::SignInWithCredential(const Credential& credential) {
    Completer<IdentitySignInResult> done;
    HttpJsonRequest request;
    request.method = "POST";
    request.url = baseUrl_ + "/v1/identity/signin";
    request.body = Json{{"idToken", credential.idToken}}.dump();
    worker_.Enqueue([this, request = std::move(request), done]() mutable {
        const HttpAnswer answer = SendHttp(request);
        IdentitySignInResult r;
        std::optional<std::string> session;
        // Parsed without exceptions before the status is looked at, because both the success and
        // the refusal branch read the body.
        const Json body = Json::parse(answer.body, nullptr, false);
        if (answer.status == 200 && body.is_object() && body.contains("user") &&
            body["user"].is_object() && body["user"].contains("id")) {
            const Json& u = body["user"];
            IdentityUser user;
            user.userId = u.value("id", "");
            user.email = OptionalText(u, "email");
            for (const Json& p : u.value("providers", Json::array()))
                if (p.is_object())
                    user.providerData.push_back(ProviderProfile{
                        "google.com", OptionalText(p, "displayName"), OptionalText(p, "photoUrl")});
            session = OptionalText(body, "sessionToken");
            // Both a user id and a session are required. If either is missing, the outcome stays
            // at its default and only error is set.
            if (!user.userId.empty() && session) {
                r.outcome = SignInOutcome::Completed;
                r.user = std::move(user);
            } else {
                r.error = "the cloud's answer holds no user";
            }
        } else if (answer.status == 0) {
            r.error = "the cloud cannot be reached: " + answer.error;
        } else {
            // A refusal is still an answer, so the outcome is Completed with an error, unlike the
            // unreachable case above, which leaves the outcome at its default.
            r.outcome = SignInOutcome::Completed;
            r.error = body.is_object() && body.contains("error") && body["error"].is_string()
                          ? body["error"].get<std::string>()
                          : "the cloud answered " + std::to_string(answer.status);
        }
        // The session is set before the operation completes, so code that continues from the
        // sign-in can use the database straight away. A failed sign-in leaves an earlier session
        // in place.
        runtime_.Post([this, done, r, session]() mutable {
            if (r.Succeeded() && database_)
                database_->SetSession(session);
            done.Complete(r);
        });
    });
    return done.GetOperation();
}

// Purely local: nothing is sent to the service, and database requests already queued keep the
// session they were built with.
void RemoteIdentity::SignOut() {
    if (database_)
        database_->SetSession(std::nullopt);
}

} // namespace dl
