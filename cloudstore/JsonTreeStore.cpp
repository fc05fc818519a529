#include "cloudstore/JsonTreeStore.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <thread>

#include "cloudstore/ChildDirectory.h"
#include "cloudstore/ChildIndex.h"
#include "cloudstore/JsonText.h"
#include "cloudstore/TreeLimits.h"
#include "cloudstore/WriteAheadLog.h"
#include "cloudstore/WriterFirstMutex.h"

namespace dl::cloudstore {

namespace {

// A group buffer larger than this is let go after its write.
constexpr std::size_t kKeptBuffer = 1u << 20;

// Beyond this many (node, child) indexes a query is answered from a throwaway index, so
// queries on ever new child names cannot grow memory without bound.
constexpr std::size_t kMaxIndexes = 64;

struct IndexSlot {
    std::string path;              // the node, as queried
    std::vector<std::string> keys; // the same, split
    std::string child;             // the child path, as queried
    ChildIndex index;
};

// The hash table over an indexed node's children (one per node, however many indexes it has).
struct DirectorySlot {
    std::vector<std::string> keys; // the node
    ChildDirectory directory;
};

// Whether the first `count` keys of `a` begin `b`.
template <class A, class B> bool IsPrefix(const A& a, std::size_t count, const B& b) {
    return count <= b.size() &&
           std::equal(a.begin(), a.begin() + static_cast<long>(count), b.begin());
}

using Keys = std::span<const std::string_view>;

// Writes `from` over `to`, keeping `to`'s object nodes (and string buffers) where both have
// them: the value replaced is cold in the cache, and freeing its nodes one by one costs more
// than writing over them. The result equals `to = std::move(from)`.
void Overwrite(Json& to, Json&& from) {
    if (to.is_object() && from.is_object()) {
        auto& a = to.get_ref<Json::object_t&>();
        auto& b = from.get_ref<Json::object_t&>();
        auto ia = a.begin();
        auto ib = b.begin();
        while (ia != a.end() || ib != b.end()) {
            const int order = ib == b.end() ? -1 : ia == a.end() ? 1 : ia->first.compare(ib->first);
            if (order < 0) {
                ia = a.erase(ia);
            } else if (order > 0) {
                a.emplace_hint(ia, ib->first, std::move(ib->second));
                ++ib;
            } else {
                Overwrite(ia->second, std::move(ib->second));
                ++ia;
                ++ib;
            }
        }
        // Emptied here, its nodes go without the stack of children json's destructor builds.
        b.clear();
        return;
    }
    if (to.is_string() && from.is_string()) {
        auto& text = to.get_ref<std::string&>();
        const auto& with = from.get_ref<const std::string&>();
        if (with.size() <= text.capacity()) {
            text.assign(with);
            return;
        }
    }
    to = std::move(from);
}

// Asks into the cache the nodes of a small object and the strings they hold (its map itself
// should be on its way already): its first and last nodes at once, then the rest in order.
void PrefetchParts(const Json& value) {
    constexpr int kMostChildren = 16; // a record; a larger value is not worth the walk
    if (!value.is_object())
        return;
    const auto& map = value.get_ref<const Json::object_t&>();
    if (map.empty())
        return;
    __builtin_prefetch(&*map.begin());
    __builtin_prefetch(&*std::prev(map.end()));
    int n = 0;
    for (auto it = map.begin(); it != map.end() && n < kMostChildren; ++it, ++n)
        if (it->second.is_string())
            __builtin_prefetch(&it->second.get_ref<const std::string&>());
}

// What a write of `value` (not null) at `keys` does to the sort value of the node's child
// keys[depth - 1] under `index`, seen from the value alone: leaves it, or sets it to `after`.
struct SortChange {
    bool kept = false;
    IndexValue after; // when not kept; valid while `value` is
};

SortChange SortValueAfter(const ChildIndex& index, Keys keys, std::size_t depth,
                          const Json& value) {
    const auto& sortPath = index.ChildPath();
    const std::size_t inside = keys.size() - depth; // keys[depth..]: the write's path in the child
    std::size_t common = 0;
    while (common < inside && common < sortPath.size() && keys[depth + common] == sortPath[common])
        ++common;
    SortChange change;
    if (common == inside) {
        // The written value holds the sort value (or its absence).
        const Json* at = &value;
        for (std::size_t i = common; at != nullptr && i < sortPath.size(); ++i) {
            const auto it = at->is_object() ? at->find(sortPath[i]) : at->end();
            at = it != at->end() ? &*it : nullptr;
        }
        change.after = IndexValue::Of(at);
    } else if (common == sortPath.size()) {
        change.after.rank = SortKey::Rank::Object; // written below the sort value: an object now
    } else {
        // Elsewhere in the child: objects on the way stay, and a scalar on the way hid the sort
        // value and still does.
        change.kept = true;
    }
    return change;
}

// A query's selected entries (or children), in storage its thread keeps from query to query,
// so that a query allocates nothing for them once the thread has asked for as many before.
// Taken while in use: a visitor that queries again gets a buffer of its own.
template <class T> struct SelectionBuffer {
    // A thread keeps no more than this many entries' room after a large query.
    static constexpr std::size_t kKept = 2048;

    std::vector<T> entries;
    SelectionBuffer() : entries(std::move(Spare())) { entries.clear(); }
    ~SelectionBuffer() {
        if (entries.capacity() <= kKept)
            Spare() = std::move(entries);
    }
    SelectionBuffer(const SelectionBuffer&) = delete;
    SelectionBuffer& operator=(const SelectionBuffer&) = delete;

private:
    static std::vector<T>& Spare() {
        thread_local std::vector<T> spare;
        return spare;
    }
};

// An ordered query's bounds, as the index compares them.
struct Bounds {
    std::optional<SortKey> start, end;
    explicit Bounds(const Query& query) {
        if (!query.orderByChild.empty() && query.startAt)
            start = SortKey::Of(&*query.startAt);
        if (!query.orderByChild.empty() && query.endAt)
            end = SortKey::Of(&*query.endAt);
    }
};

} // namespace

struct JsonTreeStore::Impl {
    // The tree, its indexes and directories, `note`. A group waiting to apply its writes goes
    // before reads that come after it, so a steady stream of reads cannot hold it up.
    mutable WriterFirstMutex mutex;
    Json root; // null: the tree is empty
    mutable std::vector<std::unique_ptr<IndexSlot>> indexes;
    std::unique_ptr<WriteAheadLog> wal;
    StoreOptions options;
    std::uint64_t snapshotBytes = 0;
    std::string note;

