#include "progression/SaveSystem.h"

#include <chrono>
#include <cstdint>
#include <mutex>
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

// Saves are written on the files module's writer thread; what it reports is shared here.
struct WrittenReport {
    std::uint64_t request = 0;
    bool ok = false;
    std::int64_t stamp = 0; // the request's lastLocalSaveTime, stored form
};
std::mutex reportMutex;
SaveSystem::Outcomes outcomes;           // under reportMutex
std::uint64_t outcomeRequest = 0;        // the request that last set outcomes.lastWritten
std::vector<WrittenReport> unseenWrites; // under reportMutex; the main thread takes them

// The main thread's side. Requests are numbered; lastLocalSaveTime carries the newest queued
// request's stamp, and goes back to the newest written one (or to what it was before the
// unconfirmed run of requests began) when the main thread hears that the newest write failed.
std::uint64_t lastRequest = 0;
std::uint64_t lastQueued = 0;
bool unconfirmed = false;
Timestamp beforeUnconfirmed;
std::vector<WrittenReport> seenWrites;

// Counts one write (or refusal) carrying `requests` save requests. Under reportMutex.
void CountOutcome(std::uint64_t request, bool ok, int requests) {
    (ok ? outcomes.written : outcomes.failed) += requests;
    if (request > outcomeRequest) {
        outcomeRequest = request;
        outcomes.lastWritten = ok;
    }
}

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

// On the writer thread, once a save's write has ended.
void OnWritten(std::uint64_t request, std::int64_t stamp, const files::WriteOutcome& o) {
    if (!o.ok)
        LogSafely("SaveFile NOT written: " + o.error);
    else if (!o.error.empty())
        LogSafely("SaveFile written, but " + o.error);
    std::lock_guard lock(reportMutex);
    CountOutcome(request, o.ok, o.requests);
    unseenWrites.push_back({request, o.ok, stamp});
}

// On the main thread: takes in what the writer reported, and undoes the stamp of a newest save
// that failed (unless something else has set the time since).
void CollectWrites() {
    seenWrites.clear();
    {
        std::lock_guard lock(reportMutex);
        seenWrites.swap(unseenWrites);
    }
    using G = Variables::Globals;
    for (const WrittenReport& r : seenWrites) {
        if (r.request != lastQueued) {
            if (r.ok)
                beforeUnconfirmed = Timestamp::FromBinary(r.stamp);
            continue;
        }
        if (!r.ok && unconfirmed && G::lastLocalSaveTime.ToBinary() == r.stamp)
            G::lastLocalSaveTime = beforeUnconfirmed;
        unconfirmed = false;
    }
}

} // namespace

std::string SaveSystem::SavePath() {
    return files::DataFolder() + "/data.bin";
}

bool SaveSystem::SaveData(const Variables* variables) {
    CollectWrites();
    if (!savingEnabled) {
        Log("SaveFile NOT written: this game plays without saving");
        return false;
    }
    const std::uint64_t request = ++lastRequest;
    if (RequestWrite(variables, request))
        return true;
    std::lock_guard lock(reportMutex);
    CountOutcome(request, false, 1);
    return false;
}

bool SaveSystem::Flush() {
    files::FinishWrites();
    CollectWrites();
    std::lock_guard lock(reportMutex);
    return outcomeRequest == 0 || outcomes.lastWritten;
}

SaveSystem::Outcomes SaveSystem::SaveOutcomes() {
    (void)Flush();
    std::lock_guard lock(reportMutex);
    return outcomes;
}

void SaveSystem::SetSavingEnabled(bool enabled) {
    savingEnabled = enabled;
}

bool SaveSystem::RequestWrite(const Variables* variables, std::uint64_t request) {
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
    using G = Variables::Globals;
    if (!unconfirmed) {
        beforeUnconfirmed = G::lastLocalSaveTime;
        unconfirmed = true;
    }
    G::lastLocalSaveTime = Timestamp::NowUtc();
    lastQueued = request;
    const PlayerData record(variables);
    std::vector<std::uint8_t> bytes;
    EncodePlayerData(record, bytes);
    const std::int64_t stamp = G::lastLocalSaveTime.ToBinary();
    files::ReplaceInBackground(
        path, std::move(bytes),
        [request, stamp](const files::WriteOutcome& o) { OnWritten(request, stamp, o); });
    return true;
}

std::optional<PlayerData> SaveSystem::LoadData() {
    // The file as the newest save request left it.
    (void)Flush();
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
    files::FinishWrites();
    unreadableFileInPlace = false;
    savingEnabled = true;
    {
        std::lock_guard lock(reportMutex);
        outcomes = {};
        outcomeRequest = 0;
        unseenWrites.clear();
    }
    lastRequest = lastQueued = 0;
    unconfirmed = false;
    beforeUnconfirmed = {};
    seenWrites.clear();
    Hooks::Reset();
}

} // namespace dl
