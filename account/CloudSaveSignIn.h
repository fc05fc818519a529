#pragma once
// Who the player is, for the cloud save and the leaderboard: two-stage sign-in (the platform's
// Google account, then the cloud's identity service) and the identity it publishes. A player
// counts as signed in, everywhere in the game, while `userID` holds a value. The identity lives
// in memory only: every start of the game begins signed out.
//
// None of the sign-in routines reports a failure to its caller: each logs it and ends normally;
// the caller reads Google::loggedIn and userID afterwards. They run on the main thread; the
// services' answers are awaited, so the fields are written there too.
#include "core/GlobalsRegistry.h"
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Component.h"
#include "platform/GoogleSignIn.h"
#include "platform/Routine.h"

namespace dl {

class CloudSaveSignIn : public Component {
public:
    // The web client id handed to Google sign-in; the scene sets the real one.
    std::string webClientId = "<your client id here>";

    // The identity service's user id of the signed-in player; absent while nobody is.
    static inline std::optional<std::string> userID;
    static inline std::optional<std::string> email;
    // From the provider profile entries (the last one's values stand); the leaderboard's
    // nickname.
    static inline std::optional<std::string> displayName;
    static inline std::optional<std::string> photoUrl;

    // Counts every change of the signed-in identity (sign-in, sign-out), so an answer that was
    // asked for under an earlier identity can tell that it is stale.
    static inline std::uint64_t identityGeneration = 0;

    // Signs out of the identity service and clears the user fields; the Google stage is the
    // caller's (Google::LogOut).
    static void CloudLogOut();

    struct Google {
        // The ID token of the signed-in Google account: the identity sign-in's only input.
        static inline std::optional<std::string> loginID;
        static inline bool loggedIn = false;

        // Interactive and silent Google sign-in. An error while installing the configuration
        // ends the routine with that error; any other failure is logged and changes nothing.
        static Routine LogIn();
        static Routine SilentLogIn();
        // The completion step of both.
        static void LogInFinished(const GoogleSignInResult& outcome);
        static void LogOut();
        // The dependency check, then the identity service sign-in with loginID.
        static Routine CloudLogIn();
    };

    // The configuration built at creation (the placeholder client id before any).
    [[nodiscard]] static const GoogleSignInConfiguration& GoogleConfiguration() {
        return googleConfiguration_;
    }

    // Puts the published identity back to signed out. For tests.
    static void ResetIdentity() {
        userID.reset();
        email.reset();
        displayName.reset();
        photoUrl.reset();
    }
    // Everything back to process start: identity, Google stage, configuration. For tests.
    static void Reset();
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);

protected:
    void Awake() override;

private:
    static GoogleSignInConfiguration BuildConfiguration(const std::string& webClientId);
    static Routine GoogleLogIn(bool silent);
    static inline GoogleSignInConfiguration googleConfiguration_ =
        BuildConfiguration("<your client id here>");
};

} // namespace dl