    // Group commit (stores with a log). A writer numbers its record and adds it, with its
    // write, to the pending group under `logMutex`. One writer at a time leads: it takes the
    // whole pending group and writes it to the log in one write with one fdatasync. Then it
    // leads no more (the next group syncs meanwhile), applies the writes to the tree in their
    // order once the group before is applied, and wakes the others, who find theirs applied
    // (or lead the next group). So the tree takes writes in the log's order, readers wait for
    // an apply at most, never for the disk, and what they see is durable.
    struct Queued {
        std::vector<std::string> keys;
        Json value;
        WriteDone done; // set for a write handed over (SetLater); a Set waits on `done` instead
    };
    struct Group {
        std::uint64_t first = 0, last = 0; // its records
        std::vector<Queued> writes;
        bool written = false; // durable in the log
    };
    mutable std::mutex logMutex;  // everything below
    std::condition_variable done; // a group finished (or a compaction)
    // Writes handed over wait for no thread of their own: these lead their groups when no Set
    // does, started with the first of them; two, so that one syncs a group while the other
    // applies and answers the one before.
    static constexpr std::size_t kCommitters = 2;
    std::condition_variable leaderWanted; // or a synced group to apply
    std::vector<std::thread> committers;
    int idleCommitters = 0;
    std::string gathering;        // records numbered, not yet written
    std::vector<Queued> queued;   // their writes, in the same order
    std::uint64_t nextSeq = 1;    // the number the next record takes
    std::uint64_t takenSeq = 0;   // the last record a leader has taken
    std::uint64_t appliedSeq = 0; // every write up to here is durable and in the tree
    bool leading = false;         // someone writes the log (a group or a snapshot)
    std::string failure;          // why the log broke; no write succeeds from then on
    std::uint64_t failedFrom = 0; // the first write of the group that broke it
    // Room of earlier groups' buffers, for the next leader.
    std::string spareText;
    std::vector<Queued> spareWrites;
    std::vector<WriteDone> spareAnswers;
    std::deque<Group> synced; // synced groups handed to a free committer, in the log's order

    // Compaction beside the writes: a group's leader seals the log once it has grown enough
    // and hands the sealed part to `compactor`, which rebuilds the tree as of the seal from the
    // files (never touching this tree or its lock) and makes it the snapshot.
    std::optional<WriteAheadLog::Sealed> toCompact; // under logMutex, like the two below
    bool compacting = false;                        // sealed, the snapshot not yet written
    bool closing = false;
    std::condition_variable compactWanted;
    std::thread compactor;

    Impl() = default;
    ~Impl() {
        {
            std::lock_guard lock(logMutex);
            closing = true;
        }
        leaderWanted.notify_all();
        compactWanted.notify_all();
        // The committers answer every write handed over before they end.
        for (auto& committer : committers)
            committer.join();
        if (compactor.joinable())
            compactor.join();
    }

    struct PendingUpdate {
        IndexSlot* slot;
        std::optional<ChildIndex::Located> old;  // the changed child's entry, before the write
        std::size_t near = ChildIndex::kNoBlock; // where its new entry goes, when known
        std::optional<IndexValue> after;         // its new sort value, when known (no string)
    };
    using Child = ChildDirectory::Child;
    struct PendingChild {
        DirectorySlot* slot;
        Child* old; // the changed child before the write; nullptr: absent
    };
    // The node at each depth of a write's path with its entry in its parent's map (none for
    // the root); map entries stay put, so these hold until that part of the tree is removed.
    struct Step {
        Json* node;
        Child* entry;
    };
    // An index below the written path, with the new sort value of the child that changes.
    struct Sorting {
        IndexSlot* slot;
        SortChange change;
        std::size_t near; // the block the new value goes into, when it has one
    };
    // Reused by every write.
    std::vector<Sorting> sorting;
    std::vector<IndexSlot*> removals; // indexes below a removed path
    std::vector<PendingUpdate> pending;
    std::vector<IndexSlot*> rebuild;
    std::vector<PendingChild> pendingChildren;
    std::vector<DirectorySlot*> rebuildDirectories;
    std::vector<Step> chain;
    std::vector<std::unique_ptr<DirectorySlot>> directories;

