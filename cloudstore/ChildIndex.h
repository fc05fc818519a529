#pragma once
// The ordered index of one node's children by one child path ("highscore", or "stats/best"):
// every child of the node is in it, ordered by that child value (ValueOrder.h), ties by key.
//
// Flat, for writes at random positions: the entries (32 bytes each) sit in sorted blocks of at
// most kBlockMax (2 KiB), found through a contiguous array of each block's last entry, so a
// lookup touches that array and one block, fetched whole at once, instead of a chain of tree
// nodes each waiting for the last.
//
// It holds pointers into the tree (the child value, its key in the node's map, a string sort
// value); the store keeps them valid: it locates a child's entry before a write below the node
// changes the tree, replaces that entry right after, and rebuilds the index when the node
// itself is replaced.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloudstore/BufferPool.h"
#include "cloudstore/ValueOrder.h"

namespace dl::cloudstore {

// A sort value that borrows its string: the tree's (or a query bound's) text.
struct IndexValue {
    SortKey::Rank rank = SortKey::Rank::Null;
    bool isInteger = false;
    union {
        std::int64_t integer = 0;
        double real;
        const std::string* text;
    };

    // The value of a child (nullptr: missing); valid while `value` is.
    [[nodiscard]] static IndexValue Of(const nlohmann::json* value);
    // A query bound's value; valid while `key` is.
    [[nodiscard]] static IndexValue Of(const SortKey& key);
};

namespace detail {
[[nodiscard]] int CompareSlow(const IndexValue& a, const IndexValue& b);
}

// As Compare(SortKey, SortKey), inline for two integers.
[[nodiscard]] inline int Compare(const IndexValue& a, const IndexValue& b) {
    if (a.rank == SortKey::Rank::Number && b.rank == SortKey::Rank::Number && a.isInteger &&
        b.isInteger)
        return a.integer < b.integer ? -1 : (b.integer < a.integer ? 1 : 0);
    return detail::CompareSlow(a, b);
}

class ChildIndex {
public:
    struct Entry {
        IndexValue value;
        const std::string* key;      // the child's key, in the node's map
        const nlohmann::json* child; // the child itself
    };
    // Where an entry is: block and offset in it.
    struct Position {
        std::size_t block = 0, offset = 0;
    };

    static constexpr std::size_t kBlockMax = 64;
    // No block known (for Replace's `near`).
    static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);

    explicit ChildIndex(std::vector<std::string> childPath) : childPath_(std::move(childPath)) {}
    ChildIndex(ChildIndex&&) = default;
    // Not assignable: the blocks hold their pool, which must outlive them.
    ChildIndex& operator=(ChildIndex&&) = delete;

    [[nodiscard]] const std::vector<std::string>& ChildPath() const { return childPath_; }

    // Indexes every child of `node` (none when it is absent or not an object).
    void Build(const nlohmann::json* node);

    // The sort value of a child: the value at the child path inside it.
    [[nodiscard]] IndexValue KeyOf(const nlohmann::json& child) const;

    // Where the entry of the node's child `key`, which is `child` in the tree as it is now,
    // sits: its block (asked into the cache meanwhile) and the child it points at. Nothing
    // when `child` is nullptr or has no entry. Call before the write that changes the child.
    struct Located {
        std::size_t block;
        const nlohmann::json* child;
    };
    [[nodiscard]] std::optional<Located> Locate(std::string_view key,
                                                const nlohmann::json* child) const;
    // The same, with the child's sort value (KeyOf(*child)) known already.
    [[nodiscard]] std::optional<Located> Locate(std::string_view key, const nlohmann::json* child,
                                                const IndexValue& value) const;
    // Asks into the cache the block a child sorted under (value, key) goes into, and returns
    // it (a hint for Replace, good until the index changes).
    std::size_t Prefetch(const IndexValue& value, std::string_view key) const;

    // After that write: drops the entry found by Locate (when there was one) and indexes
    // `child` under `key` (nullptr: the child no longer exists). `near` is what Prefetch
    // returned for the child's new sort value, when it was asked; it is checked, not trusted.
    // `after`, when given, is KeyOf(*child) worked out already (not a string: those point
    // into the tree).
    void Replace(const std::optional<Located>& old, const std::string* key,
                 const nlohmann::json* child, std::size_t near = kNoBlock,
                 const IndexValue* after = nullptr);

    // The entries within [startAt, endAt] (either bound absent: open), the last `limitToLast`
    // of them when given, in ascending order, appended to `out`.
    void Select(const std::optional<SortKey>& startAt, const std::optional<SortKey>& endAt,
                std::optional<std::size_t> limitToLast, std::vector<const Entry*>& out) const;

    [[nodiscard]] std::size_t Size() const { return size_; }

private:
    static int Cmp(const Entry& a, const IndexValue& value, std::string_view key) {
        const int c = Compare(a.value, value);
        return c != 0 ? c : std::string_view(*a.key).compare(key);
    }
    // The first block whose last entry `before` is false for (entries are partitioned by
    // it), asked into the cache; blocks_.size() when there is none.
    template <class Before> [[nodiscard]] std::size_t BlockOf(const Before& before) const;
    // The first position whose entry `before` is false for; the end when there is none.
    template <class Before> [[nodiscard]] Position LowerBound(const Before& before) const;
    [[nodiscard]] Position End() const { return {blocks_.size(), 0}; }
    void Erase(Position at);
    void Insert(const Entry& entry, std::size_t near);
    using Block = std::vector<Entry, PoolAllocator<Entry>>;
    // An empty block inserted before block `at`.
    Block& NewBlock(std::size_t at);
    // Removes block `at`.
    void DropBlock(std::size_t at);

    std::vector<std::string> childPath_;
    // Every block's buffer (room for kBlockMax + 1 entries); before the blocks, which give
    // their buffers back to it.
    std::unique_ptr<BufferPool> pool_ =
        std::make_unique<BufferPool>(sizeof(Entry) * (kBlockMax + 1), 32);
    std::vector<Block> blocks_; // none empty
    std::vector<Entry> lasts_;  // lasts_[b] == blocks_[b].back()
    std::size_t size_ = 0;
};

} // namespace dl::cloudstore
