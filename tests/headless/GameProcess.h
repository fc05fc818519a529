#pragma once
// Shared by the tests that run the terminal game: where it is, and what its save holds.
#include <regex>
#include <string>

#include "support/Process.h"

namespace dl::test {

inline std::string Game() {
    return SiblingProgram("driftlane-headless");
}

// A member of the save in `folder` as the save tool dumps it; empty when there is no readable
// save.
inline std::string SavedMember(const std::string& folder, const std::string& member,
                               const std::string& scratch) {
    const ProcessResult dump =
        RunProcess({SiblingProgram("driftlane-save"), "dump", folder + "/data.bin"}, scratch);
    std::smatch m;
    if (dump.status != 0 ||
        !std::regex_search(dump.out, m, std::regex("\"" + member + "\":\\s*(-?[0-9]+)")))
        return {};
    return m[1];
}

// The wallet the game printed on its way out ("wallet N common, M premium").
inline std::string PrintedCommon(const std::string& output) {
    static const std::regex wallet("wallet ([0-9]+) common");
    std::string last;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), wallet);
         it != std::sregex_iterator(); ++it)
        last = (*it)[1];
    return last;
}

} // namespace dl::test