    // The node at the first `count` keys, or nullptr.
    Json* Find(const std::vector<std::string>& keys, std::size_t count) {
        Json* at = &root;
        for (std::size_t i = 0; i < count; ++i) {
            if (!at->is_object())
                return nullptr;
            const auto it = at->find(keys[i]);
            if (it == at->end())
                return nullptr;
            at = &*it;
        }
        return at->is_null() ? nullptr : at;
    }
    const Json* Find(const std::vector<std::string>& keys, std::size_t count) const {
        return const_cast<Impl*>(this)->Find(keys, count);
    }

    // `chain` from the root down `keys` as far as the tree has them; `via` (when given) finds
    // the child below its node.
    void Walk(Keys keys, const DirectorySlot* via) {
        chain.clear();
        chain.push_back({&root, nullptr});
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Json* at = chain.back().node;
            if (!at->is_object())
                return;
            Child* child = nullptr;
            if (via != nullptr && i == via->keys.size()) {
                child = via->directory.Find(keys[i]);
            } else {
                auto& map = at->get_ref<Json::object_t&>();
                const auto it = map.find(keys[i]);
                child = it == map.end() ? nullptr : &*it;
            }
            if (child == nullptr)
                return;
            chain.push_back({&child->second, child});
        }
    }

    // Replaces the value at `keys` (after Walk(keys)) with `value`, leaving in it what is left
    // to free; for a value, `chain` then holds the whole path.
    void ReplaceInTree(Keys keys, Json& value) {
        if (keys.empty()) {
            root = std::move(value);
            chain.resize(1);
            return;
        }
        if (!value.is_null()) {
            for (std::size_t i = chain.size() - 1; i < keys.size(); ++i) {
                Json* at = chain.back().node;
                if (!at->is_object())
                    *at = Json::object();
                auto& map = at->get_ref<Json::object_t&>();
                const auto it = map.try_emplace(std::string(keys[i])).first;
                chain.push_back({&it->second, &*it});
            }
            Overwrite(*chain.back().node, std::move(value));
            return;
        }
        if (chain.size() < keys.size())
            return; // the parent is absent: nothing to remove
        Json* parent = chain[keys.size() - 1].node;
        if (!parent->is_object())
            return;
        parent->erase(keys.back());
        // Objects left empty are no value: remove them upwards.
        for (std::size_t i = keys.size() - 1; i > 0; --i) {
            if (!chain[i].node->is_object() || !chain[i].node->empty())
                break;
            chain[i - 1].node->erase(keys[i - 1]);
        }
        if (root.is_object() && root.empty())
            root = nullptr;
    }

