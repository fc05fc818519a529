#pragma once
// The game's log as a file in the data folder, "driftlane.log": the player never sees a log
// line, a bug report can still quote them. It stays small: the previous session's file, and a
// file that grows past the cap, moves to "driftlane.log.1" (replacing the one before).
#include <cstddef>
#include <string>
#include <string_view>

namespace dl::app {

class LogFile {
public:
    static constexpr std::size_t kMaxBytes = 256 * 1024;
    static constexpr const char* kFileName = "driftlane.log";

    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Rotates the previous file and starts a new one in `folder`. False with the reason when it
    // cannot be made; the game plays on without it.
    bool Open(const std::string& folder, std::string& error, std::size_t maxBytes = kMaxBytes);
    // Empty while no file is open.
    [[nodiscard]] const std::string& Path() const { return path_; }

    // Appends one line with its UTC time. A failed write (a full disk, a size limit) loses the
    // line and nothing else.
    void Write(std::string_view line);

    // The line with every control byte written as \xNN, so no log text can steer a terminal.
    [[nodiscard]] static std::string Printable(std::string_view line);

private:
    bool Reopen();

    std::string path_;
    int fd_ = -1;
    std::size_t bytes_ = 0;
    std::size_t maxBytes_ = kMaxBytes;
};

} // namespace dl::app
