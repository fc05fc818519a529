// SaveSystem's cloud operations: the player's record at saves/<user id> in the cloud database.
#include <exception>
#include <optional>
#include <string>

#include "account/CloudSaveSignIn.h"
#include "platform/CloudDatabase.h"
#include "platform/Log.h"
#include "progression/PlayerData.h"
#include "progression/PlayerDataJson.h"
#include "progression/SaveSystem.h"
#include "progression/Variables.h"

namespace dl {
namespace {

using G = Variables::Globals;

// One read under way: the handle stops it, the id tells it from a later read that has taken the
// same slot.
struct PendingRead {
    CancellationHandle handle;
    std::uint64_t id = 0;
};
// Data and signature reads have a slot each, so starting one kind cancels only an older read of
// that kind.
std::optional<PendingRead> g_dataRead;
std::optional<PendingRead> g_signatureRead;
// Incremented before use, so the first read gets 1 and no read carries the default id 0.
std::uint64_t g_lastReadId = 0;

struct ReadTexts {
    const char* cancelled;
    const char* failed;
    const char* loaded;
    const char* done;
};
constexpr ReadTexts kDataTexts{"FirebaseStorageService - Download User Data - CANCELED!",
                               "FirebaseStorageService - Download User Data - FAILED!",
                               "Data Loaded", "FirebaseStorageService - Download User Data - DONE"};
constexpr ReadTexts kSignatureTexts{"FirebaseStorageService - Download Cloud Signature - CANCELED!",
                                    "FirebaseStorageService - Download Cloud Signature - FAILED!",
                                    "Cloud Signature Loaded",
                                    "FirebaseStorageService - Download Cloud Signature - DONE"};

// The user id becomes a path segment, so it must be one segment and nothing else: the
// database's key rules (no "/", ".", "#", "$", "[", "]" or control characters), not empty and
// of a sane length.
bool UsableKey(const std::string& id) {
    // The size counts bytes, not characters: an id of 128 bytes passes, one of 129 does not.
    if (id.empty() || id.size() > 128)
        return false;
    // The bytes must be unsigned here: where char is signed, the bytes of a non-ASCII letter would
    // be negative, fall below 0x20 and be refused as control characters.
    for (unsigned char c : id)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '.' || c == '#' || c == '$' || c == '[' ||
            c == ']')
            return false;
    return true;
}

// The signed-in player's record, or nothing when there is no database or no usable user id.
std::optional<DatabaseReference> SaveReference() {
    CloudDatabase* db = CloudDatabase::Current();
    const std::optional<std::string>& uid = CloudSaveSignIn::userID;
    if (!db || !uid)
        return std::nullopt;
    if (!UsableKey(*uid)) {
        Log("FirebaseStorageService - user id is not a usable record key");
        return std::nullopt;
    }
    return db->RootReference().Child("saves").Child(*uid);
}

// Empties the slot at once, while the read's own routine ends later, when its wait loop next looks
// at the handle.
void CancelSlot(std::optional<PendingRead>& slot) {
    if (slot) {
        slot->handle.Cancel();
        slot.reset();
    }
}

// Takes this read out of its slot; a newer read that took its place stays.
void Release(std::optional<PendingRead>& slot, std::uint64_t id) {
    // If read 4 was cancelled and read 5 now holds the slot, the late Release for 4 finds id 5 and
    // leaves it, so 5 can still be cancelled.
    if (slot && slot->id == id)
        slot.reset();
}

// Overwrites the player state with the downloaded record. The caller must have checked that
// shipList holds a value, since it is dereferenced and moved out of the record. The record's id
// goes to cloudSaveID only; saveID stays as it was, which lets CloudLoad compare the two
// afterwards.
void ApplyData(PlayerData& d) {
    G::playerDataVersion = d.playerDataVersion;
    G::lastCloudSyncTime = Timestamp::FromBinary(d.lastCloudSyncTimeBinary);
    G::cloudSaveID = d.saveID.value_or(std::string());
    // The wallet and its cloud copy are set together, so they are equal right after a load.
    G::premiumCurrency = G::cloudPremiumCurrency = d.premiumCurrency;
    G::commonCurrency = G::cloudCommonCurrency = d.commonCurrency;
    G::highscore = d.highscore;
    G::performance = d.performance;
    G::damageReduction = d.damageReduction;
    G::sideThrusters = d.sideThrusters;
    G::baseSpeed = d.baseSpeed;
    G::boosterFrequency = d.boosterFrequency;
    G::coinMult = d.coinMult;
    G::ObstSpacing = d.spacing;
    G::checkpointSpacing = d.checkpointSpacing;
    G::checkpointHeal = d.checkpointHeal;
    G::betterArmor = d.betterArmor;
    G::shieldCap = d.shieldCap;
    G::shipID = d.shipID;
    G::shipList = std::move(*d.shipList);
    G::music = d.music;
    G::sound = d.sound;
}

// Touches the cloud-side values only: the player's own currencies, upgrades and ships stay as they
// are, so this can run without replacing local progress.
void ApplySignature(const PlayerData& d) {
    G::lastCloudSyncTime = Timestamp::FromBinary(d.lastCloudSyncTimeBinary);
    G::cloudSaveID = d.saveID.value_or(std::string());
    G::cloudCommonCurrency = d.commonCurrency;
    G::cloudPremiumCurrency = d.premiumCurrency;
}

// Both reads: the same request, the same cancellation rules, a different use of the answer.
Routine ReadRecord(bool signatureOnly) {
    std::optional<PendingRead>& slot = signatureOnly ? g_signatureRead : g_dataRead;
    bool& flag = signatureOnly ? SaveSystem::lastCloudSignatureOK : SaveSystem::lastCloudLoadOK;
    const ReadTexts& text = signatureOnly ? kSignatureTexts : kDataTexts;

    // The older read is cancelled before the slot is overwritten; afterwards its handle could no
    // longer be reached from here.
    CancelSlot(slot);
    flag = false;
    const PendingRead mine{CancellationHandle{}, ++g_lastReadId};
    slot = mine;
    // An answer asked for under another identity (a sign-out came in between) is not ours to
    // apply.
    const std::uint64_t identity = CloudSaveSignIn::identityGeneration;

    Operation<DbReadResult> read;
    bool started = false;
    try {
        if (const auto ref = SaveReference()) {
            read = ref->GetValueAsync(mine.handle);
            started = true;
        }
    } catch (const std::exception&) {
    }
    // Reached with no usable reference as well as after an exception while starting the request;
    // both end as a failed read, with the flag still false from above.
    if (!started) {
        Release(slot, mine.id);
        Log(text.failed);
        co_return;
    }
    const CancellationHandle handle = mine.handle;
    // A cancelled read stops waiting at once: its answer, whenever it comes, is not applied.
    while (!read.IsDone() && !handle.IsCancelled())
        co_await WaitFrames{1};
    Release(slot, mine.id);

    // IsDone comes first because a cancelled handle also ends the loop, and then there may be no
    // result to look at.
    const bool cancelledByDb =
        read.IsDone() && read.Result().error && read.Result().error->code == "cancelled";
    // A changed identity counts as a cancellation: a read begun at generation 3 that ends at
    // generation 4 is dropped even if its answer arrived intact.
    if (handle.IsCancelled() || cancelledByDb || identity != CloudSaveSignIn::identityGeneration) {
        flag = false;
        Log(text.cancelled);
        co_return;
    }
    // The result is there by now: the loop ends on completion or on cancellation, and the latter
    // has returned above.
    const DbReadResult& result = read.Result();
    if (!result.Ok()) {
        flag = false;
        Log(text.failed);
        co_return;
    }
    // No record: the signature read takes it as the empty record; the data read has nothing to
    // apply and must not reset the player's progress.
    if (!result.snapshot.rawJson && !signatureOnly) {
        Log("FirebaseStorageService - Download User Data - no cloud save");
        Log(text.failed);
        co_return;
    }
    Log(text.loaded);
    PlayerData record;
    std::string error;
    // Decoded into a local record first, so a failure here leaves the player state untouched.
    if (!PlayerDataFromJson(result.snapshot.rawJson.value_or("{}"), record, &error)) {
        Log("FirebaseStorageService - cloud record could not be decoded: " + error);
        Log(text.failed);
        co_return;
    }
    if (signatureOnly) {
        ApplySignature(record);
    } else {
        // Checked before ApplyData writes anything, so a record without ships is refused whole and
        // not half applied. The signature read skips this, as it uses no ship list.
        if (!record.shipList || record.shipList->empty()) {
            Log("FirebaseStorageService - Download User Data - record holds no ship list");
            Log(text.failed);
            co_return;
        }
        ApplyData(record);
    }
    // Set last, once the values are in place: CloudLoad adopts the loaded data only when it finds
    // this true.
    flag = true;
    Log(text.done);
}

} // namespace

