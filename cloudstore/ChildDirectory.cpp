#include "cloudstore/ChildDirectory.h"

#include <cstring>
#include <string>

namespace dl::cloudstore {

namespace {

// Eight bytes at a time, each word folded in with a multiply; the slot comes from the low
// bits, so a final mix spreads every byte into them. Child names are short (a user id), and
// this is a fraction of the cost of a general byte hash.
std::uint64_t Hash(std::string_view key) {
    constexpr std::uint64_t kMul = 0xBF58476D1CE4E5B9u;
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ key.size();
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, key.data() + i, sizeof word);
        h = (h ^ word) * kMul;
        h ^= h >> 29;
    }
    if (i < key.size()) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; i + k < key.size(); ++k)
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i + k])) << (8 * k);
        h = (h ^ word) * kMul;
        h ^= h >> 29;
    }
    h ^= h >> 32;
    h *= 0x94D049BB133111EBu;
    h ^= h >> 29;
    return h;
}

// The storage an object or string value holds apart from itself, or nullptr.
const void* Inside(const nlohmann::json& value) {
    if (value.is_object())
        return &value.get_ref<const nlohmann::json::object_t&>();
    if (value.is_string())
        return &value.get_ref<const std::string&>();
    return nullptr;
}

} // namespace

void ChildDirectory::Build(nlohmann::json* node) {
    slots_.clear();
    size_ = 0;
    if (node == nullptr || !node->is_object())
        return;
    auto& map = node->get_ref<nlohmann::json::object_t&>();
    std::size_t capacity = 16;
    while (capacity < map.size() * 2)
        capacity *= 2;
    slots_.assign(capacity, Slot{});
    for (auto& child : map)
        Insert(&child);
}

ChildDirectory::Child* ChildDirectory::Find(std::string_view key) const {
    if (slots_.empty())
        return nullptr;
    const std::uint64_t hash = Hash(key);
    for (std::size_t at = Home(hash);; at = (at + 1) & (slots_.size() - 1)) {
        const Slot& slot = slots_[at];
        if (slot.child == nullptr)
            return nullptr;
        if (slot.hash == hash && slot.child->first == key)
            return slot.child;
    }
}

void ChildDirectory::Prefetch(std::string_view key) const {
    if (!slots_.empty())
        __builtin_prefetch(&slots_[Home(Hash(key))]);
}

void ChildDirectory::PrefetchChild(std::string_view key) const {
    if (slots_.empty())
        return;
    const std::uint64_t hash = Hash(key);
    for (std::size_t at = Home(hash); slots_[at].child != nullptr;
         at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at].hash == hash) {
            // The key and the value behind it, on the node's next line mostly.
            const auto* node = reinterpret_cast<const char*>(slots_[at].child);
            __builtin_prefetch(node);
            __builtin_prefetch(node + sizeof(Child));
            if (slots_[at].inside != nullptr)
                __builtin_prefetch(slots_[at].inside);
            return;
        }
    }
}

void ChildDirectory::Grow() {
    auto old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    for (const Slot& slot : old)
        if (slot.child != nullptr)
            for (std::size_t at = Home(slot.hash);; at = (at + 1) & (slots_.size() - 1))
                if (slots_[at].child == nullptr) {
                    slots_[at] = slot;
                    break;
                }
}

void ChildDirectory::Insert(Child* child) {
    if ((size_ + 1) * 2 > slots_.size())
        Grow();
    const std::uint64_t hash = Hash(child->first);
    std::size_t at = Home(hash);
    while (slots_[at].child != nullptr)
        at = (at + 1) & (slots_.size() - 1);
    slots_[at] = Slot{hash, child, Inside(child->second)};
    ++size_;
}

void ChildDirectory::Refresh(const Child* child) {
    if (slots_.empty())
        return;
    for (std::size_t at = Home(Hash(child->first)); slots_[at].child != nullptr;
         at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at].child == child) {
            slots_[at].inside = Inside(child->second);
            return;
        }
    }
}

void ChildDirectory::Erase(std::string_view key, const Child* child) {
    if (slots_.empty())
        return;
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t hash = Hash(key);
    std::size_t at = Home(hash);
    while (true) {
        if (slots_[at].child == nullptr)
            return;
        if (slots_[at].child == child)
            break;
        at = (at + 1) & mask;
    }
    // Backward shift: move up every later slot of the run that may sit at `at`, so no lookup
    // stops early at the hole.
    std::size_t hole = at;
    for (std::size_t next = (hole + 1) & mask; slots_[next].child != nullptr;
         next = (next + 1) & mask) {
        const std::size_t home = Home(slots_[next].hash);
        // `next` may move to `hole` when its home is not in (hole, next], cyclically.
        const bool stays =
            hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!stays) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = Slot{};
    --size_;
}

} // namespace dl::cloudstore
