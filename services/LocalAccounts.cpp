/*
 * Keeps the signing key and the account list on disk and turns a choice in the account chooser
 * into a sign-in result. Open must succeed first, since sign-ins fail without a key. SignIn
 * normally just parks a completer, which Choose, CancelChoice, SignOut or a newer SignIn later
 * completes, while SignInSilently answers from the last chosen account. Changes to the accounts or
 * to the last choice are written back to the list file straight away.
 */
#include "services/LocalAccounts.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace dl {
namespace {

constexpr std::size_t kMaxListBytes = 1u << 20;

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

std::int64_t UnixNow() {
    return (clock::UtcNowTicks() - clock::kUnixEpochTicks) / clock::kTicksPerSecond;
}

// Strips only spaces and tabs at the two ends. A newline there stays and is later refused by
// CreateAccount as a control character. The result points into the caller's text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

bool ReadSeed(const std::string& path, std::array<std::uint8_t, 32>& seed, std::string* error) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (error)
            *error = Errno("cannot open the signing key");
        return false;
    }
    struct stat st {};
    // The checks run from left to right, so st is used only after fstat has filled it. Requiring
    // exactly 32 bytes keeps a longer file from being accepted by its first 32.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 32 &&
              ::read(fd, seed.data(), seed.size()) == 32;
    // 077 covers the permission bits of group and others: mode 0644 leaves 044 and is tightened,
    // while 0600 leaves 0.
    if (ok && (st.st_mode & 077) != 0) {
        // Someone loosened it; the key is only ever ours to read.
        if (::fchmod(fd, 0600) == 0)
            Log("LocalAccounts - signing key was readable by others; now owner only");
    }
    ::close(fd);
    if (!ok && error)
        *error = "the signing key file is not a 32-byte key";
    return ok;
}

// Creates the key file whole or not at all: the seed goes to a private temporary file that is
// then linked under the final name, which fails if another process got there first (its key
// then wins and is read back).
bool CreateSeed(const std::string& folder, const std::string& path,
                std::array<std::uint8_t, 32>& seed, std::string* error) {
    cloudstore::SigningKey fresh = cloudstore::SigningKey::Generate();
    seed = fresh.Seed();
    // The temporary file sits in the same folder because a hard link cannot cross file systems.
    // mkstemp writes the chosen name over the X characters, so the string has to be modifiable.
    std::string temp = folder + "/.signing.key-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        if (error)
            *error = Errno("cannot create the signing key");
        return false;
    }
    // The data is synced before the link below, so that the final name does not appear ahead of
    // the key's bytes after a crash.
    bool ok =
        ::fchmod(fd, 0600) == 0 && ::write(fd, seed.data(), seed.size()) == 32 && ::fsync(fd) == 0;
    ::close(fd);
    if (ok && ::link(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        // Tested before unlink, which could change errno. ReadSeed then overwrites our own seed
        // with the one that won.
        if (errno == EEXIST) {
            ::unlink(temp.c_str());
            return ReadSeed(path, seed, error);
        }
    }
    if (!ok && error)
        *error = Errno("cannot write the signing key");
    ::unlink(temp.c_str());
    if (ok) {
        // Syncing the folder makes the new name itself durable. This is best effort: the key is
        // already in place, so a failure here does not fail the call.
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    sodium_memzero(fresh.secretKey.data(), fresh.secretKey.size());
    return ok;
}

} // namespace

LocalAccounts::LocalAccounts(std::string folder) : folder_(std::move(folder)) {}

bool LocalAccounts::Open(std::string* error) {
    std::string why;
    if (!files::EnsureFolder(folder_, &why)) {
        if (error)
            *error = why;
        return false;
    }
    const std::string path = folder_ + "/signing.key";
    std::array<std::uint8_t, 32> seed{};
    // A key file that exists but cannot be used makes Open fail and is not replaced. A new key
    // would no longer match the public key that verifiers of earlier tokens hold.
    const bool have =
        files::Exists(path) ? ReadSeed(path, seed, &why) : CreateSeed(folder_, path, seed, &why);
    if (!have) {
        Log("LocalAccounts - no signing key: " + why);
        if (error)
            *error = why;
        return false;
    }
    key_ = cloudstore::SigningKey::FromSeed(seed);
    // sodium_memzero is used because a compiler may drop a plain memset on a buffer that is not
    // read again.
    sodium_memzero(seed.data(), seed.size());
    // A missing or unreadable list does not affect the return value, which depends on the key
    // alone.
    LoadList();
    return key_.has_value();
}

cloudstore::PublicKey LocalAccounts::PublicKey() const {
    return key_ ? key_->publicKey : cloudstore::PublicKey{};
}