// Uploads the whole player state as one record. The state is gathered before the wait, so what
// changes during the upload is not in it. The same uploadTime goes into the record and, on
// success, into lastCloudSyncTime, so the two agree.
Routine SaveSystem::CloudSaveData() {
    lastCloudSaveOK = false;
    const Timestamp uploadTime = Timestamp::NowUtc();
    const std::uint64_t identity = CloudSaveSignIn::identityGeneration;
    // An empty save id or ship list is passed as absent, not as an empty value.
    PlayerData record(
        G::playerDataVersion, uploadTime,
        G::saveID.empty() ? std::nullopt : std::optional(G::saveID), G::premiumCurrency,
        G::commonCurrency, G::highscore, G::performance, G::damageReduction, G::sideThrusters,
        G::baseSpeed, G::boosterFrequency, G::coinMult, G::ObstSpacing, G::checkpointSpacing,
        G::checkpointHeal, G::betterArmor, G::shieldCap, G::shipID,
        G::shipList.empty() ? std::nullopt : std::optional(G::shipList), G::music, G::sound);
    Operation<DbResult> write;
    bool started = false;
    try {
        if (const auto ref = SaveReference()) {
            write = ref->SetRawJsonValueAsync(PlayerDataToJson(record));
            started = true;
        }
    } catch (const std::exception&) {
    }
    if (!started) {
        Log("FirebaseStorageService - Upload User Data - FAILED!");
        co_return;
    }
    co_await write;
    if (!write.Result().Ok()) {
        lastCloudSaveOK = false;
        Log("FirebaseStorageService - Upload User Data - FAILED!");
        co_return;
    }
    // After a sign-out the cloud time belongs to nobody: leave the cleared one alone.
    if (identity == CloudSaveSignIn::identityGeneration)
        G::lastCloudSyncTime = uploadTime;
    // The write itself succeeded, so it counts as saved even when the identity changed during the
    // wait.
    lastCloudSaveOK = true;
    Log("FirebaseStorageService - Upload User Data - DONE");
}

