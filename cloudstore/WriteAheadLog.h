#pragma once
// The store's files in its folder: `log`, the writes since the last snapshot, and `snapshot`,
// the whole tree as of one write. A folder is used by one process at a time (`lock`).
//
// log:      "DLCSLOG1", then records (in space allocated ahead with zeros, so a durable write
//           flushes data only): u32 payload length, u64 sequence number, u32 CRC-32C of
//           the payload, u32 CRC-32C of those 16 header bytes; payload: u32 path length, the
//           path, the value as compact JSON. Sequence numbers run on by one in the low 63
//           bits; the top bit is set on a record that continues the group of the record before
//           it. A group is what one write and one fdatasync put on disk (several writers'
//           records when they arrive together); a record with the bit clear starts one.
// snapshot: "DLCSSNP1", u64 sequence number of the last write it holds, u64 length, u32 CRC-32C
//           of the text, then the tree as compact JSON. Written to a temporary file, fsynced,
//           renamed over the old one, the folder fsynced; the log is emptied only after that.
//
// Recovery replays the snapshot, then every log record after it, up to the zeros allocated
// ahead. The last group may be cut short anywhere (a crash during its write or its sync, whose
// pages reach the disk in any order; none of its writes was acknowledged): from its first
// damaged record on it is dropped and the log truncated there. Damage followed by the start of
// a later group is damage to a group that was synced, and an error, so an acknowledged write
// is never silently lost. (Logs written one record per sync have every record start a group.)
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dl::cloudstore {

// CRC-32C (Castagnoli) of `bytes`, continuing from `crc` (0 to start).
[[nodiscard]] std::uint32_t Crc32c(std::string_view bytes, std::uint32_t crc = 0);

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
    // further writes. One caller at a time; not with WriteSnapshot.
    bool WriteGroup(std::string& records, std::uint64_t lastSeq, std::string& error);

    // Called before each fdatasync of the log; returning false fails that sync as a disk error
    // would. For tests that hold a sync open or break one.
    void SetSyncHook(std::function<bool()> hook) { syncHook_ = std::move(hook); }

    // Replaces the snapshot with `json` (the tree after every written record), then empties
    // the log. False when the snapshot could not be written; the old files still hold everything.
    bool WriteSnapshot(std::string_view json, std::string& error);

    // Bytes of records in the log, header included (not the space allocated ahead).
    [[nodiscard]] std::uint64_t LogBytes() const { return logBytes_; }
    // What recovery had to repair (a dropped unfinished record), empty when nothing.
    [[nodiscard]] const std::string& RecoveryNote() const { return note_; }

private:
    WriteAheadLog() = default;
    bool Allocate(std::uint64_t needed, std::string& error);

    std::filesystem::path dir_;
    int lockFd_ = -1;
    int logFd_ = -1;
    bool sync_ = true;
    bool broken_ = false;
    std::uint64_t lastWritten_ = 0; // sequence number of the last record written
    std::uint64_t logBytes_ = 0;    // end of the last record
    std::uint64_t allocated_ = 0;   // file size: zeros from logBytes_ on
    std::string note_;
    std::function<bool()> syncHook_;
};

} // namespace dl::cloudstore
