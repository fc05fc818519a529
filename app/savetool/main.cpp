// driftlane-save: inspect and repair save files, for players and support.
//
//   driftlane-save dump FILE    the 25 members as one flat JSON object, in declaration order
//   driftlane-save write FILE   reads such an object on standard input and writes FILE as the
//                               game does (replaced atomically; missing members are 0/false/null)
//   driftlane-save check FILE   exit 0 for a readable save, 1 with the reason otherwise
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "progression/PlayerDataCodec.h"
#include "progression/PlayerDataJson.h"
#include "progression/SaveSystem.h"

namespace {

int Usage(std::ostream& out = std::cerr, int status = 2) {
    out << "usage: driftlane-save dump FILE | write FILE < JSON | check FILE\n"
           "The game's save is data.bin in its data folder ($XDG_DATA_HOME/driftlane, by\n"
           "default ~/.local/share/driftlane).\n";
    return status;
}

// Reads and decodes FILE; on failure prints the reason and returns false.
bool Load(const std::string& path, dl::PlayerData& data) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (dl::files::ReadWholeFile(path, bytes, &error, dl::SaveSystem::kMaxSaveFileBytes) !=
        dl::files::ReadResult::Ok) {
        std::cerr << "driftlane-save: " << error << "\n";
        return false;
    }
    if (dl::DecodePlayerData(bytes, data, &error) != dl::DecodeStatus::Ok) {
        std::cerr << "driftlane-save: " << path << " is not a readable save: " << error << "\n";
        return false;
    }
    return true;
}

int Write(const std::string& path) {
    std::string json;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) {
        json.append(buffer, n);
        if (json.size() > dl::SaveSystem::kMaxSaveFileBytes) {
            std::cerr << "driftlane-save: input too large\n";
            return 1;
        }
    }
    dl::PlayerData data;
    std::string error;
    if (!dl::PlayerDataFromJson(json, data, &error, dl::UnknownKeys::Reject)) {
        std::cerr << "driftlane-save: not a save record: " << error << "\n";
        return 1;
    }
    if (!dl::files::ReplaceAtomically(path, dl::EncodePlayerData(data), &error)) {
        std::cerr << "driftlane-save: " << error << "\n";
        return 1;
    }
    if (!error.empty())
        std::cerr << "driftlane-save: written, but " << error << "\n";
    return 0;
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
    if (command == "dump")
        std::cout << dl::PlayerDataToJson(data) << "\n";
    else
        std::cout << path << ": a readable save, record version " << data.playerDataVersion << "\n";
    return 0;
}
