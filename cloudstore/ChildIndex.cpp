#include "cloudstore/ChildIndex.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace dl::cloudstore {

namespace {

// Blocks are built this full, so the first writes into them do not split them at once.
constexpr std::size_t kBlockFill = ChildIndex::kBlockMax * 3 / 4;
// A block left smaller than this by a removal joins a neighbour that has room.
constexpr std::size_t kBlockMin = ChildIndex::kBlockMax / 4;

// Blocks per slab of the pool: a slab is about 40 KiB.
constexpr std::size_t kBlocksPerSlab = 16;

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

std::uint64_t IndexCode(const IndexValue& value) {
    // The rank in the top three bits; below it a number's double (integers as the nearest
    // double, which keeps their order), as an unsigned word in the same order, less its last
    // three bits; or a string's first seven bytes, most significant first.
    const std::uint64_t rank = static_cast<std::uint64_t>(value.rank) << 61;
    switch (value.rank) {
    case SortKey::Rank::Number: {
        double d = value.isInteger ? static_cast<double>(value.integer) : value.real;
        if (d == 0)
            d = 0; // -0.0 equals 0.0 and must code as it
        auto bits = std::bit_cast<std::uint64_t>(d);
        bits = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
        return rank | (bits >> 3);
    }
    case SortKey::Rank::String: {
        const std::string& text = *value.text;
        std::uint64_t prefix = 0;
        const std::size_t n = std::min<std::size_t>(text.size(), 7);
        for (std::size_t i = 0; i < n; ++i)
            prefix |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i]))
                      << (48 - 8 * i);
        return rank | prefix;
    }
    default:
        return rank;
    }
}

ChildIndex::ChildIndex(std::vector<std::string> childPath)
    : childPath_(std::move(childPath)),
      pool_(std::make_unique<BufferPool>(sizeof(Block), kBlocksPerSlab)) {
    static_assert(sizeof(Block) % 16 == 0, "the pool's buffers are multiples of 16 bytes");
    static_assert(kBlockMax < 256, "a block's places are bytes");
}

ChildIndex::ChildIndex(ChildIndex&& other) noexcept
    : childPath_(std::move(other.childPath_)), pool_(std::move(other.pool_)),
      top_(std::move(other.top_)), lasts_(std::move(other.lasts_)),
      groupLasts_(std::move(other.groupLasts_)), size_(other.size_) {
    other.top_.clear();
    other.groupLasts_.clear();
    other.lasts_.clear();
    other.size_ = 0;
}

