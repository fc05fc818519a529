/*
 * Signs players in against a remote account service, with the blocking requests run on a worker
 * thread. SignIn only opens an operation and sends nothing; SignUp or SignInWithPassword then
 * makes an attempt through Send. The worker posts its result to the runtime, which hands it to
 * Answer. Success completes the waiting operation, while a refusal only records the error so that
 * the player can try again.
 */
#include "services/RemoteAccounts.h"

#include <nlohmann/json.hpp>

#include "platform/Runtime.h"
#include "services/HttpJsonClient.h"

namespace dl {

namespace {

using Json = nlohmann::json;

// Prefers the service's own error text. A 502 with an HTML body does not parse as JSON and gives
// "the cloud answered 502".
std::string Reason(const HttpAnswer& answer) {
    if (answer.status == 0)
        return "the cloud cannot be reached: " + answer.error;
    const Json body = Json::parse(answer.body, nullptr, false);
    if (body.is_object() && body.contains("error") && body["error"].is_string())
        return body["error"].get<std::string>();
    return "the cloud answered " + std::to_string(answer.status);
}

} // namespace

RemoteAccounts::RemoteAccounts(Runtime& runtime, std::string baseUrl)
    : runtime_(runtime), baseUrl_(std::move(baseUrl)) {
    // The paths added later begin with a slash, so one left here would be doubled.
    while (!baseUrl_.empty() && baseUrl_.back() == '/')
        baseUrl_.pop_back();
}

void RemoteAccounts::SetConfiguration(const GoogleSignInConfiguration& configuration) {
    configuration_ = configuration;
}

Operation<GoogleSignInResult> RemoteAccounts::SignIn() {
    if (pending_) {
        GoogleSignInResult cancelled;
        cancelled.outcome = SignInOutcome::Cancelled;
        cancelled.error = "a newer sign-in took its place";
        pending_->Complete(cancelled);
    }
    pending_.emplace();
    lastError_.clear();
    return pending_->GetOperation();
}

// Answers at once from the user kept in memory, without a request.
Operation<GoogleSignInResult> RemoteAccounts::SignInSilently() {
    GoogleSignInResult r;
    if (lastUser_) {
        r.outcome = SignInOutcome::Completed;
        r.user = lastUser_;
    } else {
        r.outcome = SignInOutcome::Failed;
        r.error = "no account signed in on this device yet";
    }
    return CompletedOperation(r);
}

void RemoteAccounts::SignOut() {
    lastUser_.reset();
}

void RemoteAccounts::Cancel() {
    // A request under way is not stopped. busy_ stays set until its answer comes in, and until
    // then Send ignores new attempts.
    dropAnswer_ = busy_; // the player gave up on the attempt under way too
    GoogleSignInResult r;
    r.outcome = SignInOutcome::Cancelled;
    r.error = "cancelled by the player";
    Finish(r);
}

void RemoteAccounts::Finish(GoogleSignInResult result) {
    if (result.Succeeded())
        lastUser_ = result.user;
    else if (result.error)
        lastError_ = *result.error;
    // A success is remembered even when no sign-in is waiting for it.
    if (pending_) {
        pending_->Complete(std::move(result));
        pending_.reset();
    }
}

void RemoteAccounts::Answer(GoogleSignInResult result) {
    // Cleared for a dropped answer as well, since this is what lets Send accept the next attempt.
    busy_ = false;
    if (dropAnswer_) {
        dropAnswer_ = false;
        return;
    }
    if (result.Succeeded()) {
        lastError_.clear();
        Finish(std::move(result));
    } else {
        // Refused: the sign-in keeps waiting for another try (or the player's giving up).
        lastError_ = result.error.value_or("the sign-in failed");
    }
}

void RemoteAccounts::Send(std::optional<HttpJsonRequest> create, HttpJsonRequest signIn,
                          std::string email) {
    if (busy_)
        return;
    busy_ = true;
    dropAnswer_ = false;
    lastError_.clear();
    // The job runs on another thread, so it owns copies of the requests and the email. The runtime
    // is held by reference and has to outlive the job.
    worker_.Enqueue([self = self_, &runtime = runtime_, create = std::move(create),
                     signIn = std::move(signIn), email = std::move(email)]() {
        GoogleSignInResult r;
        const HttpAnswer created = create ? SendHttp(*create) : HttpAnswer{};
        // The sign-in is sent when there was no account to create or when the creation answered
        // 201. Otherwise the creation's answer stands in, so its reason is the one shown.
        const HttpAnswer answer = !create || created.status == 201 ? SendHttp(signIn) : created;
        const Json body = Json::parse(answer.body, nullptr, false);
        if (answer.status == 200 && body.is_object() && body.contains("idToken") &&
            body["idToken"].is_string()) {
            r.outcome = SignInOutcome::Completed;
            r.user = GoogleSignInUser{body["idToken"].get<std::string>(), email, std::nullopt};
        } else if (answer.status == 200) {
            r.error = "the cloud's answer holds no token";
        } else {
            r.error = Reason(answer);
        }
        // The object is touched only inside the posted function, which drops the answer if *self
        // is null by then.
        runtime.Post([self, r]() {
            if (RemoteAccounts* accounts = *self)
                accounts->Answer(r);
        });
    });
}

namespace {

// dump() throws on text that is not valid UTF-8. The callers build their requests before Send
// runs, so busy_ is not yet set when that happens.
HttpJsonRequest Post(const std::string& url, const Json& body) {
    HttpJsonRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body.dump();
    return request;
}

} // namespace

// Both requests are built up front, because the second needs the password once the first has
// succeeded.
void RemoteAccounts::SignUp(const std::string& displayName, const std::string& email,
                            const std::string& password) {
    Send(Post(baseUrl_ + "/v1/accounts",
              Json{{"displayName", displayName}, {"email", email}, {"password", password}}),
         Post(baseUrl_ + "/v1/accounts/signin", Json{{"email", email}, {"password", password}}),
         email);
}

void RemoteAccounts::SignInWithPassword(const std::string& email, const std::string& password) {
    Send(std::nullopt,
         Post(baseUrl_ + "/v1/accounts/signin", Json{{"email", email}, {"password", password}}),
         email);
}

} // namespace dl
