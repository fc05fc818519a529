#include "cloudstore/WriteAheadLog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

#include "cloudstore/TreeLimits.h"

namespace dl::cloudstore {

namespace {

constexpr std::string_view kLogMagic = "DLCSLOG1";
constexpr std::string_view kSnapshotMagic = "DLCSSNP1";
constexpr std::size_t kRecordHeader = 20;
constexpr std::size_t kSnapshotHeader = 28;
// A payload we could have written: a path of kMaxDepth keys and a value at its cap.
constexpr std::uint64_t kMaxPayload = 4 + kMaxDepth * (kMaxKeyBytes + 1) + kMaxValueBytes + 4096;
// The top bit of a record's sequence field: the record continues the group before it.
constexpr std::uint64_t kContinuesGroup = 1ull << 63;
// Sequence numbers live in the other 63 bits.
constexpr std::uint64_t kLastSequence = kContinuesGroup - 1;

std::uint32_t Crc32cTable(std::string_view bytes, std::uint32_t crc);

#if defined(__x86_64__)
// The CPU's CRC-32C instruction, eight bytes a step.
__attribute__((target("sse4.2"))) std::uint32_t Crc32cHardware(std::string_view bytes,
                                                               std::uint32_t crc) {
    std::uint64_t c = ~crc;
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        c = _mm_crc32_u64(c, word);
    }
    auto c32 = static_cast<std::uint32_t>(c);
    for (; n > 0; ++p, --n)
        c32 = _mm_crc32_u8(c32, static_cast<unsigned char>(*p));
    return ~c32;
}
#endif

using CrcFunction = std::uint32_t (*)(std::string_view, std::uint32_t);
const CrcFunction kCrc = [] {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("sse4.2"))
        return &Crc32cHardware;
#endif
    return &Crc32cTable;
}();

const std::array<std::uint32_t, 256>& CrcTable() {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

void PutU32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(char* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU32(std::string& out, std::uint32_t v) {
    char bytes[4];
    PutU32(bytes, v);
    out.append(bytes, 4);
}
void PutU64(std::string& out, std::uint64_t v) {
    char bytes[8];
    PutU64(bytes, v);
    out.append(bytes, 8);
}
std::uint32_t GetU32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}
std::uint64_t GetU64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

std::string Errno(std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool WriteAllAt(int fd, std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool ReadAt(int fd, std::uint64_t offset, std::size_t size, std::string& out) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SyncFolder(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// True when every byte of the file from `offset` on is zero (space a crash left allocated).
bool AllZeroFrom(int fd, std::uint64_t offset, std::uint64_t size) {
    std::string chunk;
    while (offset < size) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, 1 << 16));
        if (!ReadAt(fd, offset, n, chunk))
            return false;
        for (const char c : chunk)
            if (c != 0)
                return false;
        offset += n;
    }
    return true;
}

std::uint32_t HeaderCrc(const char* header) {
    return Crc32c(std::string_view(header, 16));
}

// Whether a whole record header that starts a group after the damaged record at `from` (the
// record numbered `last` + 1) is anywhere after it: then the damaged record's group was synced
// and a later one written, so it is damage and not the last group cut short.
bool GroupFollows(int fd, std::uint64_t from, std::uint64_t size, std::uint64_t last) {
    std::string chunk;
    constexpr std::uint64_t kChunk = 1 << 20;
    // No more records than headers fit after `from`.
    const std::uint64_t highest = last + 1 + (size - from) / kRecordHeader;
    for (std::uint64_t at = from + 1; at + kRecordHeader <= size; at += kChunk) {
        const auto n = static_cast<std::size_t>(std::min(size - at, kChunk + kRecordHeader));
        if (!ReadAt(fd, at, n, chunk))
            return true; // unreadable: do not call it a clean end
        for (std::size_t i = 0; i + kRecordHeader <= chunk.size(); ++i) {
            // Read with its top bit: a record continuing a group is never in range.
            const std::uint64_t seq = GetU64(chunk.data() + i + 4);
            if (seq > last + 1 && seq <= highest &&
                HeaderCrc(chunk.data() + i) == GetU32(chunk.data() + i + 16))
                return true;
        }
    }
    return false;
}

struct Snapshot {
    std::uint64_t seq = 0;
    std::string json;
};

// Reads the snapshot; nullopt with `error` set when it is damaged, `present` false when absent.
std::optional<Snapshot> ReadSnapshot(const std::filesystem::path& path, bool& present,
                                     std::string& error) {
    present = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Snapshot{};
        error = Errno("cannot open", path);
        return std::nullopt;
    }
    present = true;
    struct stat st {};
    std::string header;
    std::optional<Snapshot> result;
    if (::fstat(fd, &st) != 0) {
        error = Errno("cannot stat", path);
    } else if (static_cast<std::uint64_t>(st.st_size) < kSnapshotHeader ||
               !ReadAt(fd, 0, kSnapshotHeader, header) ||
               std::string_view(header).substr(0, 8) != kSnapshotMagic) {
        error = "snapshot " + path.string() + " is damaged: no valid header";
    } else {
        const std::uint64_t seq = GetU64(header.data() + 8);
        const std::uint64_t length = GetU64(header.data() + 16);
        const std::uint32_t crc = GetU32(header.data() + 24);
        Snapshot s;
        if (length > kMaxSnapshotBytes ||
            length != static_cast<std::uint64_t>(st.st_size) - kSnapshotHeader) {
            error = "snapshot " + path.string() + " is damaged: its length does not match";
        } else if (!ReadAt(fd, kSnapshotHeader, static_cast<std::size_t>(length), s.json) ||
                   Crc32c(s.json) != crc) {
            error = "snapshot " + path.string() + " is damaged: checksum mismatch";
        } else {
            s.seq = seq;
            result = std::move(s);
        }
    }
    ::close(fd);
    return result;
}