// Trimming and folding come before the hash, so " Ann " and "ANN" both hash "ann" and give the
// same id. Bytes outside ASCII are left alone, so "É" and "é" give different ids. The 12 hash
// bytes make 24 hex digits after the prefix.
std::string LocalAccounts::AccountIdFor(std::string_view displayName) {
    std::string folded(Trim(displayName));
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::array<std::uint8_t, 12> hash{};
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const std::uint8_t*>(folded.data()), folded.size(), nullptr,
                       0);
    return "acct-" + Hex(hash.data(), hash.size());
}

// The pointer refers to an element of accounts_ and is valid only until the list changes, for
// instance when CreateAccount adds to it.
const PickerAccount* LocalAccounts::Find(std::string_view id) const {
    for (const PickerAccount& a : accounts_)
        if (a.id == id)
            return &a;
    return nullptr;
}

std::optional<PickerAccount> LocalAccounts::CreateAccount(std::string_view displayName,
                                                          std::string* error) {
    const std::string_view name = Trim(displayName);
    auto refuse = [&](const char* why) -> std::optional<PickerAccount> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (name.empty())
        return refuse("the name is empty");
    // The limit counts bytes after trimming, not characters: "é" takes two in UTF-8.
    if (name.size() > kMaxNameBytes)
        return refuse("the name is too long");
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
    // characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return refuse("the name holds a control character");
    // Names come back out through JSON and the token: they must be text.
    try {
        (void)nlohmann::json(std::string(name)).dump();
    } catch (const nlohmann::json::exception&) {
        // dump() in its default mode throws on invalid UTF-8, which is what brings a bad name
        // here.
        return refuse("the name is not valid text");
    }
    // Names are compared by id, so "ann" is refused once "Ann" exists.
    const std::string id = AccountIdFor(name);
    if (Find(id))
        return refuse("an account with that name exists");
    // Builds the part before the @: letters are lowered, digits kept, and each run of other bytes
    // becomes one dot, with none at either end. "Ann-Marie O'Neil!" gives "ann.marie.o.neil".
    std::string local;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            local.push_back(static_cast<char>(c));
        else if (c >= 'A' && c <= 'Z')
            local.push_back(static_cast<char>(c - 'A' + 'a'));
        else if (!local.empty() && local.back() != '.')
            local.push_back('.');
    }
    while (!local.empty() && local.back() == '.')
        local.pop_back();
    // A name without ASCII letters or digits leaves nothing, so the account id stands in.
    if (local.empty())
        local = id;
    PickerAccount account{id, std::string(name), local + "@driftlane.local"};
    accounts_.push_back(account);
    // A failed save is only logged, and the account stays usable in memory. Creating an account
    // does not choose it; a waiting sign-in still needs Choose.
    SaveList();
    return account;
}

void LocalAccounts::SetConfiguration(const GoogleSignInConfiguration& configuration) {
    configuration_ = configuration;
}

std::optional<GoogleSignInResult> LocalAccounts::Injected() const {
    switch (faults.kind) {
    case ServiceFaults::Kind::None:
        return std::nullopt;
    case ServiceFaults::Kind::ThrowOnStart:
        throw std::runtime_error("the sign-in could not be started");
    case ServiceFaults::Kind::Failure:
        return GoogleSignInResult{SignInOutcome::Failed, "unavailable", std::nullopt};
    case ServiceFaults::Kind::Error:
        return GoogleSignInResult{SignInOutcome::Completed, "internal error", std::nullopt};
    case ServiceFaults::Kind::Cancellation:
        return GoogleSignInResult{SignInOutcome::Cancelled, "cancelled", std::nullopt};
    }
    return std::nullopt;
}

// The delay comes from the fault settings but applies to ordinary results as well. The callback
// keeps its own copy of the completer, so callers may reset pending_ right after this returns.
void LocalAccounts::Deliver(Completer<GoogleSignInResult> completer,
                            GoogleSignInResult result) const {
    DeliverAfterFrames(faults.delayFrames, [completer, result = std::move(result)]() mutable {
        completer.Complete(std::move(result));
    });
}

GoogleSignInResult LocalAccounts::SignedInAs(const PickerAccount& account) const {
    GoogleSignInUser user;
    user.displayName = account.displayName;
    if (configuration_.requestEmail)
        user.email = account.email;
    // A token is issued only when the configuration asks for one; otherwise the sign-in still
    // completes, without it. The account id is the subject and the web client id the audience, so
    // the verifier must expect that same audience.
    if (configuration_.requestIdToken && key_) {
        const std::int64_t now = UnixNow();
        cloudstore::IdTokenClaims claims{std::string(kIssuer),
                                         configuration_.webClientId,
                                         account.id,
                                         now,
                                         now + kTokenLifetimeSeconds,
                                         configuration_.requestEmail ? account.email : "",
                                         account.displayName,
                                         ""};
        user.idToken = cloudstore::SignIdToken(claims, *key_);
    }
    return {SignInOutcome::Completed, std::nullopt, std::move(user)};
}

