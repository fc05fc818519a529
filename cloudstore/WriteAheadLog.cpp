#include "cloudstore/WriteAheadLog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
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

// Writes `bytes` at `offset` a piece at a time, each on its way to the disk before the next is
// written: the large writes made beside the log (a snapshot, a segment's zeros) never queue
// megabytes ahead of a group's fdatasync.
bool WriteAllPaced(int fd, std::uint64_t offset, std::string_view bytes) {
    constexpr std::size_t kPiece = 1 << 20;
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, kPiece);
        if (!WriteAllAt(fd, offset, piece))
            return false;
        (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(piece.size()),
                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                    SYNC_FILE_RANGE_WAIT_AFTER);
        offset += piece.size();
        bytes.remove_prefix(piece.size());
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

// Reads the snapshot in `dir` and hands its text to `replay` (when there is one); nullopt with
// `error` set when it is damaged or `replay` refuses it. Its JSON text is left empty once handed
// over.
std::optional<Snapshot> ReplaySnapshot(const std::filesystem::path& dir,
                                       const WriteAheadLog::Replay& replay, std::string& error) {
    bool present = false;
    auto snapshot = ReadSnapshot(dir / "snapshot", present, error);
    if (!snapshot)
        return std::nullopt;
    std::string why;
    if (present && replay.snapshot && !replay.snapshot(snapshot->json, why)) {
        error = "snapshot " + (dir / "snapshot").string() + " is damaged: " + why;
        return std::nullopt;
    }
    std::string().swap(snapshot->json);
    return snapshot;
}

std::uint32_t Crc32cTable(std::string_view bytes, std::uint32_t crc) {
    const auto& table = CrcTable();
    crc = ~crc;
    for (const char ch : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The spare segments: their first size, and the largest they grow to.
constexpr std::uint64_t kSpareMin = 64 << 10;
constexpr std::uint64_t kSpareMax = 4 << 20;
// A segment this large gets its successor made in the background once it is half full;
// smaller stores extend their one segment as they grow.
constexpr std::uint64_t kSpareFrom = 256 << 10;

std::string SegmentName(std::uint32_t index) {
    if (index == 0)
        return "log";
    char name[24];
    std::snprintf(name, sizeof name, "log.%08u", index);
    return name;
}

// The number of the segment file `name`, or nothing when it is not one.
std::optional<std::uint32_t> SegmentIndex(const std::string& name) {
    if (name == "log")
        return 0;
    if (name.size() != 12 || name.compare(0, 4, "log.") != 0)
        return std::nullopt;
    std::uint32_t index = 0;
    for (std::size_t i = 4; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return std::nullopt;
        index = index * 10 + static_cast<std::uint32_t>(name[i] - '0');
    }
    return index == 0 ? std::nullopt : std::optional<std::uint32_t>(index);
}

// The segment files in the folder, in order; false when it cannot be listed.
// Opens a segment for reading with its size; -1 when it cannot be opened or sized.
int OpenSized(const std::filesystem::path& path, std::uint64_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        const int why = errno; // for the caller's message, past the close
        ::close(fd);
        errno = why;
        return -1;
    }
    size = fd >= 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return fd;
}

bool ListSegments(const std::filesystem::path& dir, std::vector<std::uint32_t>& out,
                  std::string& error) {
    out.clear();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (const auto index = SegmentIndex(it->path().filename().string()))
            out.push_back(*index);
    if (ec) {
        error = "cannot list " + dir.string() + ": " + ec.message();
        return false;
    }
    std::sort(out.begin(), out.end());
    return true;
}

// Removes what an interrupted snapshot or segment left behind.
void RemoveTemporaries(const std::filesystem::path& dir) {
    std::error_code ec;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == "snapshot.tmp" || (name.size() > 8 && name.compare(0, 4, "log.") == 0 &&
                                       name.compare(name.size() - 4, 4, ".tmp") == 0))
            stale.push_back(it->path());
    }
    for (const auto& path : stale)
        std::filesystem::remove(path, ec);
}

// Where replaying the segments has got to.
struct ScanState {
    std::uint64_t snapshotSeq = 0;
    std::uint64_t lastSeq = 0; // the last record read
    bool haveRecord = false;
    bool haveNewer = false; // a record after the snapshot read
};

