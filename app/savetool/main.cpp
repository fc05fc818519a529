// driftlane-save: inspect and repair save files, for players and support.
//
//   driftlane-save dump FILE    the 25 members as one flat JSON object, in declaration order
//   driftlane-save write FILE   reads such an object on standard input and writes FILE as the
//                               game does (replaced atomically; missing members are 0/false/null)
//   driftlane-save check FILE   says whether the game can load FILE as it is
//
// Exit status: 0 done; 1 the file cannot be read or the input is refused (the reason on
// standard error); 2 bad usage; 3 the save is readable, but not exactly as stored: `check`
// found upgrade levels the game clamps on loading, or `dump` had to show a save id that is not
// UTF-8 with U+FFFD (so writing that dump back would not give the same file).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "progression/PlayerDataCodec.h"
#include "progression/PlayerDataJson.h"
#include "progression/Printable.h"
#include "progression/SaveSystem.h"
#include "progression/Upgrades.h"

namespace {

constexpr int kNotAsStored = 3;

int Usage(std::ostream& out = std::cerr, int status = 2) {
    out << "usage: driftlane-save dump FILE | write FILE < JSON | check FILE\n"
           "The game's save is data.bin in its data folder ($XDG_DATA_HOME/driftlane, by\n"
           "default ~/.local/share/driftlane). Exit status: 0 done, 1 unreadable or\n"
           "refused, 2 usage, 3 readable but not as stored (levels the game clamps, or a\n"
           "save id that is not UTF-8).\n";
    return status;
}

// Every message may carry a path or bytes from the file; none reaches the terminal raw.
void Complain(const std::string& message) {
    std::cerr << "driftlane-save: " << dl::Printable(message) << "\n";
}

// Reads and decodes FILE; on failure prints the reason and returns false.
bool Load(const std::string& path, dl::PlayerData& data) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (dl::files::ReadWholeFile(path, bytes, &error, dl::SaveSystem::kMaxSaveFileBytes) !=
        dl::files::ReadResult::Ok) {
        Complain(error);
        return false;
    }
    if (dl::DecodePlayerData(bytes, data, &error) != dl::DecodeStatus::Ok) {
        Complain(path + " is not a readable save: " + error);
        return false;
    }
    return true;
}

std::string Describe(const dl::Upgrades::ClampedLevel& c) {
    return std::string(c.member) + " " + std::to_string(c.stored) + " (loaded as " +
           std::to_string(c.clamped) + ")";
}

int Write(const std::string& path) {
    std::string json;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) {
        json.append(buffer, n);
        if (json.size() > dl::SaveSystem::kMaxSaveFileBytes) {
            Complain("input too large");
            return 1;
        }
    }
    dl::PlayerData data;
    std::string error;
    // The JSON reader refuses text that is not UTF-8, so every save id written is.
    if (!dl::PlayerDataFromJson(json, data, &error, dl::UnknownKeys::Reject)) {
        Complain("not a save record: " + error);
        return 1;
    }
    // A repair tool does not write what the game would have to repair again.
    dl::PlayerData clamped = data;
    const auto levels = dl::Upgrades::ClampLevels(clamped);
    if (!levels.empty()) {
        std::string list;
        for (const auto& c : levels)
            list +=
                (list.empty() ? "" : ", ") + std::string(c.member) + " " + std::to_string(c.stored);
        Complain("not written: upgrade levels out of range: " + list);
        return 1;
    }
    if (!dl::files::ReplaceAtomically(path, dl::EncodePlayerData(data), &error)) {
        Complain(error);
        return 1;
    }
    if (!error.empty())
        Complain("written, but " + error);
    return 0;
}

int Dump(const dl::PlayerData& data) {
    std::cout << dl::PlayerDataToJson(data) << "\n";
    if (data.saveID && !dl::IsValidUtf8(*data.saveID)) {
        Complain("saveID \"" + *data.saveID +
                 "\" is not UTF-8; shown with U+FFFD, so writing this dump back would change it");
        return kNotAsStored;
    }
    return 0;
}

int Check(const std::string& path, dl::PlayerData data) {
    const auto levels = dl::Upgrades::ClampLevels(data);
    std::cout << dl::Printable(path) << ": a readable save, record version "
              << data.playerDataVersion;
    if (levels.empty()) {
        std::cout << "\n";
        return 0;
    }
    std::cout << ", but with upgrade levels out of range:";
    for (const auto& c : levels)
        std::cout << " " << Describe(c);
    std::cout << "\n";
    return kNotAsStored;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
        return Usage(std::cout, 0);
    if (argc != 3)
        return Usage();
    const std::string command = argv[1], path = argv[2];
    if (command == "write")
        return Write(path);
    if (command != "dump" && command != "check")
        return Usage();
    dl::PlayerData data;
    if (!Load(path, data))
        return 1;
    return command == "dump" ? Dump(data) : Check(path, data);
}
