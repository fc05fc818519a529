#pragma once
// The store's files in its folder: the log, the writes since the last snapshot, in one or more
// segments (`log`, then `log.00000001`, `log.00000002`, ... in that order), and `snapshot`, the
// whole tree as of one write. A folder is used by one process at a time (`lock`).
//
// segment:  "DLCSLOG1", then records (in space allocated ahead with zeros, so a durable write
//           flushes data only): u32 payload length, u64 sequence number, u32 CRC-32C of
//           the payload, u32 CRC-32C of those 16 header bytes; payload: u32 path length, the
//           path, the value as compact JSON. Sequence numbers run on by one in the low 63
//           bits, from segment to segment; the top bit is set on a record that continues the
//           group of the record before it. A group is what one write and one fdatasync put on
//           disk (several writers' records when they arrive together); a record with the bit
//           clear starts one. A group lies in one segment. The next segment is made ready
//           (zeros, synced, named) in the background before the one being written fills up.
// snapshot: "DLCSSNP1", u64 sequence number of the last write it holds, u64 length, u32 CRC-32C
//           of the text, then the tree as compact JSON. Written to a temporary file, fsynced,
//           renamed over the old one, the folder fsynced; only then are the segments it holds
//           removed.
//
// Compaction never holds up writes: the segment being written is sealed between two groups
// and later groups go to the next one, while the snapshot of exactly the sealed segments'
// writes is built from the files beside them.
//
// Recovery replays the snapshot, then every record after it in the segments in order, up to
// the zeros allocated ahead. The last group may be cut short anywhere (a crash during its write
// or its sync, whose pages reach the disk in any order; none of its writes was acknowledged):
// from its first damaged record on it is dropped and the segment truncated there. Damage
// followed by the start of a later group (in its segment or any later one) is damage to a group
// that was synced, and an error, so an acknowledged write is never silently lost. (Logs written
// one record per sync have every record start a group.) A folder of the older layout, one
// `log` and no more, is the same with a single segment.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dl::cloudstore {

// CRC-32C (Castagnoli) of `bytes`, continuing from `crc` (0 to start).
[[nodiscard]] std::uint32_t Crc32c(std::string_view bytes, std::uint32_t crc = 0);

// Lowers the calling thread's CPU priority: the store's background work (a segment made ahead,
// a snapshot) yields the cores to the threads that answer reads and sync writes when they are
// short, and still gets them when they are not.
void RunInBackground();

class WriteAheadLog {
public:
    ~WriteAheadLog();
    WriteAheadLog(const WriteAheadLog&) = delete;
    WriteAheadLog& operator=(const WriteAheadLog&) = delete;

    // Called with the snapshot's JSON text (once, when there is one), then with each write
    // recorded after it. Returning false (with a reason) stops recovery with an error.
    struct Replay {
        std::function<bool(std::string_view json, std::string& why)> snapshot;
        std::function<bool(std::string_view path, std::string_view json, std::string& why)> write;
    };

    // Opens the folder (creating it), takes its lock and replays it. nullptr with `error` set
    // when the folder is in use, unreadable or damaged; nothing on disk is changed then.
    static std::unique_ptr<WriteAheadLog> Open(const std::filesystem::path& dir, bool syncEachWrite,
                                               const Replay& replay, std::string& error);

    // A record is built in the caller's buffer: BeginRecord, then the value's compact JSON
    // appended to `out`, then FinishRecord, which numbers it `seq` and seals it. False (and
    // `out` cut back to where the record began) when it is larger than a record may be.
    static std::size_t BeginRecord(std::string& out, std::string_view path);
    static bool FinishRecord(std::string& out, std::size_t start, std::uint64_t seq,
                             std::string& error);

    // The number the next record takes after those replayed.
    [[nodiscard]] std::uint64_t NextSequence() const { return lastWritten_ + 1; }

    // Writes `records` (whole records numbered on from the last one written, the last of them
    // `lastSeq`) as one group in one write and, unless opened without it, fdatasyncs them. On
    // false none of them counts as written (what landed is taken back) and the log refuses
    // further writes. One caller at a time, who also calls Seal.
    bool WriteGroup(std::string& records, std::uint64_t lastSeq, std::string& error);

    // Called before each fdatasync of the log; returning false fails that sync as a disk error
    // would. For tests that hold a sync open or break one.
    void SetSyncHook(std::function<bool()> hook) { syncHook_ = std::move(hook); }

    // Compaction, in three steps so that writes go on throughout. Seal (by WriteGroup's caller,
    // between two groups) ends the segment being written: later groups go to the next one.
    // ReplaySealed (any thread) replays the snapshot and the sealed segments, the tree as of
    // `seq`; InstallSnapshot (any thread, beside WriteGroup) makes `json`, that tree, the
    // snapshot and removes the sealed segments. One compaction at a time.
    struct Sealed {
        std::uint64_t seq = 0;     // the last write sealed
        std::uint32_t segment = 0; // the last segment sealed
    };
    // Nothing when the next segment is not ready yet (it is being made; `wait`: waits for it)
    // or cannot be made (`error` set).
    std::optional<Sealed> Seal(bool wait, std::string& error);
    bool ReplaySealed(const Sealed& sealed, const Replay& replay, std::string& error) const;
    bool InstallSnapshot(const Sealed& sealed, std::string_view json, std::string& error);

    // Bytes of records in the segments the snapshot does not hold yet, headers included (not
    // the space allocated ahead).
    [[nodiscard]] std::uint64_t LogBytes() const;
    // What recovery had to repair (a dropped unfinished record), empty when nothing.
    [[nodiscard]] const std::string& RecoveryNote() const { return note_; }

private:
    WriteAheadLog() = default;
    bool Allocate(std::uint64_t needed, std::string& error);
    // Takes the prepared segment as the one written (`mutex_` held); false when there is none
    // or it is too small for `bytes` more.
    bool TakeSpare(std::uint64_t bytes);
    void Prepare(); // the background thread: keeps the next segment ready
    [[nodiscard]] std::uint64_t SpareSize() const; // by the writer, from the segment it writes
    [[nodiscard]] std::filesystem::path CurrentPath() const; // the segment being written

    std::filesystem::path dir_;
    int lockFd_ = -1;
    int logFd_ = -1; // the segment being written
    bool sync_ = true;
    bool broken_ = false;
    std::uint64_t lastWritten_ = 0; // sequence number of the last record written
    std::uint64_t logBytes_ = 0;    // end of the last record in the segment being written
    std::uint64_t allocated_ = 0;   // its size: zeros from logBytes_ on
    std::string note_;
    std::function<bool()> syncHook_;

    // Shared with the background thread and InstallSnapshot.
    struct Segment {
        std::uint32_t index;
        std::uint64_t bytes; // records, with the header
    };
    struct Spare {
        std::uint32_t index = 0;
        int fd = -1;
        std::uint64_t size = 0;
    };
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Segment> segments_; // live, in order; the last is being written
    std::optional<Spare> spare_;    // the next segment, ready
    std::uint32_t nextIndex_ = 1;   // the next segment's number
    bool wantSpare_ = false;        // make the next segment now,
    std::uint64_t spareSize_ = 0;   // this large
    bool stopping_ = false;
    std::string prepareError_; // why the last attempt to make one failed
    std::thread preparer_;
};

} // namespace dl::cloudstore
