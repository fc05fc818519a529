#pragma once
// The global leaderboard in the cloud database (node "leaderboard", one child per user id):
// writes the signed-in player's entry, reads it back, and downloads the top of the board or the
// rows around the player's own value. All static; callers wait for the returned operation and
// then read the published state below.
//
// A download builds its rows on the side and publishes the five lists together, and only when
// it succeeded: on a failure the previous lists stay. `lastLoadOK` tells whether the download
// that finished last succeeded.
#include <cstdint>
#include <string>
#include <vector>

#include "core/GlobalsRegistry.h"
#include "platform/Operation.h"

namespace dl {

class Leaderboard {
public:
    // --- the published list: five parallel columns, row i across all five ---
    static inline std::vector<std::int64_t> highscoreTopList;
    static inline std::vector<std::int64_t> performanceTopList;
    static inline std::vector<std::string> nicknameTopList; // as stored: not yet fit for a label
    static inline std::vector<std::string> platformTopList;
    static inline std::vector<std::string> userIDList; // the database key of each row

    // --- the player's own stored entry, as last read ---
    static inline std::int64_t highscoreLocalFromCloud = 0;
    static inline std::int64_t performanceLocalFromCloud = 0;
    static inline std::string nicknameLocalFromCloud;
    static inline std::string platformLocalFromCloud;

    static inline bool lastLoadOK = false;
    // The platform tag this build writes into its entry.
    static inline std::string platform = "Android";

    // Replaces the player's entry with the local best values and the display name. A failure is
    // only logged.
    static Operation<> UploadScore();
    // Reads the player's entry into the own-entry fields (no entry reads as zeros, no texts).
    static Operation<> DownloadLocalUser();
    // The `topCount` rows with the highest score (or performance), highest first.
    static Operation<> DownloadTopLeaderboard(int topCount, bool performance);
    // `count` rows around the player, highest first: the rows just above (at or above the
    // player's local value), the player's own row with the local values, the rows just below.
    static Operation<> DownloadNearLeaderboard(int count, bool performance);

    // Back to the process-start state. For tests.
    static void Reset();
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);
};

} // namespace dl
