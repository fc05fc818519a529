#pragma once
// An account sign-in that asks the player for an e-mail and a password (a cloud service's own
// accounts): an interactive sign-in waits until the account screen signs in, creates an
// account or gives up. A refused attempt keeps the sign-in waiting, so the player can try
// again; LastError says why it was refused.
#include <string>

namespace dl {

class PasswordSignIn {
public:
    virtual ~PasswordSignIn() {
        if (current_ == this)
            current_ = nullptr;
    }

    // The password sign-in of the configured account service, or nullptr when it has none.
    [[nodiscard]] static PasswordSignIn* Current() { return current_; }
    static void SetCurrent(PasswordSignIn* service) { current_ = service; }

    // True while an interactive sign-in waits for the player.
    [[nodiscard]] virtual bool ChoicePending() const = 0;
    // True while an attempt is with the service; further attempts are ignored until it answers.
    [[nodiscard]] virtual bool Busy() const = 0;
    // Creates the account, then signs in with it.
    virtual void SignUp(const std::string& displayName, const std::string& email,
                        const std::string& password) = 0;
    virtual void SignInWithPassword(const std::string& email, const std::string& password) = 0;
    // Ends the waiting sign-in as cancelled.
    virtual void Cancel() = 0;
    // Why the last attempt was refused, in words for the player; empty while none was.
    [[nodiscard]] virtual const std::string& LastError() const = 0;

private:
    static inline PasswordSignIn* current_ = nullptr;
};

} // namespace dl
