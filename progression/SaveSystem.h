#pragma once
// The local save file: data.bin in the data folder, one PlayerData in MS-NRBF. Written whole on
// every save request, replaced atomically; read once at start-up.
#include <functional>
#include <optional>
#include <string>

#include "core/GlobalsRegistry.h"
#include "progression/PlayerData.h"

namespace dl {

class Variables;

class SaveSystem {
public:
    // A save is under a kilobyte; anything far larger is not one of ours.
    static constexpr std::size_t kMaxSaveFileBytes = 1u << 20;

    // The data folder followed by "/data.bin".
    [[nodiscard]] static std::string SavePath();

    // Stamps lastLocalSaveTime with the current UTC time and writes the player state. A failed
    // write keeps the previous file and the previous lastLocalSaveTime, logs why and returns
    // false; the game goes on. `variables` is handed to the record and not read.
    static bool SaveData(const Variables* variables);

    // Reads the file. Nothing when there is none ("File NOT Found"), and nothing when the file
    // cannot be read or decoded or holds another type: then the file is first moved aside under
    // a new name in the same folder, so the next save cannot overwrite the player's only copy.
    // Upgrade levels outside their range are clamped (Upgrades::ClampLevels) and logged. First
    // removes the temporary files that saves killed mid-write left behind.
    [[nodiscard]] static std::optional<PlayerData> LoadData();

    // Cancels a cloud download of the save that may be under way. The cloud store installs the
    // way to do it (Hooks::cancelCloudLoad); without one there is no download to cancel.
    static void CancleCloudLoadData();

    struct Hooks {
        static inline std::function<void()> cancelCloudLoad;
        static void Reset() { cancelCloudLoad = {}; }
    };

    // How this process's save requests went, for the front-ends' exit status.
    struct Outcomes {
        int written = 0;
        int failed = 0;
        bool lastWritten = false; // the latest request wrote the file
    };
    [[nodiscard]] static Outcomes SaveOutcomes();

    // Off: every save request is refused (logged, not counted). A game that plays on a data
    // folder another game holds must not overwrite that game's progress.
    static void SetSavingEnabled(bool enabled);

    // Forgets that an unreadable file could not be moved aside, the outcomes, and turns saving
    // back on. For tests.
    static void Reset();
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);

private:
    static bool WriteSaveFile(const Variables* variables);
};

} // namespace dl
