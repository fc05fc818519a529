#pragma once
// The persistent data folder and the few file operations the game needs: read a whole file,
// replace a file atomically, keep a file aside, and random GUIDs. Failures come back as a false
// or empty result with the reason in `error`; nothing here logs or throws.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dl::files {

// The per-application data folder: the one given to SetDataFolder, else $XDG_DATA_HOME/driftlane
// (when that is an absolute path), else $HOME/.local/share/driftlane. Asking does not create it.
[[nodiscard]] std::string DataFolder();

// Overrides the data folder (the front-ends' --data-dir); an empty path restores the default.
void SetDataFolder(std::string path);

// Creates `path` and its missing parents. True when the folder exists afterwards.
bool EnsureFolder(const std::string& path, std::string* error = nullptr);

// Exists and ReadWholeFile first wait for this process's background writes to the same path
// (as written, after lexical normalisation), so they see the newest content asked for.
[[nodiscard]] bool Exists(const std::string& path);

enum class ReadResult { Ok, NotFound, Failed };

// Reads the whole file into `out`. A file larger than `maxBytes` is not read (Failed), so a
// hostile file cannot make us allocate without bound. Anything but a regular file (a FIFO, a
// device, a directory) is refused without blocking and without reading, and `error` names
// what it is.
ReadResult ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out,
                         std::string* error = nullptr, std::size_t maxBytes = 16u << 20);

// Replaces (or creates) `path` with `bytes` so that a crash or a failure at any step leaves
// either the old content or the new one: a temporary file in the same folder is written, flushed
// and fsynced, renamed over `path`, and the folder is fsynced. On failure (false) the temporary
// file is removed and `path` is untouched. True means the new content is in place; `error` then
// holds a warning only if the folder itself could not be fsynced.
bool ReplaceAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                       std::string* error = nullptr);

// --- replacing files on the writer thread ---

// How a background replacement went, handed to its `done` on the writer thread.
struct WriteOutcome {
    bool ok = false;   // ReplaceAtomically's result
    std::string error; // its reason; when ok, a warning or empty
    int requests = 1;  // the ReplaceInBackground calls whose bytes this write carried
};
using WriteDone = std::function<void(const WriteOutcome&)>;

// Hands `bytes` to the process's one writer thread, which replaces `path` with
// ReplaceAtomically, and returns without waiting. Writes happen in the order they were asked
// for. A request for the path of the newest queued one that has not begun takes its place: only
// the newer bytes are written, only the newer `done` is called, and its `requests` counts every
// request folded in; so older content is never written after newer. `done` runs on the writer
// thread once the write has ended and must not wait for writes. If no thread can be had (or the
// process is past its exit), the write happens on the caller's thread before this returns. A
// forked child starts with nothing queued: what its parent asked for is the parent's to write.
void ReplaceInBackground(std::string path, std::vector<std::uint8_t> bytes, WriteDone done = {});

// Blocks until every write asked for before the call has ended and its `done` has returned
// (at once on the writer thread itself). The process's normal exit does the same, then stops
// the thread.
void FinishWrites();

// Removes the temporary files ReplaceAtomically leaves behind for `path` when the process dies
// mid-write: `path` + ".tmp-" + six letters or digits, in the same folder. Only regular files
// not modified for `minAge` (so a write under way in another process is left alone); links,
// folders and every other name are never touched, and links are not followed. Returns how
// many were removed; `error` holds the last failure, if any.
int RemoveStaleTemporaries(const std::string& path, std::chrono::seconds minAge,
                           std::string* error = nullptr);

// Renames `path` to a new name in the same folder, `path` + "." + tag + "-" + a UTC time stamp
// (and "-2", "-3", ... if that exists), never replacing another file. Returns the new path.
std::optional<std::string> MoveAside(const std::string& path, std::string_view tag,
                                     std::string* error = nullptr);

// A random (version 4) GUID in its 36-character text form, lowercase, 8-4-4-4-12.
[[nodiscard]] std::string NewGuid();

// Fault injection for tests: the hook sees each step of ReplaceAtomically (and MoveAside) and
// returns an errno value to make that step fail (0 lets it run). An empty hook removes it.
// Returns the previous hook.
enum class WriteStep { CreateTemp, Write, Sync, Rename, SyncFolder, MoveAside };
using WriteFaultHook = std::function<int(WriteStep)>;
WriteFaultHook SetWriteFaultHook(WriteFaultHook hook);

} // namespace dl::files
