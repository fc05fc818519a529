#pragma once
// The store's files in its folder: `log`, the writes since the last snapshot, and `snapshot`,
// the whole tree as of one write. A folder is used by one process at a time (`lock`).
//
// log:      "DLCSLOG1", then records (in space allocated ahead with zeros, so a durable write
//           flushes data only): u32 payload length, u64 sequence number, u32 CRC-32C of
//           the payload, u32 CRC-32C of those 16 header bytes; payload: u32 path length, the
//           path, the value as compact JSON. Sequence numbers run on by one.
// snapshot: "DLCSSNP1", u64 sequence number of the last write it holds, u64 length, u32 CRC-32C
//           of the text, then the tree as compact JSON. Written to a temporary file, fsynced,
//           renamed over the old one, the folder fsynced; the log is emptied only after that.
//
// Recovery replays the snapshot, then every log record after it, up to the zeros allocated
// ahead. A record cut short at the end of the log (a write that never returned: nothing but
// zeros, and no further record, after it) is dropped and the log truncated to the last whole
// record; damage anywhere else is an error, so an acknowledged write is never silently lost.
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

    // Appends one write and, unless opened without it, fdatasyncs it. False (and the log
    // refuses further writes) when the record could not be made durable.
    bool Append(std::string_view path, std::string_view json, std::string& error);

    // Replaces the snapshot with `json` (the tree after every appended write), then empties the
    // log. False when the snapshot could not be written; the old files still hold everything.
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
    std::uint64_t nextSeq_ = 1;
    std::uint64_t logBytes_ = 0;  // end of the last record
    std::uint64_t allocated_ = 0; // file size: zeros from logBytes_ on
    std::string note_;
    std::string buffer_; // reused record buffer
};

} // namespace dl::cloudstore
