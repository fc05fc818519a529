#include "cloudstore/ChildIndex.h"

#include <algorithm>
#include <limits>

namespace dl::cloudstore {

namespace {

// Blocks are built this full, so the first writes into them do not split them at once.
constexpr std::size_t kBlockFill = ChildIndex::kBlockMax * 3 / 4;
// A block left smaller than this by a removal joins a neighbour that has room.
constexpr std::size_t kBlockMin = ChildIndex::kBlockMax / 4;

template <class T> int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

IndexValue IndexValue::Of(const nlohmann::json* value) {
    IndexValue k;
    if (value == nullptr)
        return k;
    switch (value->type()) {
    case nlohmann::json::value_t::boolean:
        k.rank = value->get<bool>() ? SortKey::Rank::True : SortKey::Rank::False;
        break;
    case nlohmann::json::value_t::number_integer:
        k.rank = SortKey::Rank::Number;
        k.isInteger = true;
        k.integer = value->get<std::int64_t>();
        break;
    case nlohmann::json::value_t::number_unsigned: {
        k.rank = SortKey::Rank::Number;
        const auto u = value->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            k.isInteger = true;
            k.integer = static_cast<std::int64_t>(u);
        } else {
            k.real = static_cast<double>(u); // as SortKey::Of orders it
        }
        break;
    }
    case nlohmann::json::value_t::number_float:
        k.rank = SortKey::Rank::Number;
        k.real = value->get<double>();
        break;
    case nlohmann::json::value_t::string:
        k.rank = SortKey::Rank::String;
        k.text = &value->get_ref<const std::string&>();
        break;
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::binary:
        k.rank = SortKey::Rank::Object;
        break;
    default:
        break; // null, discarded
    }
    return k;
}

IndexValue IndexValue::Of(const SortKey& key) {
    IndexValue k;
    k.rank = key.rank;
    if (key.rank == SortKey::Rank::Number) {
        k.isInteger = key.isInteger;
        if (key.isInteger)
            k.integer = key.integer;
        else
            k.real = key.real;
    } else if (key.rank == SortKey::Rank::String) {
        k.text = &key.text;
    }
    return k;
}

int detail::CompareSlow(const IndexValue& a, const IndexValue& b) {
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    switch (a.rank) {
    case SortKey::Rank::Number:
        if (a.isInteger && b.isInteger)
            return Sign(a.integer, b.integer);
        if (!a.isInteger && !b.isInteger)
            return Sign(a.real, b.real);
        return a.isInteger ? CompareIntReal(a.integer, b.real) : -CompareIntReal(b.integer, a.real);
    case SortKey::Rank::String: {
        const int c = a.text->compare(*b.text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default:
        return 0;
    }
}

IndexValue ChildIndex::KeyOf(const nlohmann::json& child) const {
    const nlohmann::json* at = &child;
    for (const auto& k : childPath_) {
        if (!at->is_object())
            return IndexValue{};
        const auto it = at->find(k);
        if (it == at->end())
            return IndexValue{};
        at = &*it;
    }
    return IndexValue::Of(at);
}

void ChildIndex::Build(const nlohmann::json* node) {
    blocks_.clear();
    lasts_.clear();
    size_ = 0;
    pool_->TrimIfUnused(); // a node rebuilt smaller does not keep the larger one's slabs
    if (node == nullptr || !node->is_object() || node->empty())
        return;
    std::vector<Entry> all;
    all.reserve(node->size());
    for (auto it = node->begin(); it != node->end(); ++it)
        all.push_back(Entry{KeyOf(*it), &it.key(), &*it});
    std::sort(all.begin(), all.end(),
              [](const Entry& a, const Entry& b) { return Cmp(a, b.value, *b.key) < 0; });
    for (std::size_t from = 0; from < all.size(); from += kBlockFill) {
        const std::size_t to = std::min(all.size(), from + kBlockFill);
        NewBlock(blocks_.size())
            .assign(all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(to));
        lasts_.push_back(blocks_.back().back());
    }
    size_ = all.size();
}

template <class Before> std::size_t ChildIndex::BlockOf(const Before& before) const {
    // A binary search that asks for both entries the next step may look at before this step
    // decides: the array is too large to stay in the cache between writes, and each step
    // would otherwise wait for its own miss.
    const Entry* lasts = lasts_.data();
    std::size_t b = 0, n = lasts_.size();
    while (n > 0) {
        const std::size_t half = n / 2;
        __builtin_prefetch(lasts + b + half / 2);
        __builtin_prefetch(lasts + b + half + 1 + (n - half - 1) / 2);
        if (before(lasts[b + half])) {
            b += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    if (b < blocks_.size()) {
        // Ask for every line of the block together: a binary search alone would wait for one
        // cache miss after another.
        const auto& entries = blocks_[b];
        const auto* bytes = reinterpret_cast<const char*>(entries.data());
        for (std::size_t at = 0; at < entries.size() * sizeof(Entry); at += 64)
            __builtin_prefetch(bytes + at);
    }
    return b;
}

template <class Before> ChildIndex::Position ChildIndex::LowerBound(const Before& before) const {
    const std::size_t b = BlockOf(before);
    if (b == blocks_.size())
        return End();
    const auto& entries = blocks_[b];
    const auto at = std::partition_point(entries.begin(), entries.end(), before);
    return {b, static_cast<std::size_t>(at - entries.begin())}; // before the block's last
}

std::optional<ChildIndex::Located> ChildIndex::Locate(std::string_view key,
                                                      const nlohmann::json* child) const {
    if (child == nullptr)
        return std::nullopt;
    return Locate(key, child, KeyOf(*child));
}

std::optional<ChildIndex::Located> ChildIndex::Locate(std::string_view key,
                                                      const nlohmann::json* child,
                                                      const IndexValue& value) const {
    if (child == nullptr)
        return std::nullopt;
    const std::size_t b = BlockOf([&](const Entry& e) { return Cmp(e, value, key) < 0; });
    if (b == blocks_.size())
        return std::nullopt;
    return Located{b, child};
}

std::size_t ChildIndex::Prefetch(const IndexValue& value, std::string_view key) const {
    return BlockOf([&](const Entry& e) { return Cmp(e, value, key) < 0; });
}

void ChildIndex::DropBlock(std::size_t at) {
    blocks_.erase(blocks_.begin() + static_cast<long>(at));
    lasts_.erase(lasts_.begin() + static_cast<long>(at));
}

void ChildIndex::Erase(Position at) {
    auto& block = blocks_[at.block];
    block.erase(block.begin() + static_cast<long>(at.offset));
    --size_;
    if (block.empty()) {
        DropBlock(at.block);
        return;
    }
    lasts_[at.block] = block.back();
    if (block.size() >= kBlockMin)
        return;
    // Join a neighbour with room, so removals cannot leave a long run of tiny blocks.
    const auto join = [&](std::size_t into, std::size_t from) {
        auto& target = blocks_[into];
        auto& source = blocks_[from];
        if (target.size() + source.size() > kBlockMax)
            return false;
        if (into < from)
            target.insert(target.end(), source.begin(), source.end());
        else
            target.insert(target.begin(), source.begin(), source.end());
        lasts_[into] = target.back();
        DropBlock(from);
        return true;
    };
    if (at.block > 0 && join(at.block - 1, at.block))
        return;
    if (at.block + 1 < blocks_.size())
        join(at.block + 1, at.block);
}

ChildIndex::Block& ChildIndex::NewBlock(std::size_t at) {
    auto& block = *blocks_.emplace(blocks_.begin() + static_cast<long>(at),
                                   PoolAllocator<Entry>(pool_.get()));
    // Room for the most a block holds before it splits, from the pool: it never grows.
    block.reserve(kBlockMax + 1);
    return block;
}

void ChildIndex::Insert(const Entry& entry, std::size_t near) {
    ++size_;
    if (blocks_.empty()) {
        NewBlock(0).push_back(entry);
        lasts_.push_back(entry);
        return;
    }
    const auto before = [&](const Entry& e) { return Cmp(e, entry.value, *entry.key) < 0; };
    // The entry goes into the first block whose last entry is not before it, or at the end of
    // the last block when there is none.
    const std::size_t lastBlock = blocks_.size() - 1;
    const bool nearHolds = near <= lastBlock && (near == 0 || before(lasts_[near - 1])) &&
                           (near == lastBlock || !before(lasts_[near]));
    Position at;
    at.block = nearHolds ? near : std::min(BlockOf(before), lastBlock);
    {
        const auto& entries = blocks_[at.block];
        at.offset = static_cast<std::size_t>(
            std::partition_point(entries.begin(), entries.end(), before) - entries.begin());
    }
    auto& block = blocks_[at.block];
    block.insert(block.begin() + static_cast<long>(at.offset), entry);
    lasts_[at.block] = block.back();
    if (block.size() <= kBlockMax)
        return;
    // Split in halves.
    auto& upper = NewBlock(at.block + 1);
    auto& lower = blocks_[at.block]; // moved by the insertion
    upper.assign(lower.begin() + static_cast<long>(lower.size() / 2), lower.end());
    lower.resize(lower.size() / 2);
    lasts_[at.block] = lower.back();
    lasts_.insert(lasts_.begin() + static_cast<long>(at.block + 1), upper.back());
}

void ChildIndex::Replace(const std::optional<Located>& old, const std::string* key,
                         const nlohmann::json* child, std::size_t near, const IndexValue* after) {
    const auto valueOf = [&](const nlohmann::json& c) {
        return after != nullptr && after->rank != SortKey::Rank::String ? *after : KeyOf(c);
    };
    std::optional<Position> at;
    if (old) {
        // The child's entry is in that block (it is the only one sorted under its value and
        // key); found by pointer, as its sort value may be gone with the write.
        const auto& block = blocks_[old->block];
        for (std::size_t i = 0; i < block.size(); ++i)
            if (block[i].child == old->child) {
                at = Position{old->block, i};
                break;
            }
    }
    if (at && child != nullptr) {
        // Still in the same place (a change that leaves the order, or a move within the
        // block): overwrite the entry and move nothing.
        auto& block = blocks_[at->block];
        const Entry entry{valueOf(*child), key, child};
        const std::size_t i = at->offset;
        const bool afterPrevious =
            i > 0 ? Cmp(block[i - 1], entry.value, *key) < 0
                  : at->block == 0 || Cmp(lasts_[at->block - 1], entry.value, *key) < 0;
        const bool beforeNext =
            i + 1 < block.size() ? Cmp(block[i + 1], entry.value, *key) > 0
                                 : at->block + 1 == blocks_.size() ||
                                       Cmp(blocks_[at->block + 1].front(), entry.value, *key) > 0;
        if (afterPrevious && beforeNext) {
            block[i] = entry;
            if (i + 1 == block.size())
                lasts_[at->block] = entry;
            return;
        }
        Erase(*at);
        Insert(entry, near);
        return;
    }
    if (at)
        Erase(*at);
    if (child != nullptr)
        Insert(Entry{valueOf(*child), key, child}, near);
}

void ChildIndex::Select(const std::optional<SortKey>& startAt, const std::optional<SortKey>& endAt,
                        std::optional<std::size_t> limitToLast,
                        std::vector<const Entry*>& out) const {
    if (startAt && endAt && Compare(*startAt, *endAt) > 0)
        return; // an empty range
    Position first{0, 0};
    Position last = End();
    if (startAt) {
        const IndexValue start = IndexValue::Of(*startAt);
        first = LowerBound([&](const Entry& e) { return Compare(e.value, start) < 0; });
    }
    if (endAt) {
        const IndexValue end = IndexValue::Of(*endAt);
        last = LowerBound([&](const Entry& e) { return Compare(e.value, end) <= 0; });
    }
    const auto before = [](const Position& a, const Position& b) {
        return a.block != b.block ? a.block < b.block : a.offset < b.offset;
    };
    if (limitToLast) {
        Position at = last;
        for (std::size_t n = 0; n < *limitToLast && before(first, at); ++n) {
            if (at.offset > 0) {
                --at.offset;
            } else {
                --at.block;
                at.offset = blocks_[at.block].size() - 1;
            }
        }
        first = at;
    }
    for (Position at = first; before(at, last);) {
        out.push_back(&blocks_[at.block][at.offset]);
        if (++at.offset == blocks_[at.block].size())
            at = {at.block + 1, 0};
    }
}

} // namespace dl::cloudstore
