#pragma once
// One game per data folder: an advisory lock (flock) on "driftlane.lock" in the folder, held for
// the life of the process. Two games saving into one folder would each overwrite the other's
// progress; the second one is told the folder is in use instead. The kernel drops the lock when
// the process ends, however it ends, so a crash never leaves the folder locked.
#include <string>

namespace dl::app {

class DataLock {
public:
    enum class Result {
        Held,   // this process holds the folder
        InUse,  // another process holds it
        Failed, // no lock could be taken (the folder or the lock file cannot be made)
    };

    DataLock() = default;
    ~DataLock();
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

    // Creates the folder if needed and tries the lock without waiting. `error` says why for
    // InUse and Failed.
    Result Take(const std::string& folder, std::string& error);
    [[nodiscard]] bool Held() const { return fd_ >= 0; }

    // The lock file's name in the folder.
    static constexpr const char* kFileName = "driftlane.lock";

private:
    int fd_ = -1;
};

} // namespace dl::app
