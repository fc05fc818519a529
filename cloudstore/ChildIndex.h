#pragma once
// The ordered index of one node's children by one child path ("highscore", or "stats/best"):
// every child of the node is in it, ordered by that child value (ValueOrder.h), ties by key.
//
// Flat, for writes at random positions: the entries sit in blocks of at most kBlockMax, each
// a sorted run, found through a contiguous array of each block's last entry (searched in groups
// of kGroup blocks). Every block keeps its entries' 64-bit codes in order (IndexCode: ordered as
// the values are, equal for equal values) and, for each, a byte saying where the entry itself
// sits; the top level keeps each block's last code. So a search reads eight bytes a step from a
// few cache lines and looks at an entry only where two codes tie, and a write shifts codes and
// bytes, never entries.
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

// A 64-bit code of a sort value: a < b gives IndexCode(a) <= IndexCode(b), and equal values
// equal codes, so codes that differ decide the order and only a tie needs Compare.
[[nodiscard]] std::uint64_t IndexCode(const IndexValue& value);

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

    static constexpr std::size_t kBlockMax = 32;
    // No block known (for Replace's `near`).
    static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);

    explicit ChildIndex(std::vector<std::string> childPath);
    ~ChildIndex();
    ChildIndex(ChildIndex&& other) noexcept;
    ChildIndex(const ChildIndex&) = delete;
    ChildIndex& operator=(const ChildIndex&) = delete;
    ChildIndex& operator=(ChildIndex&&) = delete;

    [[nodiscard]] const std::vector<std::string>& ChildPath() const { return childPath_; }

    // Indexes every child of `node` (none when it is absent or not an object).
    void Build(const nlohmann::json* node);

    // The sort value of a child: the value at the child path inside it.
    [[nodiscard]] IndexValue KeyOf(const nlohmann::json& child) const;

    // Where the entry of the node's child `key`, which is `child` in the tree as it is now,
    // sits, and the child it points at. Nothing when `child` is nullptr or has no entry. Call
    // before the write that changes the child; good until the index changes.
    struct Located {
        std::size_t block;
        std::size_t offset;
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
    // Room for kBlockMax + 1 entries (one over, until it splits), from the pool. The codes are
    // in order; the entries stay where they were put (the first `size` places), so a write
    // moves a few bytes of codes and places, not the entries after it.
    struct Block {
        std::uint32_t size = 0;
        std::uint8_t place[kBlockMax + 1];  // the i-th entry in order is entries[place[i]]
        std::uint64_t codes[kBlockMax + 1]; // codes[i] == IndexCode(At(i).value)
        Entry entries[kBlockMax + 1];

        [[nodiscard]] const Entry& At(std::size_t i) const { return entries[place[i]]; }
    };
    static int Cmp(const Entry& a, const IndexValue& value, std::string_view key) {
        const int c = Compare(a.value, value);
        return c != 0 ? c : std::string_view(*a.key).compare(key);
    }
    // The first block whose last entry sorts at or after the place searched for, asked into
    // the cache; top_.size() when there is none. An entry is before that place when its
    // code is below `code`, or ties with it and `tieBefore(entry)` holds.
    template <class TieBefore>
    [[nodiscard]] std::size_t BlockOf(std::uint64_t code, const TieBefore& tieBefore) const;
    // The first offset in `block` not before that place; block.size when there is none.
    // `sought`, when given, is the child of the entry at that place if there is one (taken
    // without comparing keys when it is first of its code).
    template <class TieBefore>
    [[nodiscard]] static std::size_t OffsetIn(const Block& block, std::uint64_t code,
                                              const TieBefore& tieBefore,
                                              const nlohmann::json* sought = nullptr);
    // The first position not before that place; the end when there is none.
    template <class TieBefore>
    [[nodiscard]] Position LowerBound(std::uint64_t code, const TieBefore& tieBefore) const;
    [[nodiscard]] Position End() const { return {top_.size(), 0}; }
    void Erase(Position at);
    void Insert(const Entry& entry, std::uint64_t code, std::size_t near);
    // An empty block inserted before block `at`.
    Block& NewBlock(std::size_t at);
    // Removes block `at`, giving its buffer back.
    void DropBlock(std::size_t at);
    void DropAll();
    // Brings groupLasts_ up to date from block `from` on, after blocks came or went there.
    void Regroup(std::size_t from);
    // Copies the last entry of block `at` (and its code) to the top level.
    void SetLast(std::size_t at);

    std::vector<std::string> childPath_;
    std::unique_ptr<BufferPool> pool_; // every block's buffer
    // A block and its last entry's code: the search reads both from one line.
    struct Top {
        std::uint64_t code;
        Block* block; // never empty
    };
    std::vector<Top> top_;
    std::vector<Entry> lasts_; // lasts_[b] == top_[b].block->At(size - 1)
    // The top level in groups of kGroup blocks, for a search that reads a few lines of it
    // instead of a dozen: groupLasts_[g] is the code of group g's last block.
    static constexpr std::size_t kGroup = 16;
    std::vector<std::uint64_t> groupLasts_;
    std::size_t size_ = 0;
};

} // namespace dl::cloudstore