// Writes the saveID child alone, leaving the rest of the record as it is. CloudLoad calls it after
// adopting a record whose id is absent or differs from the local one.
Routine SaveSystem::CloudSetSaveID() {
    lastCloudSaveIDSetOK = false;
    Operation<DbResult> write;
    bool started = false;
    try {
        if (const auto ref = SaveReference()) {
            write = ref->Child("saveID").SetValueAsync(G::saveID);
            started = true;
        }
    } catch (const std::exception&) {
    }
    if (!started) {
        Log("FirebaseStorageService - Upload SaveID - FAILED!");
        co_return;
    }
    co_await write;
    if (!write.Result().Ok()) {
        lastCloudSaveIDSetOK = false;
        Log("FirebaseStorageService - Upload SaveID - FAILED!");
        co_return;
    }
    lastCloudSaveIDSetOK = true;
    Log("FirebaseStorageService - Upload SaveID - DONE");
}

// Not a coroutine itself: it hands the caller ReadRecord's routine to wait on.
Routine SaveSystem::CloudLoadData() {
    return ReadRecord(false);
}
Routine SaveSystem::CloudLoadLastSyncSignature() {
    return ReadRecord(true);
}

// Does nothing when no data read is pending. A cancelled one ends with lastCloudLoadOK false.
void SaveSystem::CancelCloudDataRead() {
    CancelSlot(g_dataRead);
}
void SaveSystem::CancleCloudLoadSignature() {
    CancelSlot(g_signatureRead);
}

// Empties the slots without cancelling their handles. The id counter runs on, so an earlier read's
// Release cannot match a read started later.
void SaveSystem::ResetCloud() {
    lastCloudSaveOK = lastCloudLoadOK = lastCloudSignatureOK = lastCloudSaveIDSetOK = false;
    g_dataRead.reset();
    g_signatureRead.reset();
}

} // namespace dl