Operation<GoogleSignInResult> LocalAccounts::SignIn() {
    // Comes first because it may throw: a sign-in already waiting is then left untouched.
    auto injected = Injected();
    Completer<GoogleSignInResult> completer;
    if (pending_) {
        // The older request is completed at once, without the frame delay, so its caller is not
        // left waiting when its completer is dropped.
        pending_->Complete({SignInOutcome::Cancelled, "another sign-in started", std::nullopt});
        pending_.reset();
    }
    if (injected)
        Deliver(completer, std::move(*injected));
    else if (!key_)
        Deliver(completer, {SignInOutcome::Failed, "no signing key", std::nullopt});
    else
        pending_ = completer;
    return completer.GetOperation();
}

Operation<GoogleSignInResult> LocalAccounts::SignInSilently() {
    auto injected = Injected();
    Completer<GoogleSignInResult> completer;
    // Looked up again by id, so a remembered id without a matching account counts as no choice.
    const PickerAccount* account = lastChosen_ ? Find(*lastChosen_) : nullptr;
    if (injected)
        Deliver(completer, std::move(*injected));
    else if (!key_)
        Deliver(completer, {SignInOutcome::Failed, "no signing key", std::nullopt});
    else if (!account)
        Deliver(completer,
                {SignInOutcome::Failed, "no account chosen on this device", std::nullopt});
    else
        Deliver(completer, SignedInAs(*account));
    return completer.GetOperation();
}

bool LocalAccounts::Choose(std::string_view accountId) {
    const PickerAccount* account = Find(accountId);
    // With no sign-in waiting or an unknown id, nothing changes and nothing is saved.
    if (!pending_ || !account)
        return false;
    lastChosen_ = account->id;
    SaveList();
    Deliver(*pending_, SignedInAs(*account));
    // ChoicePending() turns false now, although the result arrives only after the delay. A second
    // Choose in between is refused.
    pending_.reset();
    return true;
}

void LocalAccounts::CancelChoice() {
    if (!pending_)
        return;
    Deliver(*pending_, {SignInOutcome::Cancelled, "the player closed the chooser", std::nullopt});
    pending_.reset();
}

void LocalAccounts::SignOut() {
    // A sign-in still waiting for the chooser is cancelled too, so it cannot set a new last choice
    // after the sign-out.
    CancelChoice();
    if (lastChosen_) {
        lastChosen_.reset();
        SaveList();
    }
}

void LocalAccounts::LoadList() {
    accounts_.clear();
    lastChosen_.reset();
    const std::string path = folder_ + "/accounts.json";
    std::vector<std::uint8_t> bytes;
    std::string error;
    const files::ReadResult read = files::ReadWholeFile(path, bytes, &error, kMaxListBytes);
    // No file yet is the normal first run: the list stays empty and there is nothing to keep
    // aside.
    if (read == files::ReadResult::NotFound)
        return;
    nlohmann::json j;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so fails the check below.
    if (read == files::ReadResult::Ok)
        j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    std::vector<PickerAccount> list;
    bool ok = read == files::ReadResult::Ok && j.is_object() && j.contains("accounts") &&
              j["accounts"].is_array();
    if (ok) {
        for (const auto& a : j["accounts"]) {
            // A missing field yields the null default, which is not a string, so absent and
            // wrongly typed fields are caught alike. One bad entry rejects the whole list.
            if (!a.is_object() || !a.value("id", nlohmann::json()).is_string() ||
                !a.value("displayName", nlohmann::json()).is_string() ||
                !a.value("email", nlohmann::json()).is_string()) {
                ok = false;
                break;
            }
            list.push_back({a["id"], a["displayName"], a["email"]});
        }
    }
    if (!ok) {
        // Never overwrite what we cannot read: keep it beside and start with an empty list.
        files::MoveAside(path, "unreadable", &error);
        Log("LocalAccounts - account list could not be read; kept aside");
        return;
    }
    accounts_ = std::move(list);
    // Find searches accounts_, so this has to follow the assignment above. An id that matches no
    // account is ignored.
    if (const auto last = j.find("lastChosen");
        last != j.end() && last->is_string() && Find(last->get<std::string>()))
        lastChosen_ = last->get<std::string>();
}

void LocalAccounts::SaveList() const {
    nlohmann::json list = nlohmann::json::array();
    for (const PickerAccount& a : accounts_)
        list.push_back({{"id", a.id}, {"displayName", a.displayName}, {"email", a.email}});
    nlohmann::json j = {{"accounts", list}};
    // Null stands for no choice; LoadList skips it because it is not a string.
    j["lastChosen"] = lastChosen_ ? nlohmann::json(*lastChosen_) : nlohmann::json();
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    const std::string text = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string error;
    if (!files::ReplaceAtomically(folder_ + "/accounts.json",
                                  {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                  &error))
        Log("LocalAccounts - account list not saved: " + error);
}

} // namespace dl