struct ScanResult {
    enum class End { Clean, Torn, Error } end = End::Clean;
    std::uint64_t good = 0; // end of the last whole record (0: not even the header)
    bool records = false;   // holds a record
    std::uint64_t maxSeq = 0;
    std::string torn; // what was cut short, when Torn
};

// Replays the records of one segment; `error` set when it ends in Error.
ScanResult ScanSegment(int fd, std::uint64_t size, const std::filesystem::path& path,
                       ScanState& state, const WriteAheadLog::Replay& replay, std::string& error) {
    ScanResult result;
    const auto fail = [&](std::string why) {
        error = std::move(why);
        result.end = ScanResult::End::Error;
        return result;
    };
    std::string bytes;
    if (size < kLogMagic.size())
        return result; // a header cut short while the segment was being created
    if (!ReadAt(fd, 0, kLogMagic.size(), bytes) || bytes != kLogMagic)
        return fail("log " + path.string() + " is damaged: not a store log");
    result.good = kLogMagic.size();
    std::string payload;
    std::string why;
    const auto damaged = [&](std::uint64_t at, const std::string& what) {
        return fail("log " + path.string() + " is damaged at byte " + std::to_string(at) + ": " +
                    what);
    };
    const auto torn = [&](std::string what) {
        result.end = ScanResult::End::Torn;
        result.torn = std::move(what);
        return result;
    };
    while (result.good < size) {
        const std::uint64_t at = result.good;
        const std::uint64_t left = size - at;
        if (left < kRecordHeader)
            return AllZeroFrom(fd, at, size) ? result : torn("record header cut short");
        if (!ReadAt(fd, at, kRecordHeader, bytes))
            return fail(Errno("cannot read", path));
        const std::uint32_t length = GetU32(bytes.data());
        const std::uint64_t seq = GetU64(bytes.data() + 4) & kLastSequence;
        const std::uint32_t payloadCrc = GetU32(bytes.data() + 12);
        const std::uint64_t last = std::max(state.lastSeq, state.snapshotSeq);
        if (HeaderCrc(bytes.data()) != GetU32(bytes.data() + 16)) {
            if (AllZeroFrom(fd, at, size))
                return result; // the space allocated ahead: the segment ends here
            if (GroupFollows(fd, at, size, last))
                return damaged(at, "record header checksum mismatch");
            return torn("record header checksum mismatch");
        }
        if (length > kMaxPayload || length < 4)
            return damaged(at, "record length out of range");
        if (left - kRecordHeader < length)
            return torn("record cut short");
        if (!ReadAt(fd, at + kRecordHeader, length, payload))
            return fail(Errno("cannot read", path));
        if (Crc32c(payload) != payloadCrc) {
            if (GroupFollows(fd, at, size, last))
                return damaged(at, "record checksum mismatch");
            return torn("record checksum mismatch");
        }
        // Records the snapshot holds are skipped (a crash can leave some behind, in any
        // segment a compaction had not yet removed); after them the writes run on by one.
        if (seq > state.snapshotSeq) {
            const std::uint64_t expected =
                state.haveNewer ? state.lastSeq + 1 : state.snapshotSeq + 1;
            if (seq != expected)
                return damaged(at, "writes are missing before this record");
        } else if (state.haveNewer || (state.haveRecord && seq <= state.lastSeq)) {
            return damaged(at, "writes are missing before this record");
        }
        const std::uint32_t pathLength = GetU32(payload.data());
        if (pathLength > length - 4)
            return damaged(at, "record path length out of range");
        if (seq > state.snapshotSeq) {
            const std::string_view recordPath(payload.data() + 4, pathLength);
            const std::string_view json(payload.data() + 4 + pathLength, length - 4 - pathLength);
            if (replay.write && !replay.write(recordPath, json, why))
                return damaged(at, why);
            state.haveNewer = true;
        }
        state.haveRecord = true;
        state.lastSeq = seq;
        result.records = true;
        result.maxSeq = seq;
        result.good = at + kRecordHeader + length;
    }
    return result;
}

