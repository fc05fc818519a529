#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/FilesWriter.h"
#include "platform/Clock.h"

namespace dl::files {
namespace {

// The module's settings, made together on first use so that one call (DataFolder) brings all
// of them to life: the writer thread relies on that to outlive them at exit.
struct Settings {
    std::mutex mutex;
    std::string overrideFolder;
    WriteFaultHook faultHook;
};
Settings& TheSettings() {
    static Settings settings;
    return settings;
}
std::mutex& StateMutex() {
    return TheSettings().mutex;
}
std::string& OverrideFolder() {
    return TheSettings().overrideFolder;
}
WriteFaultHook& FaultHook() {
    return TheSettings().faultHook;
}

void SetError(std::string* error, std::string_view what, const std::string& path, int err) {
    if (error)
        *error = std::string(what) + " " + path + ": " + std::strerror(err);
}

// The injected failure for this step, or 0.
int Fault(WriteStep step) {
    WriteFaultHook hook;
    {
        std::lock_guard lock(StateMutex());
        hook = FaultHook();
    }
    return hook ? hook(step) : 0;
}

std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// write(2) until done, retrying short writes and EINTR.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FsyncFolder(const std::string& folder, int& err) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        err = errno;
        return false;
    }
    const bool ok = ::fsync(dfd) == 0;
    err = ok ? 0 : errno;
    ::close(dfd);
    return ok;
}

// What a file that is not a regular one is, for messages.
std::string TypeName(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe)";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "of an unknown type";
}

// The name part of a temporary file ReplaceAtomically makes for `base`: mkostemp's six
// letters and digits.
bool IsTemporaryName(std::string_view name, std::string_view base) {
    const std::string prefix = std::string(base) + ".tmp-";
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : name.substr(prefix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

std::string DataFolder() {
    {
        std::lock_guard lock(StateMutex());
        if (!OverrideFolder().empty())
            return OverrideFolder();
    }
    // The XDG base directory rules ignore a relative XDG_DATA_HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/driftlane";
    const char* home = std::getenv("HOME");
    if (!home || home[0] == '\0') {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : ".";
    }
    return std::string(home) + "/.local/share/driftlane";
}

void SetDataFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::lock_guard lock(StateMutex());
    OverrideFolder() = std::move(path);
}

bool EnsureFolder(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error)
            *error = "empty folder path";
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        SetError(error, "not a folder:", path, ENOTDIR);
        return false;
    }
    const std::string parent = ParentOf(path);
    if (parent != path && !EnsureFolder(parent, error))
        return false;
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        SetError(error, "cannot create folder", path, errno);
        return false;
    }
    return true;
}

bool Exists(const std::string& path) {
    detail::AwaitWritesTo(path);
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

ReadResult ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out,
                         std::string* error, std::size_t maxBytes) {
    out.clear();
    detail::AwaitWritesTo(path);
    // Non-blocking, so that a FIFO (or a device) in the file's place cannot hang the open; the
    // type check below refuses it before anything is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        SetError(error, "cannot open", path, err);
        return err == ENOENT ? ReadResult::NotFound : ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        SetError(error, "cannot examine", path, errno);
        ::close(fd);
        return ReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error)
            *error = path + " is " + TypeName(st.st_mode) + ", not a regular file";
        ::close(fd);
        return ReadResult::Failed;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        if (error)
            *error = "file too large: " + path + " (" + std::to_string(st.st_size) + " bytes)";
        ::close(fd);
        return ReadResult::Failed;
    }
    // Read until end of file rather than trusting the size (the file may grow meanwhile), and
    // never keep more than maxBytes.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == out.size()) {
            if (done > maxBytes) {
                if (error)
                    *error = "file too large: " + path;
                ::close(fd);
                out.clear();
                return ReadResult::Failed;
            }
            out.resize(std::min(maxBytes + 1, done + 4096));
        }
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetError(error, "cannot read", path, errno);
            ::close(fd);
            out.clear();
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done > maxBytes) {
        if (error)
            *error = "file too large: " + path;
        ::close(fd);
        out.clear();
        return ReadResult::Failed;
    }
    out.resize(done);
    ::close(fd);
    return ReadResult::Ok;
}

