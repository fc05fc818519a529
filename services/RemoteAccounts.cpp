#include "services/RemoteAccounts.h"

#include <nlohmann/json.hpp>

#include "platform/Runtime.h"
#include "services/HttpJsonClient.h"

namespace dl {

namespace {

using Json = nlohmann::json;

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
    return pending_->GetOperation();
}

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
    if (pending_) {
        pending_->Complete(std::move(result));
        pending_.reset();
    }
}

void RemoteAccounts::SignUp(const std::string& displayName, const std::string& email,
                            const std::string& password) {
    HttpJsonRequest create;
    create.method = "POST";
    create.url = baseUrl_ + "/v1/accounts";
    create.body =
        Json{{"displayName", displayName}, {"email", email}, {"password", password}}.dump();
    HttpJsonRequest signIn;
    signIn.method = "POST";
    signIn.url = baseUrl_ + "/v1/accounts/signin";
    signIn.body = Json{{"email", email}, {"password", password}}.dump();
    worker_.Enqueue([this, create = std::move(create), signIn = std::move(signIn), email]() {
        GoogleSignInResult r;
        const HttpAnswer created = SendHttp(create);
        const HttpAnswer answer = created.status == 201 ? SendHttp(signIn) : created;
        if (answer.status == 200) {
            const Json body = Json::parse(answer.body, nullptr, false);
            if (body.is_object() && body.contains("idToken") && body["idToken"].is_string()) {
                r.outcome = SignInOutcome::Completed;
                r.user = GoogleSignInUser{body["idToken"].get<std::string>(), email, std::nullopt};
            } else {
                r.error = "the cloud's answer holds no token";
            }
        } else {
            r.error = Reason(answer);
        }
        runtime_.Post([this, r]() { Finish(r); });
    });
}

void RemoteAccounts::SignInWithPassword(const std::string& email, const std::string& password) {
    HttpJsonRequest signIn;
    signIn.method = "POST";
    signIn.url = baseUrl_ + "/v1/accounts/signin";
    signIn.body = Json{{"email", email}, {"password", password}}.dump();
    worker_.Enqueue([this, signIn = std::move(signIn), email]() {
        GoogleSignInResult r;
        const HttpAnswer answer = SendHttp(signIn);
        const Json body = Json::parse(answer.body, nullptr, false);
        if (answer.status == 200 && body.is_object() && body.contains("idToken") &&
            body["idToken"].is_string()) {
            r.outcome = SignInOutcome::Completed;
            r.user = GoogleSignInUser{body["idToken"].get<std::string>(), email, std::nullopt};
        } else {
            r.error = Reason(answer);
        }
        runtime_.Post([this, r]() { Finish(r); });
    });
}

} // namespace dl
