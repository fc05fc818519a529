#include "progression/SaveSystem.h"

#include <chrono>
#include <vector>

#include "platform/Files.h"
#include "platform/Log.h"
#include "progression/PlayerDataCodec.h"
#include "progression/Printable.h"
#include "progression/Upgrades.h"
#include "progression/Variables.h"

namespace dl {
namespace {

// Set when a file we could not read also could not be moved aside: writing would then destroy
// it, so saves are refused for the rest of the session.
bool unreadableFileInPlace = false;
bool savingEnabled = true;
SaveSystem::Outcomes outcomes;

// A temporary file younger than this may belong to a save under way in another process.
constexpr std::chrono::seconds kStaleTemporaryAge{60};

// Log lines carry paths and reasons from outside (the data folder, a damaged file's names);
// every one goes through Printable so no control byte reaches a terminal.
void LogSafely(const std::string& line) {
    Log(Printable(line));
}

// Keeps the file the load could not use beside the new save, and says where.
void KeepAside(const std::string& path, const std::string& reason) {
    LogSafely("SaveFile could not be read: " + reason);
    std::string error;
    if (auto kept = files::MoveAside(path, "unreadable", &error)) {
        LogSafely("SaveFile kept aside as " + *kept);
        return;
    }
    unreadableFileInPlace = true;
    LogSafely("SaveFile could not be kept aside (" + error + "); saves are off to protect it");
}

// Saves killed mid-write leave their temporary files; the next start removes them.
void RemoveStaleTemporaries(const std::string& path) {
    std::string error;
    const int removed = files::RemoveStaleTemporaries(path, kStaleTemporaryAge, &error);
    if (removed > 0)
        Log("SaveFile removed " + std::to_string(removed) + " stale temporary file" +
            (removed == 1 ? "" : "s"));
    if (!error.empty())
        LogSafely("SaveFile stale temporary files not removed: " + error);
}

} // namespace

std::string SaveSystem::SavePath() {
    return files::DataFolder() + "/data.bin";
}

bool SaveSystem::SaveData(const Variables* variables) {
    if (!savingEnabled) {
        Log("SaveFile NOT written: this game plays without saving");
        return false;
    }
    const bool written = WriteSaveFile(variables);
    ++(written ? outcomes.written : outcomes.failed);
    outcomes.lastWritten = written;
    return written;
}

SaveSystem::Outcomes SaveSystem::SaveOutcomes() {
    return outcomes;
}

void SaveSystem::SetSavingEnabled(bool enabled) {
    savingEnabled = enabled;
}

bool SaveSystem::WriteSaveFile(const Variables* variables) {
    const std::string path = SavePath();
    if (unreadableFileInPlace) {
        LogSafely("SaveFile NOT written: the unreadable file at " + path + " is kept in place");
        return false;
    }
    std::string error;
    if (!files::EnsureFolder(files::DataFolder(), &error)) {
        LogSafely("SaveFile NOT written: " + error);
        return false;
    }
    const Timestamp previous = Variables::Globals::lastLocalSaveTime;
    Variables::Globals::lastLocalSaveTime = Timestamp::NowUtc();
    const PlayerData record(variables);
    thread_local std::vector<std::uint8_t> bytes;
    EncodePlayerData(record, bytes);
    if (!files::ReplaceAtomically(path, bytes, &error)) {
        Variables::Globals::lastLocalSaveTime = previous;
        LogSafely("SaveFile NOT written: " + error);
        return false;
    }
    if (!error.empty())
        LogSafely("SaveFile written, but " + error);
    return true;
}

std::optional<PlayerData> SaveSystem::LoadData() {
    const std::string path = SavePath();
    RemoveStaleTemporaries(path);
    if (!files::Exists(path)) {
        Log("File NOT Found");
        return std::nullopt;
    }
    Log("SaveFile Loading");
    std::vector<std::uint8_t> bytes;
    std::string error;
    switch (files::ReadWholeFile(path, bytes, &error, kMaxSaveFileBytes)) {
    case files::ReadResult::Ok:
        break;
    case files::ReadResult::NotFound:
        Log("File NOT Found");
        return std::nullopt;
    case files::ReadResult::Failed:
        KeepAside(path, error);
        return std::nullopt;
    }
    PlayerData data;
    switch (DecodePlayerData(bytes, data, &error)) {
    case DecodeStatus::Ok:
        for (const auto& c : Upgrades::ClampLevels(data))
            Log("SaveFile level " + std::string(c.member) + " " + std::to_string(c.stored) +
                " is out of range; loaded as " + std::to_string(c.clamped));
        return data;
    case DecodeStatus::OtherType:
    case DecodeStatus::Malformed:
        KeepAside(path, error);
        return std::nullopt;
    }
    return std::nullopt;
}

void SaveSystem::CancleCloudLoadData() {
    CancelCloudDataRead();
    if (Hooks::cancelCloudLoad)
        Hooks::cancelCloudLoad();
}

void SaveSystem::Reset() {
    unreadableFileInPlace = false;
    savingEnabled = true;
    outcomes = {};
    Hooks::Reset();
}

} // namespace dl
