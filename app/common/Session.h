#pragma once
// What every game binary sets up around the game and checks at the end: the data folder, the
// lock that keeps a second game off it, the log file (and standard error with --verbose), and
// whether the session's saves reached the disk.
#include <memory>
#include <string>

#include "app/common/CommonOptions.h"
#include "app/common/DataLock.h"
#include "app/common/LogFile.h"

namespace dl::app {

// Exit statuses the binaries share (2 is a bad command line).
constexpr int kExitSaveFailed = 1;
constexpr int kExitFolderInUse = 4;

class Session {
public:
    enum class Start { Ready, FolderInUse };

    Session() = default;
    ~Session(); // restores the default log sink
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Call before the scene is built (it loads the save). FolderInUse: another game holds the
    // folder and --no-save was not given; `message` says so, for the player.
    Start Open(const CommonOptions& options, std::string& message);

    // After the exit save: a non-zero status with a message for the player when the session
    // tried to save and its latest save did not reach the disk (every save failed, or the
    // one that held the session's progress), else 0 and no message.
    [[nodiscard]] int SaveStatus(std::string& message) const;

    [[nodiscard]] const std::string& LogPath() const { return log_.Path(); }

private:
    DataLock lock_;
    LogFile log_;
    bool opened_ = false;
};

} // namespace dl::app
