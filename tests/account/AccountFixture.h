/*
 * Lets account code run against in-memory services whose answers arrive a set number of frames
 * later, so a test steps the driver to move things on. SetUp resets the process-wide state,
 * installs the four fakes as the current services and fills in a local player; TearDown takes the
 * fakes out again before the fixture's members are destroyed. A test sets the fakes' answers
 * first, then uses BuildScreen or RunToEnd, and afterwards reads the recorded requests, the
 * counters and the labels. A fake picks its answer when it is called, not when it delivers.
 */
#pragma once
// A signed-in-or-not world for the account tests: a clean process state, a data folder of its
// own, a held wall clock, scripted stand-ins for Google sign-in, the identity service, the
// cloud database and the picture download, and a scene with the account controller and every
// object, label and button it is configured with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <nlohmann/json.hpp>

#include "account/CloudSaveSignIn.h"
#include "account/DeviceCulture.h"
#include "account/LoginHandler.h"
#include "common/ResetGlobals.h"
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/CloudDatabase.h"
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/IdentityService.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "progression/SaveSystem.h"
#include "progression/Variables.h"
#include "services/ServiceFaults.h"
#include "support/TempDir.h"

namespace dl::test {

// 2025-03-06 15:00:00 UTC.
inline constexpr std::int64_t kNow = clock::kUnixEpochTicks + 1741273200LL * clock::kTicksPerSecond;
inline constexpr std::int64_t kSecond = clock::kTicksPerSecond;
inline Timestamp Utc(std::int64_t ticks) {
    return {ticks, Timestamp::Kind::Utc};
}

// Answers after `frames` frames with `outcome`, as scripted.
struct Answer {
    DbOutcome outcome = DbOutcome::Completed;
    std::optional<DbError> error;
    // Counted from 1: the database passes frames - 1 to DeliverAfterFrames, so 1 means a delay of
    // 0 there.
    int frames = 1;
};

// A JSON tree in memory that records every request and answers as scripted.
class FakeDatabase : public CloudDatabase {
public:
    struct Request {
        std::string kind; // "set" or "get"
        std::string path;
        std::string json;
    };
    std::vector<Request> requests;
    // Reads and writes draw from this one queue in the order of the calls, so a script for a read
    // followed by a write needs its answers in that order.
    std::deque<Answer> script; // the next answers; empty: complete after one frame
    nlohmann::json tree = nlohmann::json::object();

    // The request is recorded and its answer taken at the call, but the tree changes only on
    // delivery. A test can therefore see the request while a read delivered in between still finds
    // the old value.
    Operation<DbResult> SetRaw(const std::string& path, std::string json) override {
        requests.push_back({"set", path, json});
        const Answer a = Next();
        Completer<DbResult> c;
        DeliverAfterFrames(a.frames - 1, [this, c, a, path, json]() mutable {
            // A scripted failure leaves the tree as it was, so a later read returns what was
            // stored before.
            if (a.outcome == DbOutcome::Completed && !a.error)
                At(path) = nlohmann::json::parse(json);
            c.Complete(DbResult{a.outcome, a.error});
        });
        return c.GetOperation();
    }
    // The query is ignored: a read returns the whole node at the path as raw JSON, unfiltered and
    // unsorted, and leaves typed fields unfilled.
    Operation<DbReadResult> Get(const std::string& path, const DbQuery&,
                                CancellationHandle cancel) override {
        requests.push_back({"get", path, ""});
        const Answer a = Next();
        Completer<DbReadResult> c;
        DeliverAfterFrames(a.frames - 1, [this, c, a, path, cancel]() mutable {
            DbReadResult r;
            r.outcome = a.outcome;
            r.error = a.error;
            // Cancellation is looked at on delivery only. It overrides the scripted answer, even a
            // successful one, but does not bring the completion forward.
            if (cancel.IsCancelled()) {
                r.outcome = DbOutcome::CompletedWithError;
                r.error = DbError{"cancelled", "cancelled"};
            } else if (a.outcome == DbOutcome::Completed && !a.error) {
                // At creates a path that does not exist as null, so an absent entry and a stored
                // null both give a completed result without any JSON.
                const nlohmann::json& v = At(path);
                if (!v.is_null())
                    r.snapshot.rawJson = v.dump();
            }
            c.Complete(std::move(r));
        });
        return c.GetOperation();
    }