    // Replaces the value at `keys` and brings every index and directory the write touches up
    // to date. What is left in `value` is the caller's to free, outside the lock.
    void Apply(const std::vector<std::string>& keys, Json& value) {
        PathKeys view;
        std::copy(keys.begin(), keys.end(), view.keys.begin());
        view.size = keys.size();
        Apply(view.View(), value);
    }
    void Apply(Keys keys, Json& value) {
        pending.clear();
        rebuild.clear();
        pendingChildren.clear();
        rebuildDirectories.clear();
        const bool removes = value.is_null();
        const DirectorySlot* via = nullptr; // the deepest directory on the path
        for (const auto& slot : directories) {
            if (IsPrefix(keys, keys.size(), slot->keys)) {
                rebuildDirectories.push_back(slot.get());
            } else if (IsPrefix(slot->keys, slot->keys.size(), keys)) {
                pendingChildren.push_back({slot.get(), nullptr});
                if (via == nullptr || slot->keys.size() > via->keys.size())
                    via = slot.get();
            }
        }
        // A new sort value's place is searched for only once the old value shows it changed
        // (most writes leave most indexes as they are), right before the old entry's, so the
        // two blocks are fetched together.
        sorting.clear();
        removals.clear();
        for (const auto& slot : indexes) {
            const auto& node = slot->keys;
            if (IsPrefix(keys, keys.size(), node)) {
                rebuild.push_back(slot.get()); // the node itself, or above it, is replaced
            } else if (IsPrefix(node, node.size(), keys)) {
                // Below the node: one child of it changes (or appears, or goes).
                const std::size_t depth = node.size() + 1;
                if (removes)
                    removals.push_back(slot.get());
                else
                    sorting.push_back({slot.get(), SortValueAfter(slot->index, keys, depth, value),
                                       ChildIndex::kNoBlock});
            }
        }
        const auto search = [&](Sorting& step) {
            if (!step.change.kept)
                step.near =
                    step.slot->index.Prefetch(step.change.after, keys[step.slot->keys.size()]);
        };
        Walk(keys, via);
        for (auto& p : pendingChildren) {
            const std::size_t depth = p.slot->keys.size() + 1;
            p.old = depth < chain.size() ? chain[depth].entry : nullptr;
        }
        // The value replaced is cold: each of its parts is a cache miss that can only be asked
        // for once the part above it has arrived. So its map is asked for here, its nodes once
        // the removals' entries are located, and what they point to before the old sort values
        // are read, instead of one miss after another further down.
        const Json* old = chain.size() == keys.size() + 1 ? chain.back().node : nullptr;
        if (old != nullptr && old->is_object())
            __builtin_prefetch(&old->get_ref<const Json::object_t&>());
        for (IndexSlot* slot : removals) {
            const std::size_t depth = slot->keys.size() + 1;
            const Json* child = depth < chain.size() ? chain[depth].node : nullptr;
            pending.push_back({slot, slot->index.Locate(keys[depth - 1], child),
                               ChildIndex::kNoBlock, std::nullopt});
        }
        if (old != nullptr && !sorting.empty())
            PrefetchParts(*old);
        for (Sorting& step : sorting) {
            const SortChange& change = step.change;
            const std::size_t depth = step.slot->keys.size() + 1;
            const Json* child = depth < chain.size() ? chain[depth].node : nullptr;
            std::optional<IndexValue> after;
            if (!change.kept && change.after.rank != SortKey::Rank::String)
                after = change.after;
            if (child == nullptr) {
                search(step);
                pending.push_back({step.slot, std::nullopt, step.near, after});
                continue;
            }
            // A kept sort value leaves the entry as it is: the write keeps the child's map
            // entry. Not for strings: the entry points at the string written over.
            const IndexValue before = step.slot->index.KeyOf(*child);
            if (change.kept ||
                (before.rank != SortKey::Rank::String &&
                 change.after.rank != SortKey::Rank::String && Compare(before, change.after) == 0))
                continue;
            search(step);
            pending.push_back({step.slot, step.slot->index.Locate(keys[depth - 1], child, before),
                               step.near, after});
        }
        ReplaceInTree(keys, value);
        if (removes && (!pending.empty() || !pendingChildren.empty()))
            Walk(keys, nullptr); // what is left of the path (the directories are not yet)
        for (const auto& p : pendingChildren) {
            const std::size_t depth = p.slot->keys.size() + 1;
            Child* now = depth < chain.size() ? chain[depth].entry : nullptr;
            if (now == p.old) {
                if (now != nullptr)
                    p.slot->directory.Refresh(now); // its value may hold other storage now
                continue;
            }
            if (p.old != nullptr)
                p.slot->directory.Erase(keys[depth - 1], p.old);
            if (now != nullptr)
                p.slot->directory.Insert(now);
        }
        for (const auto& p : pending) {
            const std::size_t depth = p.slot->keys.size() + 1;
            if (depth < chain.size())
                p.slot->index.Replace(p.old, &chain[depth].entry->first, chain[depth].node, p.near,
                                      p.after ? &*p.after : nullptr);
            else
                p.slot->index.Replace(p.old, nullptr, nullptr);
        }
        for (IndexSlot* slot : rebuild)
            slot->index.Build(Find(slot->keys, slot->keys.size()));
        for (DirectorySlot* slot : rebuildDirectories)
            slot->directory.Build(Find(slot->keys, slot->keys.size()));
    }

    bool ApplyText(std::string_view path, std::string_view json, std::string& why) {
        const auto keys = SplitPath(path, &why);
        if (!keys)
            return false;
        auto value = ParseBounded(json, kMaxDepth, &why);
        if (!value || !ValidateValue(*value, keys->size(), &why))
            return false;
        Normalize(*value);
        Apply(*keys, *value);
        return true;
    }

