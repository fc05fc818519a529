/*
 * Appends time-stamped lines to one file through a raw descriptor, and swaps that file for a fresh
 * one once it has grown to the cap. Open sets the path and the cap, Write counts the bytes that
 * went out, and both leave the rename and the new descriptor to Reopen. While the descriptor is
 * -1, Write does nothing.
 */
#include "app/common/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace dl::app {

LogFile::~LogFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool LogFile::Open(const std::string& folder, std::string& error, std::size_t maxBytes) {
    maxBytes_ = maxBytes;
    path_ = folder + "/" + kFileName;
    if (!Reopen()) {
        error = path_ + ": " + std::strerror(errno);
        path_.clear();
        return false;
    }
    return true;
}

bool LogFile::Reopen() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // Only a plain file is rotated; a link or a folder of that name is left alone and the open
    // below refuses it.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::rename(path_.c_str(), (path_ + ".1").c_str());
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                 0600);
    bytes_ = 0;
    return fd_ >= 0;
}

std::string LogFile::Printable(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            char hex[5];
            // Four characters and the terminator fill the buffer: byte 0x1b becomes \x1b.
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

void LogFile::Write(std::string_view line) {
    if (fd_ < 0)
        return;
    // The cap is tested before the write, so a file can pass it by part of one line.
    if (bytes_ >= maxBytes_ && !Reopen())
        return;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%SZ ", &utc);
    std::string text(stamp, n);
    // The newline is added after the filter, so a newline inside the text turns into \x0a and the
    // entry stays on one line.
    text += Printable(line);
    text += '\n';
    const ssize_t written = ::write(fd_, text.data(), text.size());
    if (written > 0)
        bytes_ += static_cast<std::size_t>(written);
}

} // namespace dl::app