    // Finds the node for a slash-separated path, creating what is missing: "saves/u1" steps into
    // "saves", then "u1". An empty path is the root. A node on the way that is not an object is
    // replaced by an empty one, so even a read below a plain value changes the tree. The reference
    // points into the tree and should be used at once.
    nlohmann::json& At(const std::string& path) {
        nlohmann::json* node = &tree;
        std::size_t from = 0;
        while (from <= path.size() && !path.empty()) {
            const std::size_t slash = path.find('/', from);
            // At the last part slash is npos; the huge count that results is cut by substr to the
            // end of the path.
            const std::string key = path.substr(from, slash - from);
            if (!node->is_object())
                *node = nlohmann::json::object();
            node = &(*node)[key];
            if (slash == std::string::npos)
                break;
            from = slash + 1;
        }
        return *node;
    }
    [[nodiscard]] int Count(const std::string& kind, const std::string& path) const {
        int n = 0;
        // Each comparison adds 1 or 0. The path must match in full, so "saves" does not count a
        // request for "saves/u1".
        for (const Request& r : requests)
            n += r.kind == kind && r.path == path;
        return n;
    }

private:
    // Uses up one scripted answer per request; once the script is empty, requests succeed again
    // after one frame.
    Answer Next() {
        if (script.empty())
            return {};
        Answer a = script.front();
        script.pop_front();
        return a;
    }
};

class FakeGoogle : public GoogleSignIn {
public:
    // Change this before the sign-in starts: each call copies it, so a later change does not reach
    // an operation already pending.
    GoogleSignInResult answer{SignInOutcome::Completed, std::nullopt,
                              GoogleSignInUser{"token-ada", "ada@example.com", "Ada"}};
    int frames = 1;
    bool throwOnConfigure = false;
    bool throwOnStart = false;
    int interactive = 0, silent = 0, signOuts = 0;
    GoogleSignInConfiguration installed;

    void SetConfiguration(const GoogleSignInConfiguration& c) override {
        // Thrown before the assignment, so a refused configuration leaves the installed one
        // untouched.
        if (throwOnConfigure)
            throw std::runtime_error("configuration refused");
        installed = c;
    }
    // Hands out the stored object itself, so edits through the reference show up in installed
    // without a SetConfiguration call.
    GoogleSignInConfiguration& Configuration() override { return installed; }
    Operation<GoogleSignInResult> SignIn() override {
        // Counted before Answer may throw, so an attempt that cannot start is included;
        // SignInSilently does the same.
        ++interactive;
        return Answer();
    }
    Operation<GoogleSignInResult> SignInSilently() override {
        ++silent;
        return Answer();
    }
    void SignOut() override { ++signOuts; }

private:
    Operation<GoogleSignInResult> Answer() {
        if (throwOnStart)
            throw std::runtime_error("cannot start");
        Completer<GoogleSignInResult> c;
        DeliverAfterFrames(frames - 1, [c, a = answer]() mutable { c.Complete(a); });
        return c.GetOperation();
    }
};

class FakeIdentity : public IdentityService {
public:
    DependencyCheckResult dependencies{SignInOutcome::Completed, std::nullopt,
                                       DependencyStatus::Available};
    // The user id here is the one to use in database paths and PutCloudRecord when a test signs in
    // through the default flow.
    IdentitySignInResult answer{SignInOutcome::Completed, std::nullopt,
                                IdentityUser{"uid-ada-0123456789abcdef",
                                             "ada@example.com",
                                             {{"google.com", "Ada", std::nullopt}}}};
    bool throwOnSignIn = false;
    int checks = 0, signIns = 0, signOuts = 0;
    std::vector<std::string> tokens;