// Makes segment `index` of `size` bytes (the header, then zeros), synced and named in the
// synced folder; its descriptor, or -1 with `error` set.
int CreateSegment(const std::filesystem::path& dir, std::uint32_t index, std::uint64_t size,
                  std::string& error) {
    const auto path = dir / SegmentName(index);
    const auto tmp = dir / (SegmentName(index) + ".tmp");
    const int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Errno("cannot create", tmp);
        return -1;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    bytes.replace(0, kLogMagic.size(), kLogMagic);
    bool ok = WriteAllPaced(fd, 0, bytes);
    ok = ok && ::fsync(fd) == 0 && ::rename(tmp.c_str(), path.c_str()) == 0 && SyncFolder(dir);
    if (!ok) {
        error = Errno("cannot make", path);
        ::close(fd);
        ::unlink(tmp.c_str());
        return -1;
    }
    return fd;
}

} // namespace

std::uint32_t Crc32c(std::string_view bytes, std::uint32_t crc) {
    return kCrc(bytes, crc);
}

WriteAheadLog::~WriteAheadLog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (preparer_.joinable())
        preparer_.join();
    if (spare_ && spare_->fd >= 0)
        ::close(spare_->fd);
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

    const auto snapshot = ReplaySnapshot(dir, replay, error);
    if (!snapshot)
        return nullptr;

    std::vector<std::uint32_t> indexes;
    if (!ListSegments(dir, indexes, error))
        return nullptr;
    struct Found {
        std::uint32_t index;
        std::uint64_t size;
        ScanResult scan;
    };
    std::vector<Found> found;
    ScanState state;
    state.snapshotSeq = snapshot->seq;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const auto path = dir / SegmentName(indexes[i]);
        std::uint64_t size = 0;
        const int fd = OpenSized(path, size);
        if (fd < 0) {
            error = Errno("cannot open", path);
            return nullptr;
        }
        ScanResult scan = ScanSegment(fd, size, path, state, replay, error);
        ::close(fd);
        if (scan.end == ScanResult::End::Error)
            return nullptr;
        if (scan.end == ScanResult::End::Torn || scan.good == 0) {
            // Only the last segment written may end cut short: any later one holding more than
            // its header and zeros means a synced group was damaged.
            for (std::size_t j = i + 1; j < indexes.size(); ++j) {
                const auto later = dir / SegmentName(indexes[j]);
                std::uint64_t laterSize = 0;
                const int lfd = OpenSized(later, laterSize);
                const bool empty = lfd >= 0 && AllZeroFrom(lfd, kLogMagic.size(), laterSize);
                if (lfd >= 0)
                    ::close(lfd);
                if (!empty) {
                    error = "log " + path.string() + " is damaged at byte " +
                            std::to_string(scan.good) + ": " +
                            (scan.good == 0 ? "its header is cut short" : scan.torn) + ", and " +
                            later.string() + " holds later writes";
                    return nullptr;
                }
            }
            found.push_back({indexes[i], size, std::move(scan)});
            break; // what follows is empty
        }
        found.push_back({indexes[i], size, std::move(scan)});
    }
    const std::uint64_t lastSeq = state.haveRecord ? state.lastSeq : 0;
    if (std::max(lastSeq, snapshot->seq) >= kLastSequence) {
        // The next write's number would wrap to 0 and recovery would skip it as already held.
        error = "store in " + dir.string() + " is damaged: its sequence numbers are at their end";
        return nullptr;
    }

    // Everything is read: tidy up. The segment written on is the last that holds records (or
    // the first, when none does); the ones after it are empty, and the ones before it that the
    // snapshot holds entirely are no longer needed (a crash before a compaction removed them).
    std::size_t current = 0;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].scan.records)
            current = i;
    bool removed = false;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const bool beforeHeld = i < current && found[i].scan.maxSeq <= snapshot->seq;
        if (i > current || beforeHeld) {
            std::filesystem::remove(dir / SegmentName(indexes[i]), ec);
            removed = true;
        }
    }
    if (removed && !SyncFolder(dir)) {
        error = Errno("cannot sync", dir);
        return nullptr;
    }
    const std::uint32_t index = found.empty() ? 0 : found[current].index;
    const auto logPath = dir / SegmentName(index);
    wal->logFd_ = ::open(logPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (wal->logFd_ < 0) {
        error = Errno("cannot open", logPath);
        return nullptr;
    }
    const int fd = wal->logFd_;
    std::uint64_t good = found.empty() ? 0 : found[current].scan.good;
    std::uint64_t allocated = found.empty() ? 0 : found[current].size;
    const bool held = !found.empty() && found[current].scan.records &&
                      found[current].scan.maxSeq <= snapshot->seq;
    if (good == 0 || held) {
        // A new log, a segment whose header never made it to disk, or one the snapshot already
        // holds entirely (a crash between writing the snapshot and removing it): start it.
        if (::ftruncate(fd, 0) != 0 || !WriteAllAt(fd, 0, kLogMagic) || ::fsync(fd) != 0 ||
            !SyncFolder(dir)) {
            error = Errno("cannot start", logPath);
            return nullptr;
        }
        good = allocated = kLogMagic.size();
    } else if (found[current].scan.end == ScanResult::End::Torn) {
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
    for (std::size_t i = 0; i < current; ++i)
        if (found[i].scan.maxSeq > snapshot->seq)
            wal->segments_.push_back({found[i].index, found[i].scan.good});
    wal->segments_.push_back({index, good});
    wal->nextIndex_ = index + 1;
    RemoveTemporaries(dir);
    wal->preparer_ = std::thread([w = wal.get()] { w->Prepare(); });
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

    if (logBytes_ + records.size() > allocated_) {
        bool moved = false;
        {
            std::lock_guard lock(mutex_);
            moved = TakeSpare(records.size());
        }
        // No segment ready (or the group is larger than one): this one grows, at the cost of
        // a metadata sync here.
        if (!moved && !Allocate(logBytes_ + records.size(), error))
            return false;
    }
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
        error = Errno(written ? "cannot sync" : "cannot write", CurrentPath());
        // Take back whatever part landed, so a reopen does not see writes we refused.
        if (::ftruncate(logFd_, static_cast<off_t>(logBytes_)) == 0)
            (void)::fsync(logFd_);
        allocated_ = logBytes_;
        broken_ = true;
        return false;
    }
    logBytes_ += records.size();
    lastWritten_ = lastSeq;
    std::lock_guard lock(mutex_);
    segments_.back().bytes = logBytes_;
    // Half full, a large segment has its successor made.
    if (!spare_ && !wantSpare_ && allocated_ >= kSpareFrom && logBytes_ * 2 >= allocated_) {
        wantSpare_ = true;
        spareSize_ = SpareSize();
        changed_.notify_all();
    }
    return true;
}

