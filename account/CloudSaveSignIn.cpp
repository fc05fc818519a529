/*
 * Signs the player in through two stages that share static fields. GoogleLogIn obtains a Google
 * account and LogInFinished stores its token in `loginID`; CloudLogIn then trades that token for
 * an identity and publishes it. CloudLogIn relies on a token already being there, so the Google
 * stage has to come first. Signing out is split the same way, with one function for each stage.
 */
#include "account/CloudSaveSignIn.h"

#include <exception>
#include <stdexcept>

#include "platform/IdentityService.h"
#include "platform/Log.h"

namespace dl {

GoogleSignInConfiguration CloudSaveSignIn::BuildConfiguration(const std::string& webClientId) {
    GoogleSignInConfiguration c;
    c.webClientId = webClientId;
    c.requestEmail = true;
    c.requestIdToken = true;
    return c;
}

void CloudSaveSignIn::Awake() {
    googleConfiguration_ = BuildConfiguration(webClientId);
}

// ResetIdentity leaves the generation counter alone, so it is zeroed separately here.
void CloudSaveSignIn::Reset() {
    ResetIdentity();
    identityGeneration = 0;
    Google::loginID.reset();
    Google::loggedIn = false;
    googleConfiguration_ = BuildConfiguration("<your client id here>");
}

void CloudSaveSignIn::CloudLogOut() {
    if (IdentityService* identity = IdentityService::Current())
        identity->SignOut();
    userID.reset();
    displayName.reset();
    email.reset();
    photoUrl.reset();
    // Counts even when nobody was signed in; answers requested before this call then fail their
    // generation comparison.
    ++identityGeneration;
}

Routine CloudSaveSignIn::Google::LogIn() {
    return GoogleLogIn(false);
}
Routine CloudSaveSignIn::Google::SilentLogIn() {
    return GoogleLogIn(true);
}

Routine CloudSaveSignIn::GoogleLogIn(bool silent) {
    GoogleSignIn* service = GoogleSignIn::Current();
    if (!service)
        throw std::runtime_error("no Google sign-in on this platform");
    // Not caught on purpose: a platform that refuses the configuration ends the sign-in here.
    service->SetConfiguration(googleConfiguration_);
    // These flags are set on the configuration the service returns, after installation, so they
    // hold whatever was installed.
    GoogleSignInConfiguration& current = service->Configuration();
    current.useGameSignIn = false;
    current.requestIdToken = true;

    Operation<GoogleSignInResult> request;
    bool started = true;
    try {
        request = silent ? service->SignInSilently() : service->SignIn();
    } catch (const std::exception&) {
        started = false;
    }
    if (!started) {
        Log("Google LogIn Failed - exception");
        co_return;
    }
    co_await request;
    // Reading the result is inside the try as well, so an exception from either call ends in the
    // log.
    try {
        Google::LogInFinished(request.Result());
    } catch (const std::exception&) {
        Log("Google LogIn Failed - exception");
    }
}

// `outcome.user` is read only after the success check. A failed attempt leaves an earlier token
// and `loggedIn` as they were.
void CloudSaveSignIn::Google::LogInFinished(const GoogleSignInResult& outcome) {
    if (!outcome.Succeeded()) {
        Log("Google LogIn Failed");
        return;
    }
    loginID = outcome.user->idToken;
    loggedIn = true;
    Log("Google LogIn Done");
}

// The local fields are cleared even when the platform has no Google service.
void CloudSaveSignIn::Google::LogOut() {
    if (GoogleSignIn* service = GoogleSignIn::Current())
        service->SignOut();
    loginID.reset();
    loggedIn = false;
}

Routine CloudSaveSignIn::Google::CloudLogIn() {
    bool failed = false;
    IdentityService* identity = IdentityService::Current();
    Operation<DependencyCheckResult> check;
    // A null service takes the same failure exit as a check that throws at its start.
    bool started = identity != nullptr;
    try {
        if (started)
            check = identity->CheckDependencies();
    } catch (const std::exception&) {
        started = false;
    }
    if (!started) {
        Log("Google Firebase LogIn Failed - exception");
        co_return;
    }
    co_await check;
    const DependencyCheckResult& status = check.Result();
    // All three conditions must hold: the check completed, carried no error and found the
    // dependencies available.
    if (status.outcome == SignInOutcome::Completed && !status.error &&
        status.status == DependencyStatus::Available) {
        Log("Google Firebase Dependecies Check Done");
    } else {
        Log("Google Firebase Dependecies Check Failed");
        failed = true;
    }
    if (failed)
        co_return; // the Google account stays signed in

    Operation<IdentitySignInResult> signIn;
    try {
        signIn = identity->SignInWithCredential(GoogleCredential(loginID.value_or(std::string())));
    } catch (const std::exception&) {
        started = false;
    }
    if (!started) {
        Log("Google Firebase LogIn Failed - exception");
        co_return;
    }
    co_await signIn;
    const IdentitySignInResult& result = signIn.Result();
    if (!result.Succeeded()) {
        // A refused sign-in also drops the Google stage and its token, unlike a failed dependency
        // check or a request that could not start.
        if (loggedIn)
            LogOut();
        Log("Google Firebase LogIn Failed");
        failed = true;
        co_return;
    }
    const IdentityUser& user = *result.user;
    userID = user.userId;
    email = user.email;
    // Each entry overwrites the one before: with two entries the second's name and photo remain.
    // With none, both fields keep their previous values.
    for (const ProviderProfile& entry : user.providerData) {
        displayName = entry.displayName;
        photoUrl = entry.photoUrl;
    }
    // Nothing suspends between the first field write and this step, so other main-thread code sees
    // the new identity and its new number together.
    ++identityGeneration;
    Log("Google Firebase LogIn Done");
}

} // namespace dl