std::uint32_t Crc32cTable(std::string_view bytes, std::uint32_t crc) {
    const auto& table = CrcTable();
    crc = ~crc;
    for (const char ch : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace

std::uint32_t Crc32c(std::string_view bytes, std::uint32_t crc) {
    return kCrc(bytes, crc);
}

WriteAheadLog::~WriteAheadLog() {
    if (logFd_ >= 0)
        ::close(logFd_);
    if (lockFd_ >= 0)
        ::close(lockFd_); // releases the lock
}

std::unique_ptr<WriteAheadLog> WriteAheadLog::Open(const std::filesystem::path& dir,
                                                   bool syncEachWrite, const Replay& replay,
                                                   std::string& error) {
    std::unique_ptr<WriteAheadLog> wal(new WriteAheadLog());
    wal->dir_ = dir;
    wal->sync_ = syncEachWrite;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return nullptr;
    }
    const auto lockPath = dir / "lock";
    wal->lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (wal->lockFd_ < 0) {
        error = Errno("cannot open", lockPath);
        return nullptr;
    }
    if (::flock(wal->lockFd_, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "store " + dir.string() + " is in use by another process"
                                     : Errno("cannot lock", lockPath);
        return nullptr;
    }

    bool havePresent = false;
    const auto snapshot = ReadSnapshot(dir / "snapshot", havePresent, error);
    if (!snapshot)
        return nullptr;
    std::string why;
    if (havePresent && replay.snapshot && !replay.snapshot(snapshot->json, why)) {
        error = "snapshot " + (dir / "snapshot").string() + " is damaged: " + why;
        return nullptr;
    }

    const auto logPath = dir / "log";
    wal->logFd_ = ::open(logPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (wal->logFd_ < 0) {
        error = Errno("cannot open", logPath);
        return nullptr;
    }
    const int fd = wal->logFd_;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = Errno("cannot stat", logPath);
        return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::string bytes;
    std::uint64_t good = 0; // end of the last whole record
    if (size >= kLogMagic.size()) {
        if (!ReadAt(fd, 0, kLogMagic.size(), bytes) || bytes != kLogMagic) {
            error = "log " + logPath.string() + " is damaged: not a store log";
            return nullptr;
        }
        good = kLogMagic.size();
    }
    // else: empty, or a header cut short while the log was being created

    std::uint64_t lastSeq = 0;
    bool haveRecord = false;
    std::string payload;
    const auto damaged = [&](std::uint64_t at, const std::string& what) {
        error =
            "log " + logPath.string() + " is damaged at byte " + std::to_string(at) + ": " + what;
        return nullptr;
    };
    bool torn = false; // the last write was cut short
    while (good > 0 && good < size) {
        const std::uint64_t at = good;
        const std::uint64_t left = size - at;
        if (left < kRecordHeader) {
            torn = !AllZeroFrom(fd, at, size);
            break;
        }
        if (!ReadAt(fd, at, kRecordHeader, bytes)) {
            error = Errno("cannot read", logPath);
            return nullptr;
        }
        const std::uint32_t length = GetU32(bytes.data());
        const std::uint64_t seq = GetU64(bytes.data() + 4) & kLastSequence;
        const std::uint32_t payloadCrc = GetU32(bytes.data() + 12);
        const std::uint64_t last = std::max(lastSeq, snapshot->seq);
        if (HeaderCrc(bytes.data()) != GetU32(bytes.data() + 16)) {
            if (AllZeroFrom(fd, at, size))
                break; // the space allocated ahead: the log ends here
            if (GroupFollows(fd, at, size, last))
                return damaged(at, "record header checksum mismatch");
            torn = true;
            break;
        }
        if (length > kMaxPayload || length < 4)
            return damaged(at, "record length out of range");
        if (left - kRecordHeader < length) {
            torn = true;
            break;
        }
        if (!ReadAt(fd, at + kRecordHeader, length, payload)) {
            error = Errno("cannot read", logPath);
            return nullptr;
        }
        if (Crc32c(payload) != payloadCrc) {
            if (GroupFollows(fd, at, size, last))
                return damaged(at, "record checksum mismatch");
            torn = true;
            break;
        }
        if (haveRecord ? seq != lastSeq + 1 : seq > snapshot->seq + 1)
            return damaged(at, "writes are missing before this record");
        const std::uint32_t pathLength = GetU32(payload.data());
        if (pathLength > length - 4)
            return damaged(at, "record path length out of range");
        if (seq > snapshot->seq) {
            const std::string_view path(payload.data() + 4, pathLength);
            const std::string_view json(payload.data() + 4 + pathLength, length - 4 - pathLength);
            if (replay.write && !replay.write(path, json, why))
                return damaged(at, why);
        }
        haveRecord = true;
        lastSeq = seq;
        good = at + kRecordHeader + length;
    }
    if (std::max(lastSeq, snapshot->seq) >= kLastSequence) {
        // The next write's number would wrap to 0 and recovery would skip it as already held.
        error = "store in " + dir.string() + " is damaged: its sequence numbers are at their end";
        return nullptr;
    }
    std::uint64_t allocated = size;
    if (good == 0 || (haveRecord && lastSeq <= snapshot->seq)) {
        // A new log, one whose header never made it to disk, or one the snapshot already
        // holds entirely (a crash between writing the snapshot and emptying the log): start it.
        if (::ftruncate(fd, 0) != 0 || !WriteAllAt(fd, 0, kLogMagic) || ::fsync(fd) != 0 ||
            !SyncFolder(dir)) {
            error = Errno("cannot start", logPath);
            return nullptr;
        }
        good = allocated = kLogMagic.size();
    } else if (torn) {
        if (::ftruncate(fd, static_cast<off_t>(good)) != 0 || ::fsync(fd) != 0) {
            error = Errno("cannot repair", logPath);
            return nullptr;
        }
        wal->note_ = "dropped the unfinished write at byte " + std::to_string(good) + " of " +
                     logPath.string();
        allocated = good;
    }
    wal->allocated_ = allocated;
    wal->logBytes_ = good;
    wal->lastWritten_ = std::max(lastSeq, snapshot->seq);
    std::filesystem::remove(dir / "snapshot.tmp", ec);
    return wal;
}

std::size_t WriteAheadLog::BeginRecord(std::string& out, std::string_view path) {
    const std::size_t start = out.size();
    out.append(kRecordHeader, '\0'); // filled in by FinishRecord
    PutU32(out, static_cast<std::uint32_t>(path.size()));
    out.append(path);
    return start;
}

bool WriteAheadLog::FinishRecord(std::string& out, std::size_t start, std::uint64_t seq,
                                 std::string& error) {
    const std::uint64_t length = out.size() - start - kRecordHeader;
    if (length > kMaxPayload) {
        out.resize(start);
        error = "write too large for the log";
        return false;
    }
    char* header = out.data() + start;
    PutU32(header, static_cast<std::uint32_t>(length));
    // Every record is written as continuing a group; WriteGroup marks the first of each.
    PutU64(header + 4, seq | kContinuesGroup);
    PutU32(header + 12, Crc32c(std::string_view(out).substr(start + kRecordHeader, length)));
    PutU32(header + 16, HeaderCrc(header));
    return true;
}

bool WriteAheadLog::WriteGroup(std::string& records, std::uint64_t lastSeq, std::string& error) {
    if (broken_) {
        error = "the store's log failed earlier and takes no more writes until it is reopened";
        return false;
    }
    if (records.size() < kRecordHeader || lastSeq <= lastWritten_) {
        error = "no records to write";
        return false;
    }
    // The first record starts the group.
    char* first = records.data();
    PutU64(first + 4, GetU64(first + 4) & kLastSequence);
    PutU32(first + 16, HeaderCrc(first));

    if (logBytes_ + records.size() > allocated_ && !Allocate(logBytes_ + records.size(), error))
        return false;
    // Written into space allocated (and synced) ahead, so fdatasync has only the data to flush.
    const bool written = WriteAllAt(logFd_, logBytes_, records);
    bool synced = written && !sync_;
    if (written && sync_) {
        synced = !syncHook_ || syncHook_();
        if (!synced)
            errno = EIO; // as the disk would say it
        synced = synced && ::fdatasync(logFd_) == 0;
    }
    if (!synced) {
        error = Errno(written ? "cannot sync" : "cannot write", dir_ / "log");
        // Take back whatever part landed, so a reopen does not see writes we refused.
        if (::ftruncate(logFd_, static_cast<off_t>(logBytes_)) == 0)
            (void)::fsync(logFd_);
        allocated_ = logBytes_;
        broken_ = true;
        return false;
    }
    logBytes_ += records.size();
    lastWritten_ = lastSeq;
    return true;
}

bool WriteAheadLog::Allocate(std::uint64_t needed, std::string& error) {
    // Steps that double from 64 KiB to 1 MiB: a small store stays small, a busy one extends
    // (and pays the metadata sync) rarely.
    const std::uint64_t step = std::clamp<std::uint64_t>(allocated_, 64 << 10, 1 << 20);
    const std::uint64_t target = (needed + step - 1) / step * step;
    const std::string zeros(64 << 10, '\0');
    for (std::uint64_t at = allocated_; at < target;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(target - at, zeros.size()));
        if (!WriteAllAt(logFd_, at, std::string_view(zeros).substr(0, n))) {
            error = Errno("cannot extend", dir_ / "log");
            return false;
        }
        at += n;
    }
    if (::fsync(logFd_) != 0) {
        error = Errno("cannot sync", dir_ / "log");
        return false;
    }
    allocated_ = target;
    return true;
}

bool WriteAheadLog::WriteSnapshot(std::string_view json, std::string& error) {
    if (broken_) {
        error = "the store's log failed earlier";
        return false;
    }
    if (json.size() > kMaxSnapshotBytes) {
        error = "the tree is too large for a snapshot";
        return false;
    }
    std::string header(kSnapshotMagic);
    PutU64(header, lastWritten_);
    PutU64(header, json.size());
    PutU32(header, Crc32c(json));
    const auto tmp = dir_ / "snapshot.tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Errno("cannot create", tmp);
        return false;
    }
    const bool written = WriteAll(fd, header) && WriteAll(fd, json) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(tmp.c_str(), (dir_ / "snapshot").c_str()) != 0) {
        error = Errno("cannot write", tmp);
        ::unlink(tmp.c_str());
        return false;
    }
    if (!SyncFolder(dir_)) {
        // The rename may not be durable yet: keep the log, which still holds every write.
        error = Errno("cannot sync", dir_);
        return false;
    }
    // The snapshot holds everything: empty the log. A crash before this leaves records the
    // snapshot already holds, which recovery skips by their sequence numbers.
    if (::ftruncate(logFd_, static_cast<off_t>(kLogMagic.size())) != 0 || ::fsync(logFd_) != 0) {
        error = Errno("cannot empty", dir_ / "log");
        broken_ = true;
        return false;
    }
    logBytes_ = allocated_ = kLogMagic.size();
    return true;
}

} // namespace dl::cloudstore