    // Answers a query under the tree's lock: `plain(node)` for one without orderByChild (the
    // object at the path, or nullptr when there is none), otherwise `ordered(index)` with the
    // index of the path's children by that child, built on first use. False (with `error`) for
    // an invalid path or query.
    template <class Plain, class Ordered>
    bool Answer(const std::string& path, const Query& query, std::optional<StoreError>* error,
                const Plain& plain, const Ordered& ordered) {
        const auto fail = [&](std::string why) {
            if (error != nullptr)
                *error = StoreError{std::move(why)};
            return false;
        };
        if (query.orderByChild.empty()) {
            if (query.startAt || query.endAt)
                return fail("startAt and endAt need orderByChild");
            const auto keys = SplitPath(path);
            if (!keys)
                return fail("invalid path");
            std::shared_lock lock(mutex);
            const Json* node = Find(*keys, keys->size());
            plain(node != nullptr && node->is_object() ? node : nullptr);
            return true;
        }
        {
            std::shared_lock lock(mutex);
            if (const IndexSlot* slot = FindSlot(path, query.orderByChild)) {
                ordered(slot->index);
                return true;
            }
        }
        auto keys = SplitPath(path);
        auto childKeys = SplitPath(query.orderByChild);
        if (!keys)
            return fail("invalid path");
        if (!childKeys || childKeys->empty() || keys->size() + childKeys->size() >= kMaxDepth)
            return fail("invalid orderByChild");
        std::unique_lock lock(mutex);
        if (const IndexSlot* slot = FindSlot(path, query.orderByChild)) {
            ordered(slot->index); // built by another reader meanwhile
            return true;
        }
        const Json* node = Find(*keys, keys->size());
        if (indexes.size() >= kMaxIndexes) {
            ChildIndex scratch(std::move(*childKeys));
            scratch.Build(node);
            ordered(scratch);
            return true;
        }
        const bool hasDirectory =
            std::any_of(directories.begin(), directories.end(),
                        [&](const std::unique_ptr<DirectorySlot>& d) { return d->keys == *keys; });
        if (!hasDirectory) {
            auto directory =
                std::make_unique<DirectorySlot>(DirectorySlot{*keys, ChildDirectory{}});
            directory->directory.Build(Find(*keys, keys->size()));
            directories.push_back(std::move(directory));
        }
        auto slot = std::make_unique<IndexSlot>(IndexSlot{
            path, std::move(*keys), query.orderByChild, ChildIndex(std::move(*childKeys))});
        slot->index.Build(node);
        ordered(slot->index);
        indexes.push_back(std::move(slot));
        return true;
    }

    IndexSlot* FindSlot(const std::string& path, const std::string& child) const {
        for (const auto& slot : indexes)
            if (slot->path == path && slot->child == child)
                return slot.get();
        return nullptr;
    }

    // The snapshot's text as the tree.
    bool LoadSnapshot(std::string_view json, std::string& why) {
        auto value = ParseBounded(json, kMaxDepth, &why, kMaxSnapshotBytes);
        if (!value || !ValidateValue(*value, 0, &why))
            return false;
        Normalize(*value);
        root = std::move(*value);
        snapshotBytes = json.size();
        return true;
    }

    // Rebuilds the tree as of `sealed` from the files, in a tree of its own, and writes it as
    // the snapshot; `bytes`: its size.
    bool CompactSealed(const WriteAheadLog::Sealed& sealed, std::uint64_t& bytes,
                       std::string& why) {
        if (options.beforeSnapshot)
            options.beforeSnapshot();
        std::string text;
        {
            Impl scratch;
            WriteAheadLog::Replay replay;
            replay.snapshot = [&](std::string_view json, std::string& w) {
                return scratch.LoadSnapshot(json, w);
            };
            replay.write = [&](std::string_view path, std::string_view json, std::string& w) {
                return scratch.ApplyText(path, json, w);
            };
            if (!wal->ReplaySealed(sealed, replay, why))
                return false;
            AppendJson(scratch.root, text);
        }
        if (!wal->InstallSnapshot(sealed, text, why))
            return false;
        bytes = text.size();
        return true;
    }

    // The compactor thread: one sealed part at a time, until the store closes.
    void CompactInBackground() {
        RunInBackground();
        std::unique_lock lock(logMutex);
        for (;;) {
            compactWanted.wait(lock, [&] { return toCompact || closing; });
            if (closing)
                return; // what was sealed stays in the log, which still holds it all
            const WriteAheadLog::Sealed sealed = *toCompact;
            toCompact.reset();
            lock.unlock();
            std::string why;
            std::uint64_t bytes = 0;
            const bool ok = CompactSealed(sealed, bytes, why);
            if (!ok) {
                // The writes are durable in the log already; a failed compaction only delays
                // the next.
                std::unique_lock tree(mutex);
                note = "compaction failed: " + why;
            }
            lock.lock();
            if (ok)
                snapshotBytes = bytes;
            else
                options.compactAfterBytes = wal->LogBytes() * 2; // not on every write
            compacting = false;
            done.notify_all();
        }
    }

    // Numbers the write and adds it to the pending group (`lock` held): its number, or 0 with
    // `error` set when it cannot be logged.
    std::uint64_t Gather(const std::string& path, std::vector<std::string>&& keys, Json&& value,
                         WriteDone&& later, std::optional<StoreError>& error) {
        if (!failure.empty()) {
            error = StoreError{failure};
            return 0;
        }
        const std::uint64_t seq = nextSeq;
        const std::size_t start = WriteAheadLog::BeginRecord(gathering, path);
        AppendJson(value, gathering); // the bytes dump() writes, a good deal faster
        std::string why;
        if (!WriteAheadLog::FinishRecord(gathering, start, seq, why)) {
            error = StoreError{why};
            return 0;
        }
        ++nextSeq;
        queued.push_back(Queued{std::move(keys), std::move(value), std::move(later)});
        return seq;
    }