bool ReplaceAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                       std::string* error) {
    const std::string folder = ParentOf(path);
    std::string temp = path + ".tmp-XXXXXX";
    int fd = -1;
    if (const int f = Fault(WriteStep::CreateTemp)) {
        SetError(error, "cannot create temporary file for", path, f);
        return false;
    }
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot create temporary file for", path, errno);
        return false;
    }
    auto fail = [&](std::string_view what, int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        SetError(error, what, path, err);
        return false;
    };
    // mkostemp makes the file 0600; a save is the player's own data, so that is what we keep.
    if (const int f = Fault(WriteStep::Write))
        return fail("cannot write", f);
    if (!WriteAll(fd, bytes.data(), bytes.size()))
        return fail("cannot write", errno);
    if (const int f = Fault(WriteStep::Sync))
        return fail("cannot flush", f);
    if (::fsync(fd) != 0)
        return fail("cannot flush", errno);
    if (::close(fd) != 0) {
        fd = -1;
        return fail("cannot close", errno);
    }
    fd = -1;
    if (const int f = Fault(WriteStep::Rename))
        return fail("cannot replace", f);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("cannot replace", errno);
    // The new content is in place; a failed folder sync only weakens durability across a
    // power cut, so it is reported as a warning and the replacement stands.
    int err = Fault(WriteStep::SyncFolder);
    if (err == 0 && FsyncFolder(folder, err))
        return true;
    SetError(error, "cannot flush folder of", path, err);
    return true;
}

int RemoveStaleTemporaries(const std::string& path, std::chrono::seconds minAge,
                           std::string* error) {
    const std::string folder = ParentOf(path);
    const auto slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0) {
        if (errno != ENOENT)
            SetError(error, "cannot open folder of", path, errno);
        return 0;
    }
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
        SetError(error, "cannot list folder of", path, errno);
        ::close(dfd);
        return 0;
    }
    const time_t cutoff = ::time(nullptr) - static_cast<time_t>(minAge.count());
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (!IsTemporaryName(e->d_name, base))
            continue;
        // lstat's view: a link is a link, never what it points to; only plain files go.
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_mtime > cutoff)
            continue;
        if (::unlinkat(dfd, e->d_name, 0) == 0)
            ++removed;
        else
            SetError(error, "cannot remove", folder + "/" + e->d_name, errno);
    }
    ::closedir(dir); // closes dfd
    return removed;
}

std::optional<std::string> MoveAside(const std::string& path, std::string_view tag,
                                     std::string* error) {
    if (const int f = Fault(WriteStep::MoveAside)) {
        SetError(error, "cannot rename", path, f);
        return std::nullopt;
    }
    const std::int64_t ticks = clock::UtcNowTicks();
    const time_t secs =
        static_cast<time_t>((ticks - clock::kUnixEpochTicks) / clock::kTicksPerSecond);
    tm utc{};
    gmtime_r(&secs, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = path + "." + std::string(tag) + "-" + stamp;
    for (int n = 1; n < 1000; ++n) {
        const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        // link + unlink never replaces an existing file, unlike rename.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            int ignored = 0;
            FsyncFolder(ParentOf(path), ignored);
            return target;
        }
        if (errno == EEXIST)
            continue;
        // File systems without hard links: check, then rename.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK) {
            if (Exists(target))
                continue;
            if (::rename(path.c_str(), target.c_str()) == 0)
                return target;
        }
        SetError(error, "cannot rename", path, errno);
        return std::nullopt;
    }
    SetError(error, "no free name beside", path, EEXIST);
    return std::nullopt;
}

std::string NewGuid() {
    // random_device reads the kernel's random source on Linux; one per call is cheap enough
    // for the one GUID a new player needs.
    std::random_device rd;
    std::uint8_t b[16];
    for (int i = 0; i < 16; i += 4) {
        const std::uint32_t r = rd();
        std::memcpy(b + i, &r, 4);
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char hex[] = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s.push_back('-');
        s.push_back(hex[b[i] >> 4]);
        s.push_back(hex[b[i] & 0x0F]);
    }
    return s;
}

WriteFaultHook SetWriteFaultHook(WriteFaultHook hook) {
    std::lock_guard lock(StateMutex());
    WriteFaultHook previous = std::move(FaultHook());
    FaultHook() = std::move(hook);
    return previous;
}

} // namespace dl::files
