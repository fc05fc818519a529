/*
 * Keeps one file per public key in a folder and reads the set back. Register and Keys both put the
 * folder through CheckFolder first, but only Register may create it. FileName derives a file's
 * name from the key's bytes, so Register finds an earlier registration by path alone and Keys can
 * compare a file's content with its name. Nothing is cached: each call goes to the disk.
 */
#include "services/TrustedKeyFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/Files.h"
#include "platform/Log.h"

namespace dl {
namespace {

constexpr std::string_view kSuffix = ".key";

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Owned by us and writable by nobody else.
bool OursAlone(const struct stat& st) {
    // Mode 0644 passes and 0664 fails: reading by others is allowed, writing is not.
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder, owner-only; refused when it is someone else's or others may write it.
bool CheckFolder(const std::string& folder, bool create, std::string* why) {
    struct stat st {};
    // lstat does not follow a link, so a symbolic link to a folder fails the S_ISDIR test below.
    if (::lstat(folder.c_str(), &st) != 0) {
        if (!create || errno != ENOENT) {
            *why = Errno("cannot read " + folder);
            return false;
        }
        const auto slash = folder.find_last_of('/');
        // A bare name or a folder directly under the root has no parent to create.
        if (slash != std::string::npos && slash > 0 &&
            !files::EnsureFolder(folder.substr(0, slash), why))
            return false;
        // EEXIST means something took the name since the first lstat; the second lstat and the
        // checks below then judge it like any existing entry.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = Errno("cannot create " + folder);
            return false;
        }
        if (::lstat(folder.c_str(), &st) != 0) {
            *why = Errno("cannot read " + folder);
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = folder + " is not a folder";
        return false;
    }
    if (!OursAlone(st)) {
        *why = folder + " is not ours alone (others may write it)";
        return false;
    }
    return true;
}

} // namespace

std::string TrustedKeyFolder::FileName(const cloudstore::PublicKey& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    // High half first: byte 0x3f becomes "3f", so 32 bytes give 64 digits and the name is 68
    // characters long with its suffix.
    for (std::uint8_t b : key) {
        name.push_back(digits[b >> 4]);
        name.push_back(digits[b & 15]);
    }
    return name.append(kSuffix);
}

bool TrustedKeyFolder::Register(const cloudstore::PublicKey& key, std::string* error) {
    std::string why;
    const std::string path = folder_ + "/" + FileName(key);
    bool ok = CheckFolder(folder_, true, &why);
    if (ok) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && OursAlone(st))
            return true; // registered before
        // Written whole under a temporary name, owner-only, then renamed into place.
        std::string temp = folder_ + "/.key-XXXXXX";
        // mkstemp fills in the X's inside temp, so the later calls use the real name. Being in the
        // same folder, the file can be renamed in one atomic step.
        const int fd = ::mkstemp(temp.data());
        ok = fd >= 0;
        if (!ok)
            why = Errno("cannot create a key file in " + folder_);
        else {
            // A short write counts as failure, and fsync comes before the rename so that the final
            // name never stands for unwritten data.
            ok = ::fchmod(fd, 0600) == 0 &&
                 ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                 ::fsync(fd) == 0;
            if (!ok)
                why = Errno("cannot write " + temp);
            ::close(fd);
            if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
                why = Errno("cannot rename " + temp);
                ok = false;
            }
            if (!ok)
                ::unlink(temp.c_str());
        }
    }
    if (!ok) {
        Log("TrustedKeys - cannot register this installation's key: " + why);
        if (error)
            *error = why;
    }
    return ok;
}

std::vector<cloudstore::PublicKey> TrustedKeyFolder::Keys() const {
    std::vector<cloudstore::PublicKey> keys;
    std::string why;
    if (!CheckFolder(folder_, false, &why)) {
        if (errno != ENOENT)
            Log("TrustedKeys - no keys trusted: " + why);
        return keys;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder_.c_str()), ::closedir);
    if (!dir) {
        Log("TrustedKeys - " + Errno("cannot list " + folder_));
        return keys;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // A temporary such as ".key-XXXXXX" has 11 characters, not 68, so an unfinished
        // registration is passed over silently.
        if (name.size() != 64 + kSuffix.size() || !name.ends_with(kSuffix))
            continue; // "." and "..", temporaries, other files
        const std::string path = folder_ + "/" + name;
        // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps a FIFO from stalling the open.
        // The checks then use the descriptor, so the file examined is the file read.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        cloudstore::PublicKey key{};
        bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OursAlone(st) &&
                  st.st_size == static_cast<off_t>(key.size()) &&
                  ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
        if (fd >= 0)
            ::close(fd);
        // FileName writes lower-case digits, so a name in upper case does not match.
        ok = ok && FileName(key) == name;
        if (ok)
            keys.push_back(key);
        else
            Log("TrustedKeys - skipped " + name +
                ": not a key file of ours alone, or not the key its name says");
    }
    return keys;
}

} // namespace dl
