#pragma once
// Who the player is, for the cloud save and the leaderboard: two-stage sign-in (the platform's
// Google account, then the cloud's identity service) and the identity it publishes. A player
// counts as signed in, everywhere in the game, while `userID` holds a value. The identity lives
// in memory only: every start of the game begins signed out.
#include <optional>
#include <string>

#include "platform/Component.h"

namespace dl {

class CloudSaveSignIn : public Component {
public:
    // The identity service's user id of the signed-in player; absent while nobody is.
    static inline std::optional<std::string> userID;
    static inline std::optional<std::string> email;
    // From the first provider profile entry; the leaderboard's nickname.
    static inline std::optional<std::string> displayName;
    static inline std::optional<std::string> photoUrl;

    // Puts the published identity back to signed out. For tests.
    static void ResetIdentity() {
        userID.reset();
        email.reset();
        displayName.reset();
        photoUrl.reset();
    }
};

} // namespace dl
