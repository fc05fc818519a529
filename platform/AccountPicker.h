#pragma once
// The on-device account chooser that an interactive sign-in waits on: the accounts known on
// this device, creating one, and picking one (or giving up) for the sign-in under way.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dl {

struct PickerAccount {
    std::string id; // the picker's own handle for the account; not a user id of any service
    std::string displayName;
    std::string email;
};

class AccountPicker {
public:
    virtual ~AccountPicker() {
        if (current_ == this)
            current_ = nullptr;
    }

    [[nodiscard]] static AccountPicker* Current() { return current_; }
    static void SetCurrent(AccountPicker* picker) { current_ = picker; }

    // True while an interactive sign-in waits for the player's choice.
    [[nodiscard]] virtual bool ChoicePending() const = 0;
    [[nodiscard]] virtual std::vector<PickerAccount> Accounts() const = 0;
    // Adds an account; nothing (and the reason in `error`) for a name that cannot be used.
    virtual std::optional<PickerAccount> CreateAccount(std::string_view displayName,
                                                       std::string* error = nullptr) = 0;
    // Completes the pending sign-in with this account; false when nothing is pending or the id
    // is unknown.
    virtual bool Choose(std::string_view accountId) = 0;
    // Ends the pending sign-in as cancelled.
    virtual void CancelChoice() = 0;

private:
    static inline AccountPicker* current_ = nullptr;
};

} // namespace dl