bool WriteAheadLog::TakeSpare(std::uint64_t bytes) {
    if (!spare_ || kLogMagic.size() + bytes > spare_->size)
        return false;
    ::close(logFd_);
    logFd_ = spare_->fd;
    logBytes_ = kLogMagic.size();
    allocated_ = spare_->size;
    segments_.push_back({spare_->index, logBytes_});
    spare_.reset();
    changed_.notify_all();
    return true;
}

std::filesystem::path WriteAheadLog::CurrentPath() const {
    const int saved = errno;
    std::lock_guard lock(mutex_);
    errno = saved;
    return dir_ / SegmentName(segments_.back().index);
}

std::uint64_t WriteAheadLog::SpareSize() const {
    return std::clamp<std::uint64_t>(allocated_ * 2, kSpareMin, kSpareMax);
}

void RunInBackground() {
#if defined(__linux__)
    // On Linux a thread has a nice value of its own; elsewhere this would lower the process.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
#endif
}

void WriteAheadLog::Prepare() {
    RunInBackground();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (spare_ || !wantSpare_) {
            changed_.wait(lock);
            continue;
        }
        const std::uint32_t index = nextIndex_;
        const std::uint64_t size = spareSize_;
        lock.unlock();
        std::string why;
        const int fd = CreateSegment(dir_, index, size, why);
        lock.lock();
        if (fd < 0) {
            prepareError_ = why;
            changed_.notify_all();
            // Tried again a little later; the log grows its segment meanwhile.
            changed_.wait_for(lock, std::chrono::seconds(1));
            continue;
        }
        prepareError_.clear();
        ++nextIndex_;
        wantSpare_ = false;
        spare_ = Spare{index, fd, size};
        changed_.notify_all();
    }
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
            error = Errno("cannot extend", CurrentPath());
            return false;
        }
        at += n;
    }
    if (::fsync(logFd_) != 0) {
        error = Errno("cannot sync", CurrentPath());
        return false;
    }
    allocated_ = target;
    return true;
}

