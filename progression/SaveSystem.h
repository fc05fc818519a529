#pragma once
// The local save file: data.bin in the data folder, one PlayerData in MS-NRBF. Written whole on
// every save request, replaced atomically on the files module's writer thread (the request
// itself only encodes); read once at start-up.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/GlobalsRegistry.h"
#include "platform/Routine.h"
#include "progression/PlayerData.h"

namespace dl {

class Variables;

class SaveSystem {
public:
    // A save is under a kilobyte; anything far larger is not one of ours.
    static constexpr std::size_t kMaxSaveFileBytes = 1u << 20;

    // The data folder followed by "/data.bin".
    [[nodiscard]] static std::string SavePath();

    // The save request: stamps lastLocalSaveTime with the current UTC time, encodes the player
    // state and hands it to the background writer, which replaces the file atomically. Returns
    // false (logged, nothing queued) when the request is refused at once: saving is off, the
    // data folder cannot be made, or an unreadable file is kept in place. A write that fails
    // later keeps the previous file, logs one line, and puts lastLocalSaveTime back to the newest
    // written save's once this thread hears of it (at its next request, flush or load) if no
    // newer request was made; the game goes on. Requests made while a write is under way are
    // folded into one: the newest state is written, never an older one after it. `variables` is
    // handed to the record and not read.
    static bool SaveData(const Variables* variables);

    // Waits until every save requested so far has been written or has failed. True when the
    // newest request reached the disk (or none was made). LoadData and SaveOutcomes flush first.
    static bool Flush();

    // Reads the file. Nothing when there is none ("File NOT Found"), and nothing when the file
    // cannot be read or decoded or holds another type: then the file is first moved aside under
    // a new name in the same folder, so the next save cannot overwrite the player's only copy.
    // Upgrade levels outside their range are clamped (Upgrades::ClampLevels) and logged. First
    // waits for the saves under way, then removes the temporary files that saves killed
    // mid-write left behind.
    [[nodiscard]] static std::optional<PlayerData> LoadData();

    // Cancels a cloud download of the save that may be under way (CancelCloudDataRead); every
    // save request calls it first. Hooks::cancelCloudLoad, when set, hears of it too.
    static void CancleCloudLoadData();

    // --- the cloud copy: saves/<CloudSaveSignIn::userID> (implemented with the account code) ---
    // Each routine ends normally whatever happens; its outcome is the flag below, which reads
    // false while one of its kind is under way, and every failure is logged.
    static inline bool lastCloudSaveOK = false;
    static inline bool lastCloudLoadOK = false;
    static inline bool lastCloudSignatureOK = false;
    static inline bool lastCloudSaveIDSetOK = false;

    // Writes the player state as the cloud record; on success lastCloudSyncTime becomes the
    // time taken when the upload started.
    static Routine CloudSaveData();
    // Writes the state's saveID alone into the record's member saveID.
    static Routine CloudSetSaveID();
    // Reads the cloud record into the player state. Cancels a pending read first. A player
    // without a record, or a record without a ship list, ends as a failed read that changes
    // nothing; so does an answer that arrives after a sign-out or a cancellation.
    static Routine CloudLoadData();
    // Reads only the record's signature (cloud time, save id, both currencies); a player
    // without a record reads as the empty record: never, no id, 0 and 0.
    static Routine CloudLoadLastSyncSignature();
    static void CancleCloudLoadSignature();
    // Drops the pending data read of the cloud store, if any (CancleCloudLoadData calls it).
    static void CancelCloudDataRead();
    // The cloud flags and pending reads back to process start. For tests.
    static void ResetCloud();
    static inline const bool cloudResetRegistered_ = RegisterGlobalsReset(&ResetCloud);

    struct Hooks {
        static inline std::function<void()> cancelCloudLoad;
        static void Reset() { cancelCloudLoad = {}; }
    };

    // How this process's save requests went, for the front-ends' exit status. Flushes first, so
    // the front-ends' exit path leaves nothing unwritten.
    struct Outcomes {
        int written = 0;
        int failed = 0;
        bool lastWritten = false; // the latest request wrote the file
    };
    [[nodiscard]] static Outcomes SaveOutcomes();

    // Off: every save request is refused (logged, not counted). A game that plays on a data
    // folder another game holds must not overwrite that game's progress.
    static void SetSavingEnabled(bool enabled);

    // Waits for the writes under way, forgets that an unreadable file could not be moved aside,
    // the outcomes, and turns saving back on. For tests.
    static void Reset();
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);

private:
    static bool RequestWrite(const Variables* variables, std::uint64_t request);
};

} // namespace dl
