#pragma once
// A hash table over the children of one node, kept beside the node's ordered map: a write to
// one of 100,000 children finds it here in a probe or two instead of a walk down about 17 map
// nodes, each a cache miss. It holds pointers to the map's entries, which stay put until they
// are erased; the store keeps it up to date as it does the node's indexes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloudstore/LargePages.h"

namespace dl::cloudstore {

class ChildDirectory {
public:
    using Child = nlohmann::json::object_t::value_type; // key and value, in the node's map

    // Holds every child of `node` (none when it is absent or not an object).
    void Build(nlohmann::json* node);
    // The child `key`, or nullptr.
    [[nodiscard]] Child* Find(std::string_view key) const;
    // Asks into the cache the slot where the child `key` would be found.
    void Prefetch(std::string_view key) const;
    // Asks into the cache the child that is likely `key` (its slot should be cached by now):
    // the first one held under the key's hash, not compared, so nothing waits for it; and with
    // it what its value held when last seen (an object's map, a string), which the child's
    // node would otherwise have to arrive first to say.
    void PrefetchChild(std::string_view key) const;
    // Adds a child not held yet.
    void Insert(Child* child);
    // Notes again what the value of `child`, held already under its key, holds (after a write
    // to it). Only ever asked into the cache: a note gone stale costs a miss, nothing more.
    void Refresh(const Child* child);
    // Drops `child`, held under `key`. Reads neither: the child may be freed already.
    void Erase(std::string_view key, const Child* child);

    [[nodiscard]] std::size_t Size() const { return size_; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        Child* child = nullptr;       // nullptr: free
        const void* inside = nullptr; // what the child's value held when noted; never read
    };
    [[nodiscard]] std::size_t Home(std::uint64_t hash) const { return hash & (slots_.size() - 1); }
    void Grow();

    std::vector<Slot, LargePageAllocator<Slot>>
        slots_; // open addressing, linear probing; a power of two, at most half full
    std::size_t size_ = 0;
};

} // namespace dl::cloudstore