std::optional<WriteAheadLog::Sealed> WriteAheadLog::Seal(bool wait, std::string& error) {
    if (broken_) {
        error = "the store's log failed earlier";
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    if (!spare_) {
        wantSpare_ = true;
        spareSize_ = SpareSize();
        prepareError_.clear();
        changed_.notify_all();
        if (!wait)
            return std::nullopt;
        changed_.wait(lock, [&] { return spare_ || !prepareError_.empty() || stopping_; });
        if (!spare_) {
            error = prepareError_.empty() ? "the store is closing" : prepareError_;
            return std::nullopt;
        }
    }
    const Sealed sealed{lastWritten_, segments_.back().index};
    TakeSpare(0);
    return sealed;
}

bool WriteAheadLog::ReplaySealed(const Sealed& sealed, const Replay& replay,
                                 std::string& error) const {
    const auto snapshot = ReplaySnapshot(dir_, replay, error);
    if (!snapshot)
        return false;
    std::vector<std::uint32_t> indexes;
    if (!ListSegments(dir_, indexes, error))
        return false;
    ScanState state;
    state.snapshotSeq = snapshot->seq;
    for (const std::uint32_t index : indexes) {
        if (index > sealed.segment)
            break;
        const auto path = dir_ / SegmentName(index);
        std::uint64_t size = 0;
        const int fd = OpenSized(path, size);
        if (fd < 0) {
            error = Errno("cannot open", path);
            return false;
        }
        const ScanResult scan = ScanSegment(fd, size, path, state, replay, error);
        ::close(fd);
        if (scan.end == ScanResult::End::Error)
            return false;
        if (scan.end == ScanResult::End::Torn) {
            // Sealed segments hold synced groups only.
            error = "log " + path.string() + " is damaged at byte " + std::to_string(scan.good) +
                    ": " + scan.torn;
            return false;
        }
    }
    const std::uint64_t reached = state.haveNewer ? state.lastSeq : snapshot->seq;
    if (reached != sealed.seq) {
        error = "the sealed log ends at write " + std::to_string(reached) + ", not " +
                std::to_string(sealed.seq);
        return false;
    }
    return true;
}

bool WriteAheadLog::InstallSnapshot(const Sealed& sealed, std::string_view json,
                                    std::string& error) {
    if (json.size() > kMaxSnapshotBytes) {
        error = "the tree is too large for a snapshot";
        return false;
    }
    std::string header(kSnapshotMagic);
    PutU64(header, sealed.seq);
    PutU64(header, json.size());
    PutU32(header, Crc32c(json));
    const auto tmp = dir_ / "snapshot.tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Errno("cannot create", tmp);
        return false;
    }
    const bool written =
        WriteAllAt(fd, 0, header) && WriteAllPaced(fd, header.size(), json) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(tmp.c_str(), (dir_ / "snapshot").c_str()) != 0) {
        error = Errno("cannot write", tmp);
        ::unlink(tmp.c_str());
        return false;
    }
    if (!SyncFolder(dir_)) {
        // The rename may not be durable yet: keep the segments, which still hold every write.
        error = Errno("cannot sync", dir_);
        return false;
    }
    // The snapshot holds the sealed segments: remove them, oldest first. A crash before this
    // leaves records the snapshot already holds, which recovery skips by their numbers.
    std::vector<std::uint32_t> indexes;
    if (!ListSegments(dir_, indexes, error))
        return false;
    for (const std::uint32_t index : indexes)
        if (index <= sealed.segment && ::unlink((dir_ / SegmentName(index)).c_str()) != 0 &&
            errno != ENOENT) {
            error = Errno("cannot remove", dir_ / SegmentName(index));
            return false;
        }
    {
        std::lock_guard lock(mutex_);
        std::erase_if(segments_, [&](const Segment& s) { return s.index <= sealed.segment; });
    }
    if (!SyncFolder(dir_)) {
        error = Errno("cannot sync", dir_);
        return false;
    }
    return true;
}

std::uint64_t WriteAheadLog::LogBytes() const {
    std::lock_guard lock(mutex_);
    std::uint64_t bytes = 0;
    for (const auto& s : segments_)
        bytes += s.bytes;
    return bytes;
}

} // namespace dl::cloudstore
