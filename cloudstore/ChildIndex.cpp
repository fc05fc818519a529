#include "cloudstore/ChildIndex.h"

namespace dl::cloudstore {

SortKey ChildIndex::KeyOf(const nlohmann::json& child) const {
    const nlohmann::json* at = &child;
    for (const auto& k : childPath_) {
        if (!at->is_object())
            return SortKey{};
        const auto it = at->find(k);
        if (it == at->end())
            return SortKey{};
        at = &*it;
    }
    return SortKey::Of(at);
}

void ChildIndex::Build(const nlohmann::json* node) {
    entries_.clear();
    if (node == nullptr || !node->is_object())
        return;
    for (auto it = node->begin(); it != node->end(); ++it)
        entries_.insert(entries_.end(), Entry{KeyOf(*it), it.key(), &*it});
}

void ChildIndex::Update(std::string_view key, const SortKey* oldValue,
                        const nlohmann::json* child) {
    if (oldValue != nullptr) {
        const auto it = entries_.find(Probe{oldValue, key});
        if (it != entries_.end()) {
            if (child == nullptr) {
                entries_.erase(it);
                return;
            }
            // Reuse the node: no allocation for an entry that only moves.
            auto node = entries_.extract(it);
            node.value().value = KeyOf(*child);
            node.value().child = child;
            entries_.insert(std::move(node));
            return;
        }
    }
    if (child != nullptr)
        entries_.insert(Entry{KeyOf(*child), std::string(key), child});
}

void ChildIndex::Select(const std::optional<SortKey>& startAt, const std::optional<SortKey>& endAt,
                        std::optional<std::size_t> limitToLast,
                        std::vector<const Entry*>& out) const {
    auto first = startAt ? entries_.lower_bound(Bound{&*startAt, false}) : entries_.begin();
    auto last = endAt ? entries_.lower_bound(Bound{&*endAt, true}) : entries_.end();
    if (startAt && endAt && Compare(*startAt, *endAt) > 0)
        return; // an empty range; the iterators may cross
    if (limitToLast) {
        auto it = last;
        std::size_t n = 0;
        while (it != first && n < *limitToLast) {
            --it;
            ++n;
        }
        first = it;
    }
    for (auto it = first; it != last; ++it)
        out.push_back(&*it);
}

} // namespace dl::cloudstore