    // Hands the write to the group being gathered; `later` is answered once its group is
    // durable and applied (or has failed).
    void CommitLater(const std::string& path, std::vector<std::string>&& keys, Json&& value,
                     WriteDone&& later) {
        std::optional<StoreError> error;
        {
            std::lock_guard lock(logMutex);
            if (Gather(path, std::move(keys), std::move(value), std::move(later), error) != 0) {
                while (committers.size() < kCommitters)
                    committers.emplace_back([this] { LeadHandedOver(); });
                if (!leading)
                    leaderWanted.notify_one();
                return;
            }
        }
        later(&*error);
    }

    // A committer thread: leads a group whenever writes wait and no one else leads; at the
    // close, until none is left.
    void LeadHandedOver() {
        std::unique_lock lock(logMutex);
        for (;;) {
            ++idleCommitters;
            leaderWanted.wait(
                lock, [&] { return closing || !synced.empty() || (!queued.empty() && !leading); });
            --idleCommitters;
            if (!synced.empty()) {
                // Handed on by the committer that synced it and went on to the next group.
                Group group = std::move(synced.front());
                synced.pop_front();
                ApplyGroup(group, lock);
                continue;
            }
            if (queued.empty() && closing)
                return;
            if (leading) {
                done.wait(lock); // closing: the group under way finishes first
                continue;
            }
            Group group = SyncGroup(lock);
            // While writes wait and the other committer is free, it applies and answers this
            // group and this one syncs the next at once, with no wake-up between two syncs.
            while (group.written && !queued.empty() && idleCommitters > 0) {
                synced.push_back(std::move(group));
                leaderWanted.notify_one();
                group = SyncGroup(lock);
            }
            leading = false;
            done.notify_all();
            if (!queued.empty())
                leaderWanted.notify_one();
            ApplyGroup(group, lock);
        }
    }

    // Numbers the write, adds it to the pending group and waits until it is durable and
    // applied, leading a group when no one else does.
    bool Commit(const std::string& path, std::vector<std::string>&& keys, Json&& value,
                std::optional<StoreError>& error) {
        std::unique_lock lock(logMutex);
        const std::uint64_t seq = Gather(path, std::move(keys), std::move(value), {}, error);
        if (seq == 0)
            return false;
        const auto failed = [&] { return !failure.empty() && seq >= failedFrom; };
        while (appliedSeq < seq && !failed()) {
            // With nothing gathered, its group is synced and waits to be applied.
            if (leading || queued.empty())
                done.wait(lock);
            else
                LeadGroup(lock);
        }
        if (appliedSeq < seq) {
            error = StoreError{failure};
            return false;
        }
        error.reset();
        return true;
    }

    // Takes the tree for a group's writes at a moment no read holds it, letting reads that
    // come meanwhile go on: queued as a writer, it would stop every new read behind the reads
    // under way, for as long as the thread of one of them is preempted. It spins a little, then
    // yields its core between tries (the read it waits for may need it), and queues only after
    // 2 ms, so a stream of reads that never pauses cannot starve it.
    void LockTreeBetweenReads(std::unique_lock<WriterFirstMutex>& tree) {
        if (tree.try_lock())
            return;
        const auto start = std::chrono::steady_clock::now();
        for (unsigned i = 1;; ++i) {
            if (i < 256) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else {
                std::this_thread::yield();
            }
            if (tree.try_lock())
                return;
            if (i % 8 == 0 &&
                std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(2)) {
                tree.lock();
                return;
            }
        }
    }

    // Writes and syncs every gathered record, then applies them in their turn and answers
    // those handed over (`lock` held on entry and on return).
    void LeadGroup(std::unique_lock<std::mutex>& lock) {
        Group group = SyncGroup(lock);
        // The log is free for the next group while this one goes into the tree.
        leading = false;
        done.notify_all();
        if (!queued.empty() && !committers.empty())
            leaderWanted.notify_one();
        ApplyGroup(group, lock);
    }

    // Takes every gathered record and writes it to the log with one sync, leading (`lock` held
    // on entry and on return; `leading` set on return).
    Group SyncGroup(std::unique_lock<std::mutex>& lock) {
        leading = true;
        std::string writing = std::move(spareText);
        writing.clear();
        writing.swap(gathering); // gathering goes on in the spare's room
        Group group;
        group.writes = std::move(spareWrites);
        group.writes.clear();
        group.writes.swap(queued);
        group.first = takenSeq + 1;
        group.last = nextSeq - 1;
        takenSeq = group.last;
        lock.unlock();

        std::string why;
        group.written = wal->WriteGroup(writing, group.last, why);

        lock.lock();
        if (!group.written && failure.empty()) {
            failure = why; // the first reason; later groups only hear that the log is broken
            failedFrom = group.first;
        }
        if (group.written && !compacting &&
            wal->LogBytes() >= std::max<std::uint64_t>(options.compactAfterBytes, snapshotBytes)) {
            // Between two groups: the next goes to a new segment at once, and the snapshot of
            // everything up to here is written beside the writes that follow. Without a new
            // segment ready yet, a later group tries again.
            std::string sealWhy;
            if (auto sealed = wal->Seal(false, sealWhy)) {
                if (!compactor.joinable())
                    compactor = std::thread([this] { CompactInBackground(); });
                compacting = true;
                toCompact = sealed;
                compactWanted.notify_all();
            }
        }
        if (writing.capacity() <= kKeptBuffer && writing.capacity() > spareText.capacity())
            spareText.swap(writing); // one large write does not pin its size for good
        return group;
    }

