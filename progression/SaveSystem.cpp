#include "progression/SaveSystem.h"

#include <vector>

#include "platform/Files.h"
#include "platform/Log.h"
#include "progression/PlayerDataCodec.h"
#include "progression/Variables.h"

namespace dl {
namespace {

// Set when a file we could not read also could not be moved aside: writing would then destroy
// it, so saves are refused for the rest of the session.
bool unreadableFileInPlace = false;

// Keeps the file the load could not use beside the new save, and says where.
void KeepAside(const std::string& path, const std::string& reason) {
    Log("SaveFile could not be read: " + reason);
    std::string error;
    if (auto kept = files::MoveAside(path, "unreadable", &error)) {
        Log("SaveFile kept aside as " + *kept);
        return;
    }
    unreadableFileInPlace = true;
    Log("SaveFile could not be kept aside (" + error + "); saves are off to protect it");
}

} // namespace

std::string SaveSystem::SavePath() {
    return files::DataFolder() + "/data.bin";
}

bool SaveSystem::SaveData(const Variables* variables) {
    const std::string path = SavePath();
    if (unreadableFileInPlace) {
        Log("SaveFile NOT written: the unreadable file at " + path + " is kept in place");
        return false;
    }
    std::string error;
    if (!files::EnsureFolder(files::DataFolder(), &error)) {
        Log("SaveFile NOT written: " + error);
        return false;
    }
    const Timestamp previous = Variables::Globals::lastLocalSaveTime;
    Variables::Globals::lastLocalSaveTime = Timestamp::NowUtc();
    const PlayerData record(variables);
    thread_local std::vector<std::uint8_t> bytes;
    EncodePlayerData(record, bytes);
    if (!files::ReplaceAtomically(path, bytes, &error)) {
        Variables::Globals::lastLocalSaveTime = previous;
        Log("SaveFile NOT written: " + error);
        return false;
    }
    if (!error.empty())
        Log("SaveFile written, but " + error);
    return true;
}

std::optional<PlayerData> SaveSystem::LoadData() {
    const std::string path = SavePath();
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
    Hooks::Reset();
}

} // namespace dl
