#pragma once
// The embedded stand-in for Google sign-in: accounts kept on this device, chosen on the game's
// own account chooser. It issues signed ID tokens (cloudstore/IdToken.h) with a key made once
// per installation and kept in the data folder, readable by the owner only.
//
// An account is known by its display name: the same name typed on another installation (or a
// fresh data folder) is the same account, with the same token subject, so a player gets the
// cloud save back there. There is no password; this is a one-machine stand-in for a real
// account provider, not a way to keep players apart.
//
// Files in the folder: "accounts.json" (the list and the last chosen account) and
// "signing.key" (the 32-byte Ed25519 seed, mode 0600).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloudstore/IdToken.h"
#include "platform/AccountPicker.h"
#include "platform/GoogleSignIn.h"
#include "services/ServiceFaults.h"

namespace dl {

class LocalAccounts : public GoogleSignIn, public AccountPicker {
public:
    static constexpr std::string_view kIssuer = "driftlane-local-accounts";
    static constexpr std::int64_t kTokenLifetimeSeconds = 3600;
    static constexpr std::size_t kMaxNameBytes = 32;

    explicit LocalAccounts(std::string folder);

    // Reads (or creates) the signing key and reads the account list. False, with the reason,
    // when no key can be had: then every sign-in fails. An unreadable list is kept aside.
    bool Open(std::string* error = nullptr);
    [[nodiscard]] bool IsOpen() const { return key_.has_value(); }
    // What verifiers of this installation's tokens trust. Zero before Open.
    [[nodiscard]] cloudstore::PublicKey PublicKey() const;

    // Applied to every request from now on.
    ServiceFaults faults;

    // The account a silent sign-in would use.
    [[nodiscard]] std::optional<std::string> LastChosen() const { return lastChosen_; }

    // --- GoogleSignIn ---
    void SetConfiguration(const GoogleSignInConfiguration& configuration) override;
    [[nodiscard]] GoogleSignInConfiguration& Configuration() override { return configuration_; }
    // Waits for the chooser (AccountPicker::Choose); a second request cancels the first.
    [[nodiscard]] Operation<GoogleSignInResult> SignIn() override;
    // The last chosen account, without asking; fails when there is none.
    [[nodiscard]] Operation<GoogleSignInResult> SignInSilently() override;
    // Forgets the last chosen account, so the next silent sign-in fails.
    void SignOut() override;

    // --- AccountPicker ---
    [[nodiscard]] bool ChoicePending() const override { return pending_.has_value(); }
    [[nodiscard]] std::vector<PickerAccount> Accounts() const override { return accounts_; }
    std::optional<PickerAccount> CreateAccount(std::string_view displayName,
                                               std::string* error = nullptr) override;
    bool Choose(std::string_view accountId) override;
    void CancelChoice() override;

    // The account id a display name stands for (whitespace trimmed, ASCII case folded).
    [[nodiscard]] static std::string AccountIdFor(std::string_view displayName);

private:
    [[nodiscard]] const PickerAccount* Find(std::string_view id) const;
    [[nodiscard]] GoogleSignInResult SignedInAs(const PickerAccount& account) const;
    void Deliver(Completer<GoogleSignInResult> completer, GoogleSignInResult result) const;
    // A result for the injected fault, or nothing when none is set. Throws for ThrowOnStart.
    [[nodiscard]] std::optional<GoogleSignInResult> Injected() const;
    void LoadList();
    void SaveList() const;

    std::string folder_;
    std::optional<cloudstore::SigningKey> key_;
    GoogleSignInConfiguration configuration_;
    std::vector<PickerAccount> accounts_;
    std::optional<std::string> lastChosen_;
    std::optional<Completer<GoogleSignInResult>> pending_;
};

} // namespace dl