    // Applies a synced group to the tree once the group before it is applied, then answers
    // those handed over (`lock` held on entry and on return).
    void ApplyGroup(Group& group, std::unique_lock<std::mutex>& lock) {
        if (group.written) {
            // The tree takes the groups in the log's order.
            done.wait(lock, [&] { return appliedSeq + 1 == group.first; });
            lock.unlock();
            {
                std::unique_lock tree(mutex, std::defer_lock);
                LockTreeBetweenReads(tree);
                for (auto& q : group.writes)
                    Apply(q.keys, q.value);
            }
            lock.lock();
            appliedSeq = group.last;
            done.notify_all();
        }
        std::vector<WriteDone> answers = std::move(spareAnswers);
        answers.clear();
        for (auto& q : group.writes)
            if (q.done)
                answers.push_back(std::move(q.done));
        const std::optional<StoreError> failedWith =
            group.written ? std::nullopt : std::optional<StoreError>(StoreError{failure});
        lock.unlock();
        group.writes.clear(); // the values the tree did not take go outside the lock
        // Answered outside the lock, so writes go on gathering (and the next group syncing).
        for (auto& answer : answers)
            answer(failedWith ? &*failedWith : nullptr);
        answers.clear();
        lock.lock();
        if (group.writes.capacity() > spareWrites.capacity())
            spareWrites.swap(group.writes);
        if (answers.capacity() > spareAnswers.capacity())
            spareAnswers.swap(answers);
    }
};

JsonTreeStore::JsonTreeStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JsonTreeStore::~JsonTreeStore() = default;

std::unique_ptr<JsonTreeStore> JsonTreeStore::Open(const std::filesystem::path& dir,
                                                   std::optional<StoreError>& error,
                                                   StoreOptions options) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    Impl* tree = impl.get();
    WriteAheadLog::Replay replay;
    replay.snapshot = [tree](std::string_view json, std::string& why) {
        return tree->LoadSnapshot(json, why);
    };
    replay.write = [tree](std::string_view path, std::string_view json, std::string& why) {
        return tree->ApplyText(path, json, why);
    };
    std::string why;
    impl->wal = WriteAheadLog::Open(dir, options.syncEachWrite, replay, why);
    if (!impl->wal) {
        error = StoreError{why};
        return nullptr;
    }
    impl->wal->SetSyncHook(options.beforeSync);
    impl->note = impl->wal->RecoveryNote();
    impl->nextSeq = impl->wal->NextSequence();
    impl->appliedSeq = impl->nextSeq - 1;
    impl->takenSeq = impl->appliedSeq;
    error.reset();
    return std::unique_ptr<JsonTreeStore>(new JsonTreeStore(std::move(impl)));
}

std::unique_ptr<JsonTreeStore> JsonTreeStore::InMemory() {
    return std::unique_ptr<JsonTreeStore>(new JsonTreeStore(std::make_unique<Impl>()));
}

std::optional<Json> JsonTreeStore::Get(const std::string& path) const {
    const auto keys = SplitPath(path);
    if (!keys)
        return std::nullopt;
    std::shared_lock lock(impl_->mutex);
    const Json* at = impl_->Find(*keys, keys->size());
    return at != nullptr ? std::optional<Json>(*at) : std::nullopt;
}

std::optional<std::string> JsonTreeStore::Dump(const std::string& path) const {
    const auto keys = SplitPath(path);
    if (!keys)
        return std::nullopt;
    std::shared_lock lock(impl_->mutex);
    const Json* at = impl_->Find(*keys, keys->size());
    return at != nullptr ? std::optional<std::string>(at->dump()) : std::nullopt;
}

bool JsonTreeStore::VisitChildren(const std::string& path, const Query& query,
                                  const ChildVisitor& visit,
                                  std::optional<StoreError>* error) const {
    const Bounds bounds(query);
    return impl_->Answer(
        path, query, error,
        [&](const Json* node) {
            if (node == nullptr)
                return;
            auto it = node->begin();
            if (query.limitToLast && *query.limitToLast < node->size())
                std::advance(it, static_cast<long>(node->size() - *query.limitToLast));
            for (; it != node->end(); ++it)
                visit(it.key(), *it);
        },
        [&](const ChildIndex& index) {
            SelectionBuffer<const ChildIndex::Entry*> selection;
            index.Select(bounds.start, bounds.end, query.limitToLast, selection.entries);
            for (const auto* e : selection.entries)
                visit(*e->key, *e->child);
        });
}