ChildIndex::~ChildIndex() {
    DropAll();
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

void ChildIndex::DropAll() {
    for (const Top& top : top_)
        pool_->Give(top.block);
    top_.clear();
    lasts_.clear();
    groupLasts_.clear();
    size_ = 0;
}

void ChildIndex::Build(const nlohmann::json* node) {
    DropAll();
    pool_->TrimIfUnused(); // a node rebuilt smaller does not keep the larger one's slabs
    if (node == nullptr || !node->is_object() || node->empty())
        return;
    struct Coded {
        std::uint64_t code;
        Entry entry;
    };
    std::vector<Coded> all;
    all.reserve(node->size());
    for (auto it = node->begin(); it != node->end(); ++it) {
        const IndexValue value = KeyOf(*it);
        all.push_back(Coded{IndexCode(value), Entry{value, &it.key(), &*it}});
    }
    std::sort(all.begin(), all.end(), [](const Coded& a, const Coded& b) {
        return a.code != b.code ? a.code < b.code : Cmp(a.entry, b.entry.value, *b.entry.key) < 0;
    });
    for (std::size_t from = 0; from < all.size(); from += kBlockFill) {
        const std::size_t to = std::min(all.size(), from + kBlockFill);
        Block& block = NewBlock(top_.size());
        for (std::size_t i = from; i < to; ++i) {
            block.codes[i - from] = all[i].code;
            block.entries[i - from] = all[i].entry;
            block.place[i - from] = static_cast<std::uint8_t>(i - from);
        }
        block.size = static_cast<std::uint32_t>(to - from);
        SetLast(top_.size() - 1);
    }
    size_ = all.size();
}

namespace {

// The first of the `n` places from `first` that `before` is false for (first + n when there is
// none; `before` is true, then false). The halving does not branch on what `before` says: a
// search of codes at random would mispredict every other step.
template <class Before>
std::size_t FirstNotBefore(std::size_t first, std::size_t n, const Before& before) {
    while (n > 1) {
        const std::size_t half = n / 2;
        first = before(first + half - 1) ? first + half : first;
        n -= half;
    }
    return n == 1 && before(first) ? first + 1 : first;
}

} // namespace

template <class TieBefore>
std::size_t ChildIndex::BlockOf(std::uint64_t code, const TieBefore& tieBefore) const {
    const std::size_t count = top_.size();
    // Whether the last entry of block `b`, with code `c`, is before the place looked for.
    const auto before = [&](std::uint64_t c, std::size_t b) {
        bool is = c < code;
        if (c == code) [[unlikely]]
            is = tieBefore(lasts_[b]);
        return is;
    };
    // The group first, from its last codes (a few KiB, in the cache from write to write)...
    const std::size_t group = FirstNotBefore(0, groupLasts_.size(), [&](std::size_t g) {
        return before(groupLasts_[g], std::min(g * kGroup + kGroup - 1, count - 1));
    });
    if (group == groupLasts_.size())
        return count;
    // ...then the block in it, its lines asked for all at once.
    const std::size_t first = group * kGroup;
    const std::size_t end = std::min(first + kGroup, count);
    for (std::size_t i = first; i < end; i += 64 / sizeof(Top))
        __builtin_prefetch(&top_[i]);
    const std::size_t b = FirstNotBefore(first, end - first,
                                         [&](std::size_t at) { return before(top_[at].code, at); });
    // The block's size and codes, every line at once: a binary search alone would wait for
    // one miss after another. Its entries come when a tie or a move needs them.
    const auto* bytes = reinterpret_cast<const char*>(top_[b].block);
    for (std::size_t at = 0; at < offsetof(Block, entries); at += 64)
        __builtin_prefetch(bytes + at);
    return b;
}

void ChildIndex::Regroup(std::size_t from) {
    const std::size_t groups = (top_.size() + kGroup - 1) / kGroup;
    groupLasts_.resize(groups);
    for (std::size_t g = from / kGroup; g < groups; ++g)
        groupLasts_[g] = top_[std::min(g * kGroup + kGroup - 1, top_.size() - 1)].code;
}

template <class TieBefore>
std::size_t ChildIndex::OffsetIn(const Block& block, std::uint64_t code, const TieBefore& tieBefore,
                                 const nlohmann::json* sought) {
    // The codes below `code` first, then the run tied with it.
    const std::uint64_t* codes = block.codes;
    std::size_t lo = FirstNotBefore(0, block.size, [&](std::size_t i) { return codes[i] < code; });
    if (lo == block.size || codes[lo] != code)
        return lo; // no tie: the common case
    if (block.At(lo).child == sought)
        return lo; // the entry looked for, alone under its code as a rule
    std::size_t hi = lo + 1;
    while (hi < block.size && codes[hi] == code)
        ++hi;
    return FirstNotBefore(lo, hi - lo, [&](std::size_t i) { return tieBefore(block.At(i)); });
}

template <class TieBefore>
ChildIndex::Position ChildIndex::LowerBound(std::uint64_t code, const TieBefore& tieBefore) const {
    const std::size_t b = BlockOf(code, tieBefore);
    if (b == top_.size())
        return End();
    return {b, OffsetIn(*top_[b].block, code, tieBefore)}; // before the block's end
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
    const auto tie = [&](const Entry& e) { return Cmp(e, value, key) < 0; };
    const std::uint64_t code = IndexCode(value);
    const std::size_t b = BlockOf(code, tie);
    if (b == top_.size())
        return std::nullopt;
    return Located{b, OffsetIn(*top_[b].block, code, tie, child), child};
}

std::size_t ChildIndex::Prefetch(const IndexValue& value, std::string_view key) const {
    return BlockOf(IndexCode(value), [&](const Entry& e) { return Cmp(e, value, key) < 0; });
}

void ChildIndex::SetLast(std::size_t at) {
    const Block& block = *top_[at].block;
    top_[at].code = block.codes[block.size - 1];
    lasts_[at] = block.At(block.size - 1);
    if (at % kGroup == kGroup - 1 || at + 1 == top_.size())
        groupLasts_[at / kGroup] = top_[at].code;
}

ChildIndex::Block& ChildIndex::NewBlock(std::size_t at) {
    Block* block = ::new (pool_->Take()) Block;
    top_.insert(top_.begin() + static_cast<long>(at), Top{0, block});
    lasts_.insert(lasts_.begin() + static_cast<long>(at), Entry{});
    Regroup(at); // its last is set once it has entries
    return *block;
}

void ChildIndex::DropBlock(std::size_t at) {
    pool_->Give(top_[at].block);
    top_.erase(top_.begin() + static_cast<long>(at));
    lasts_.erase(lasts_.begin() + static_cast<long>(at));
    Regroup(at);
}

void ChildIndex::Erase(Position at) {
    Block& block = *top_[at.block].block;
    const std::size_t after = block.size - at.offset - 1;
    const std::uint8_t freed = block.place[at.offset];
    std::memmove(block.codes + at.offset, block.codes + at.offset + 1,
                 after * sizeof(std::uint64_t));
    std::memmove(block.place + at.offset, block.place + at.offset + 1, after);
    --block.size;
    // The entries stay in the first `size` places: the last one moves into the one freed.
    const std::uint8_t last = static_cast<std::uint8_t>(block.size);
    if (freed != last) {
        block.entries[freed] = block.entries[last];
        *std::find(block.place, block.place + block.size, last) = freed;
    }
    --size_;
    if (block.size == 0) {
        DropBlock(at.block);
        return;
    }
    if (at.offset == block.size)
        SetLast(at.block);
    if (block.size >= kBlockMin)
        return;
    // Join a neighbour with room, so removals cannot leave a long run of tiny blocks.
    const auto join = [&](std::size_t lower, std::size_t upper) {
        Block& a = *top_[lower].block;
        const Block& b = *top_[upper].block;
        if (a.size + b.size > kBlockMax)
            return false;
        std::memcpy(a.codes + a.size, b.codes, b.size * sizeof(std::uint64_t));
        std::memcpy(static_cast<void*>(a.entries + a.size), b.entries, b.size * sizeof(Entry));
        for (std::size_t i = 0; i < b.size; ++i)
            a.place[a.size + i] = static_cast<std::uint8_t>(a.size + b.place[i]);
        a.size += b.size;
        SetLast(lower);
        DropBlock(upper);
        return true;
    };
    if (at.block > 0 && join(at.block - 1, at.block))
        return;
    if (at.block + 1 < top_.size())
        join(at.block, at.block + 1);
}

void ChildIndex::Insert(const Entry& entry, std::uint64_t code, std::size_t near) {
    ++size_;
    if (top_.empty()) {
        Block& block = NewBlock(0);
        block.codes[0] = code;
        block.entries[0] = entry;
        block.place[0] = 0;
        block.size = 1;
        SetLast(0);
        return;
    }
    const auto tie = [&](const Entry& e) { return Cmp(e, entry.value, *entry.key) < 0; };
    const auto lastBefore = [&](std::size_t b) {
        return top_[b].code < code || (top_[b].code == code && tie(lasts_[b]));
    };
    // The entry goes into the first block whose last entry is not before it, or at the end of
    // the last block when there is none.
    const std::size_t lastBlock = top_.size() - 1;
    const bool nearHolds = near <= lastBlock && (near == 0 || lastBefore(near - 1)) &&
                           (near == lastBlock || !lastBefore(near));
    const std::size_t b = nearHolds ? near : std::min(BlockOf(code, tie), lastBlock);
    Block& block = *top_[b].block;
    const std::size_t at = OffsetIn(block, code, tie);
    const std::size_t after = block.size - at;
    std::memmove(block.codes + at + 1, block.codes + at, after * sizeof(std::uint64_t));
    std::memmove(block.place + at + 1, block.place + at, after);
    block.codes[at] = code;
    block.place[at] = static_cast<std::uint8_t>(block.size);
    block.entries[block.size] = entry;
    ++block.size;
    if (at + 1 == block.size)
        SetLast(b);
    if (block.size <= kBlockMax)
        return;
    // Split in halves.
    Block& upper = NewBlock(b + 1);
    Block& lower = *top_[b].block;
    const std::size_t keep = lower.size / 2;
    upper.size = static_cast<std::uint32_t>(lower.size - keep);
    std::memcpy(upper.codes, lower.codes + keep, upper.size * sizeof(std::uint64_t));
    // Both halves in order again, each in its first places.
    Entry kept[kBlockMax + 1];
    for (std::size_t i = 0; i < upper.size; ++i) {
        upper.entries[i] = lower.At(keep + i);
        upper.place[i] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t i = 0; i < keep; ++i)
        kept[i] = lower.At(i);
    for (std::size_t i = 0; i < keep; ++i) {
        lower.entries[i] = kept[i];
        lower.place[i] = static_cast<std::uint8_t>(i);
    }
    lower.size = static_cast<std::uint32_t>(keep);
    SetLast(b + 1);
    SetLast(b);
}

void ChildIndex::Replace(const std::optional<Located>& old, const std::string* key,
                         const nlohmann::json* child, std::size_t near, const IndexValue* after) {
    const auto valueOf = [&](const nlohmann::json& c) {
        return after != nullptr && after->rank != SortKey::Rank::String ? *after : KeyOf(c);
    };
    std::optional<Position> at;
    if (old && old->block < top_.size()) {
        // The child's entry is where Locate found it; checked by pointer (its sort value may
        // be gone with the write), and looked for in that block should the index have changed.
        const Block& block = *top_[old->block].block;
        if (old->offset < block.size && block.At(old->offset).child == old->child) {
            at = Position{old->block, old->offset};
        } else {
            for (std::size_t i = 0; i < block.size; ++i)
                if (block.At(i).child == old->child) {
                    at = Position{old->block, i};
                    break;
                }
        }
    }
    if (at && child != nullptr) {
        // Still in the same place (a change that leaves the order): overwrite the entry and
        // move nothing.
        Block& block = *top_[at->block].block;
        const Entry entry{valueOf(*child), key, child};
        const std::uint64_t code = IndexCode(entry.value);
        const auto before = [&](std::uint64_t c, const Entry& e) {
            return c != code ? c < code : Cmp(e, entry.value, *key) < 0;
        };
        const std::size_t i = at->offset;
        const bool afterPrevious =
            i > 0 ? before(block.codes[i - 1], block.At(i - 1))
                  : at->block == 0 || before(top_[at->block - 1].code, lasts_[at->block - 1]);
        const bool beforeNext = [&] {
            if (i + 1 < block.size)
                return !before(block.codes[i + 1], block.At(i + 1));
            if (at->block + 1 == top_.size())
                return true;
            const Block& next = *top_[at->block + 1].block;
            return !before(next.codes[0], next.At(0));
        }();
        if (afterPrevious && beforeNext) {
            block.codes[i] = code;
            block.entries[block.place[i]] = entry;
            if (i + 1 == block.size)
                SetLast(at->block);
            return;
        }
        Erase(*at);
        Insert(entry, code, near);
        return;
    }
    if (at)
        Erase(*at);
    if (child != nullptr) {
        const Entry entry{valueOf(*child), key, child};
        Insert(entry, IndexCode(entry.value), near);
    }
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
        first = LowerBound(IndexCode(start),
                           [&](const Entry& e) { return Compare(e.value, start) < 0; });
    }
    if (endAt) {
        const IndexValue end = IndexValue::Of(*endAt);
        last =
            LowerBound(IndexCode(end), [&](const Entry& e) { return Compare(e.value, end) <= 0; });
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
                at.offset = top_[at.block].block->size - 1;
            }
        }
        first = at;
    }
    for (Position at = first; before(at, last);) {
        out.push_back(&top_[at.block].block->At(at.offset));
        if (++at.offset == top_[at.block].block->size)
            at = {at.block + 1, 0};
    }
}

} // namespace dl::cloudstore
