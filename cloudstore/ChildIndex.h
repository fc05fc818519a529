#pragma once
// The ordered index of one node's children by one child path ("highscore", or "stats/best"):
// every child of the node is in it, ordered by that child value (ValueOrder.h), ties by key.
// It holds pointers to the child values in the tree; the store keeps them valid by updating
// the index on every write below the node and rebuilding it when the node itself is replaced.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloudstore/ValueOrder.h"

namespace dl::cloudstore {

class ChildIndex {
public:
    struct Entry {
        SortKey value;
        std::string key;
        const nlohmann::json* child; // the node's child `key`, in the tree
    };

    explicit ChildIndex(std::vector<std::string> childPath) : childPath_(std::move(childPath)) {}

    [[nodiscard]] const std::vector<std::string>& ChildPath() const { return childPath_; }

    // Indexes every child of `node` (none when it is absent or not an object).
    void Build(const nlohmann::json* node);

    // The sort key of a child value: the value at the child path inside it.
    [[nodiscard]] SortKey KeyOf(const nlohmann::json& child) const;

    // The node's child `key` changed: it was indexed under `oldValue` (nullptr: it did not
    // exist) and now is `child` (nullptr: it no longer exists).
    void Update(std::string_view key, const SortKey* oldValue, const nlohmann::json* child);

    // The entries within [startAt, endAt] (either bound absent: open), the last `limitToLast`
    // of them when given, in ascending order, appended to `out`.
    void Select(const std::optional<SortKey>& startAt, const std::optional<SortKey>& endAt,
                std::optional<std::size_t> limitToLast, std::vector<const Entry*>& out) const;

    [[nodiscard]] std::size_t Size() const { return entries_.size(); }

private:
    struct Probe {
        const SortKey* value;
        std::string_view key;
    };
    struct Bound {
        const SortKey* value;
        bool upper; // true: sorts after every entry of that value
    };
    struct Less {
        using is_transparent = void;
        static int Cmp(const SortKey& a, std::string_view ak, const SortKey& b,
                       std::string_view bk) {
            const int c = Compare(a, b);
            return c != 0 ? c : ak.compare(bk);
        }
        bool operator()(const Entry& a, const Entry& b) const {
            return Cmp(a.value, a.key, b.value, b.key) < 0;
        }
        bool operator()(const Entry& a, const Probe& b) const {
            return Cmp(a.value, a.key, *b.value, b.key) < 0;
        }
        bool operator()(const Probe& a, const Entry& b) const {
            return Cmp(*a.value, a.key, b.value, b.key) < 0;
        }
        bool operator()(const Entry& a, const Bound& b) const {
            const int c = Compare(a.value, *b.value);
            return b.upper ? c <= 0 : c < 0;
        }
        bool operator()(const Bound& a, const Entry& b) const {
            const int c = Compare(*a.value, b.value);
            return a.upper ? c < 0 : c <= 0;
        }
    };

    std::vector<std::string> childPath_;
    std::set<Entry, Less> entries_;
};

} // namespace dl::cloudstore