bool JsonTreeStore::VisitSelection(const std::string& path, const Query& query,
                                   const SelectionVisitor& visit,
                                   std::optional<StoreError>* error) const {
    const Bounds bounds(query);
    SelectionBuffer<SelectedChild> children;
    auto& out = children.entries;
    return impl_->Answer(
        path, query, error,
        [&](const Json* node) {
            if (node != nullptr) {
                const auto& map = node->get_ref<const Json::object_t&>();
                auto it = map.begin();
                if (query.limitToLast && *query.limitToLast < map.size())
                    std::advance(it, static_cast<long>(map.size() - *query.limitToLast));
                for (; it != map.end(); ++it)
                    out.push_back({&it->first, &it->second});
            }
            visit(out);
        },
        [&](const ChildIndex& index) {
            SelectionBuffer<const ChildIndex::Entry*> selection;
            index.Select(bounds.start, bounds.end, query.limitToLast, selection.entries);
            out.reserve(selection.entries.size());
            for (const auto* e : selection.entries)
                out.push_back({e->key, e->child});
            visit(out);
        });
}

std::vector<std::pair<std::string, Json>> JsonTreeStore::Children(const std::string& path,
                                                                  const Query& query) const {
    std::vector<std::pair<std::string, Json>> out;
    VisitChildren(path, query,
                  [&](std::string_view key, const Json& value) { out.emplace_back(key, value); });
    return out;
}

bool JsonTreeStore::Set(const std::string& path, Json value, std::optional<StoreError>& error) {
    // The value may have been made a while ago: its map is asked for while the path is split,
    // its first and last nodes while the directory slot is on its way, before they are checked.
    if (value.is_object())
        __builtin_prefetch(&value.get_ref<const Json::object_t&>());
    std::string why;
    PathKeys keys; // borrowed from `path`
    if (!SplitPathKeys(path, keys, &why)) {
        error = StoreError{why};
        return false;
    }
    if (impl_->wal) {
        if (!PrepareValue(value, keys.size, &why)) {
            error = StoreError{why};
            return false;
        }
        const auto view = keys.View();
        return impl_->Commit(path, std::vector<std::string>(view.begin(), view.end()),
                             std::move(value), error);
    }
    std::unique_lock lock(impl_->mutex);
    // The child's slot in a directory is a cache miss: asked for first, it arrives while the
    // value is checked.
    for (const auto& slot : impl_->directories)
        if (slot->keys.size() < keys.size && IsPrefix(slot->keys, slot->keys.size(), keys.View()))
            slot->directory.Prefetch(keys.keys[slot->keys.size()]);
    if (value.is_object() && !value.empty()) {
        const auto& map = value.get_ref<const Json::object_t&>();
        __builtin_prefetch(&*map.begin());
        __builtin_prefetch(&*std::prev(map.end()));
    }
    if (!PrepareValue(value, keys.size, &why)) {
        error = StoreError{why};
        return false;
    }
    for (const auto& slot : impl_->directories)
        if (slot->keys.size() < keys.size && IsPrefix(slot->keys, slot->keys.size(), keys.View()))
            slot->directory.PrefetchChild(keys.keys[slot->keys.size()]);
    impl_->Apply(keys.View(), value); // what is left of `value` goes after the lock
    error.reset();
    return true;
}

void JsonTreeStore::SetLater(const std::string& path, Json value, WriteDone done) {
    if (!impl_->wal) {
        std::optional<StoreError> error;
        const bool ok = Set(path, std::move(value), error);
        done(ok ? nullptr : &*error);
        return;
    }
    std::string why;
    PathKeys keys; // borrowed from `path`
    if (!SplitPathKeys(path, keys, &why) || !PrepareValue(value, keys.size, &why)) {
        const StoreError error{why};
        done(&error);
        return;
    }
    const auto view = keys.View();
    impl_->CommitLater(path, std::vector<std::string>(view.begin(), view.end()), std::move(value),
                       std::move(done));
}

bool JsonTreeStore::Compact(std::optional<StoreError>& error) {
    if (!impl_->wal) {
        error.reset();
        return true;
    }
    Impl& d = *impl_;
    std::unique_lock lock(d.logMutex);
    d.done.wait(lock, [&] { return !d.leading && !d.compacting; });
    // Leading for the seal alone: writes made meanwhile wait for it, then go on beside the
    // snapshot.
    d.leading = true;
    d.compacting = true;
    lock.unlock();
    std::string why;
    const auto sealed = d.wal->Seal(true, why);
    lock.lock();
    d.leading = false;
    d.done.notify_all();
    lock.unlock();
    std::uint64_t bytes = 0;
    const bool ok = sealed && d.CompactSealed(*sealed, bytes, why);
    lock.lock();
    if (ok)
        d.snapshotBytes = bytes;
    d.compacting = false;
    d.done.notify_all();
    if (!ok) {
        error = StoreError{why};
        return false;
    }
    error.reset();
    return true;
}

std::string JsonTreeStore::RecoveryNote() const {
    std::shared_lock lock(impl_->mutex);
    return impl_->note;
}

std::size_t JsonTreeStore::GatheredWrites() const {
    std::lock_guard lock(impl_->logMutex);
    return impl_->queued.size();
}

std::size_t JsonTreeStore::IndexCount() const {
    std::shared_lock lock(impl_->mutex);
    return impl_->indexes.size();
}

} // namespace dl::cloudstore
