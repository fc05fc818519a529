/*
 * Opens a lock file in the data folder and takes an exclusive flock on it without waiting; the
 * open descriptor is the lock, kept until the destructor closes it.
 */
#include "app/common/DataLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Files.h"

namespace dl::app {

DataLock::~DataLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

DataLock::Result DataLock::Take(const std::string& folder, std::string& error) {
    if (fd_ >= 0)
        return Result::Held;
    if (!files::EnsureFolder(folder, &error))
        return Result::Failed;
    const std::string path = folder + "/" + kFileName;
    // The lock file holds nothing; O_NOFOLLOW keeps a planted link from pointing it elsewhere.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    int rc = 0;
    // A signal can interrupt flock; that is no refusal, so the call is made again.
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        // close may change errno, so the reason is kept first. EWOULDBLOCK means another open of
        // the file has the lock.
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) {
            error = "the data folder " + folder + " is in use by another Driftlane game";
            return Result::InUse;
        }
        error = path + ": " + std::strerror(why);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Held;
}

} // namespace dl::app