    Operation<DependencyCheckResult> CheckDependencies() override {
        ++checks;
        return Later(dependencies);
    }
    Operation<IdentitySignInResult> SignInWithCredential(const Credential& c) override {
        // Checked before the counters, so unlike the Google fake, an attempt that throws is not
        // counted and leaves no token. signIns and the size of tokens thus stay equal.
        if (throwOnSignIn)
            throw std::runtime_error("cannot start");
        ++signIns;
        tokens.push_back(c.idToken);
        return Later(answer);
    }
    void SignOut() override { ++signOuts; }

private:
    // The value is taken by copy and handed over with delay 0, the same timing as frames = 1 in
    // the other fakes.
    template <class T> static Operation<T> Later(T value) {
        Completer<T> c;
        DeliverAfterFrames(0, [c, value]() mutable { c.Complete(value); });
        return c.GetOperation();
    }
};

class FakeDownload : public ImageDownload {
public:
    TextureResponse answer;
    std::vector<std::string> urls;
    Operation<TextureResponse> GetTexture(const std::string& url) override {
        // Recorded at the call, so a request is visible even if its picture is never delivered.
        urls.push_back(url);
        Completer<TextureResponse> c;
        DeliverAfterFrames(0, [c, a = answer]() mutable { c.Complete(a); });
        return c.GetOperation();
    }
};

// Owns the runtime, its driver and the fakes for one test. The driver holds on to the runtime it
// is given, so runtime must stay declared before it.
class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first: the player values set further down live in the same globals and would
        // be wiped by a later reset.
        testing::ResetGlobals();
        files::SetDataFolder(dir.Path());
        // The clock asks for now at each reading, so a test moves time by assigning to it;
        // stepping frames does not change it.
        clock::SetNowSource([this] { return now; });
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        DeviceCulture::Override("en_US.UTF-8");
        CloudDatabase::SetCurrent(&db);
        GoogleSignIn::SetCurrent(&google);
        IdentityService::SetCurrent(&identity);
        ImageDownload::SetCurrent(&download);
        // A player as the start-up load leaves one: saved once, with a lineage and ships.
        Variables::Globals::playerDataVersion = 4;
        // The lineage, ships and currencies differ from what Record gives by default, so a test
        // can tell whether the local or the cloud save was kept.
        Variables::Globals::saveID = "local-lineage";
        Variables::Globals::shipList = {true, false, true, false};
        Variables::Globals::commonCurrency = 1200;
        Variables::Globals::premiumCurrency = 35;
        // One hour before the held clock, which is 14:00:00 UTC.
        Variables::Globals::lastLocalSaveTime = Utc(kNow - 3600 * kSecond);
    }
    void TearDown() override {
        // The services are registered by pointer to members of this fixture, so they must be
        // cleared before those members go.
        CloudDatabase::SetCurrent(nullptr);
        GoogleSignIn::SetCurrent(nullptr);
        IdentityService::SetCurrent(nullptr);
        ImageDownload::SetCurrent(nullptr);
        // The installed source captures this and must not outlive the fixture.
        clock::SetNowSource({});
        files::SetDataFolder("");
        ::unsetenv("TZ");
        ::tzset();
        testing::ResetGlobals();
    }

    // An object with a child of each configured kind, and the controller on it. Starts
    // (silent sign-in, refresher) in the first frame.
    LoginHandler& BuildScreen() {
        SceneObject& root = runtime.CreateObject("AccountScreen");
        // Each child hangs directly under the root, which is what lets the loop at the end reach
        // them through root.Children().
        auto child = [&](const char* name) -> SceneObject& {
            return runtime.CreateObject(name, &root);
        };
        auto label = [&](const char* name) {
            return Ref<TextLabel>(child(name).AddComponent<TextLabel>());
        };
        auto button = [&](const char* name) {
            return Ref<Button>(child(name).AddComponent<Button>());
        };
        auto image = [&](const char* name) {
            return Ref<Image>(child(name).AddComponent<Image>());
        };
        LoginHandler* h = nullptr;
        {
            // The wiring stays inside this scope, so the handler's fields are filled before the
            // block ends. The pointer is declared outside because it is returned afterwards.
            Runtime::Construction block(runtime);
            h = &root.AddComponent<LoginHandler>();
            h->profilePicImage = image("profilePic");
            h->profileEmptyPicImage = image("profileEmptyPic");
            h->profilePicImage2 = image("profilePic2");
            h->profileEmptyPicImage2 = image("profileEmptyPic2");
            h->usernameText = label("username");
            h->syncTimeText = label("syncTime");
            h->userIDText = label("userID");
            h->localSaveTime = label("localSaveTime");
            h->localSaveScore = label("localSaveScore");
            h->LocalSaveCoin = label("localSaveCoin");
            h->cloudSaveTime = label("cloudSaveTime");
            h->cloudSaveScore = label("cloudSaveScore");
            h->cloudSaveCoin = label("cloudSaveCoin");
            h->syncSaveButton = button("sync");
            h->uploadSaveButton = button("upload");
            h->downloadSaveButton = button("download");
            h->logInGoogleButton = button("logInGoogle");
            h->logInGameCenterButton = button("logInGameCenter");
            h->logOutButton = button("logOut");
            h->logInGameCenterGO = &child("logInGameCenterGO");
            h->logInGoogleGO = &child("logInGoogleGO");
            h->userLoggedInGO = &child("userLoggedInGO");
            h->userLoggedOutGO = &child("userLoggedOutGO");
            h->profileInfoGO = &child("profileInfoGO");
            h->syncFailedImageGO = &child("syncFailed");
            h->syncingImageGO = &child("syncing");
            h->syncedImageGO = &child("synced");
            h->userIDGO = &child("userIDGO");
            h->cloudAutoSyncOKGO = &child("autoSyncOK");
            h->cloudAutoSyncNotOKGO = &child("autoSyncNotOK");
            h->cloudAutoSyncNotOKIndicatorGO = &child("autoSyncNotOKIndicator");
            // The children start switched off while the root is left alone, so whatever a test
            // finds shown was switched on afterwards.
            for (SceneObject* c : root.Children())
                c->SetActive(false);
        }
        return *h;
    }
    // Looks at the object's own switch and not at its parents; an empty reference counts as
    // hidden.
    static bool Shown(const Ref<SceneObject>& o) { return o.Get() && o->ActiveSelf(); }
    // The marker text keeps a label that is gone apart from one that is merely empty.
    static std::string Text(const Ref<TextLabel>& l) { return l.Get() ? l->Text() : "<none>"; }
    // Which of the three sync marks shows: "none", "failed", "syncing", "done" (or a mix).
    static std::string SyncMark(const LoginHandler& h) {
        // Names are joined without a separator, so failed and done showing together give
        // "faileddone", which equals none of the single states and fails a comparison.
        std::string s;
        if (Shown(h.syncFailedImageGO))
            s += "failed";
        if (Shown(h.syncingImageGO))
            s += "syncing";
        if (Shown(h.syncedImageGO))
            s += "done";
        return s.empty() ? "none" : s;
    }

    // Runs a routine on a helper object to its end (at most `frames` frames).
    void RunToEnd(Routine routine, int frames = 30) {
        // Created on first use and kept for the rest of the test, so several routines can run one
        // after another on the same object.
        if (!helper)
            helper = &runtime.CreateObject("helper");
        RoutineHandle h = helper->StartRoutine(std::move(routine));
        // Stops as soon as the routine ends, and steps no frame at all if it ended while starting.
        // The frame limit keeps a routine that never finishes from hanging the test run.
        for (int i = 0; i < frames && !h.IsDone(); ++i)
            driver.Step();
        EXPECT_TRUE(h.IsDone()) << "the routine did not finish";
    }
    // Puts a player into the signed-in state without running the flows.
    static void SignedInAs(const std::string& uid) {
        // Writes the static sign-in state directly, generation counter included. No service is
        // called, so the fakes' counters and the request list stay as they were.
        CloudSaveSignIn::userID = uid;
        CloudSaveSignIn::Google::loggedIn = true;
        CloudSaveSignIn::Google::loginID = "token";
        ++CloudSaveSignIn::identityGeneration;
    }
    // The cloud record of `uid` as the upload writes it.
    void PutCloudRecord(const std::string& uid, const nlohmann::json& record) {
        // Goes around SetRaw, so it is not recorded as a request and uses no scripted answer. A
        // read of "saves/" plus the uid finds it.
        db.tree["saves"][uid] = record;
    }
    // The defaults describe a cloud save richer than the local player of SetUp: 5000 against 1200
    // common and 77 against 35 premium, at the same data version 4. The upgrade values run from 1
    // to 10 without a repeat, so two fields swapped while loading would show up in a comparison.
    static nlohmann::json Record(const std::string& saveID, Timestamp uploaded,
                                 std::int64_t common = 5000, std::int64_t premium = 77,
                                 int version = 4) {
        return {{"playerDataVersion", version},
                {"lastCloudSyncTimeBinary", uploaded.ToBinary()},
                {"lastLocalSaveTimeBinary", 0},
                {"saveID", saveID},
                {"premiumCurrency", premium},
                {"commonCurrency", common},
                {"highscore", 900},
                {"performance", 44},
                {"damageReduction", 1},
                {"sideThrusters", 2},
                {"baseSpeed", 3},
                {"boosterFrequency", 4},
                {"coinMult", 5},
                {"spacing", 6},
                {"checkpointSpacing", 7},
                {"checkpointHeal", 8},
                {"betterArmor", 9},
                {"shieldCap", 10},
                {"shipID", 2},
                {"shipList", {true, true, true, false}},
                {"music", true},
                {"sound", false},
                {"graphics", 0},
                {"fps", 0},
                {"lastSharedTimeBinary", 0}};
    }

    TempDir dir;
    LogCapture log;
    std::int64_t now = kNow;
    Runtime runtime;
    HeadlessDriver driver{runtime};
    FakeDatabase db;
    FakeGoogle google;
    FakeIdentity identity;
    FakeDownload download;
    SceneObject* helper = nullptr;
};

} // namespace dl::test
