// The child index on its own: a position hint from an older state of the index must never
// misplace an entry, and the block buffers its pool hands out are reused, never shared.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "cloudstore/BufferPool.h"
#include "cloudstore/ChildIndex.h"

namespace dl::cloudstore {
namespace {

using Json = nlohmann::json;

// The keys in index order, and whether that order is (value, key) ascending.
std::vector<std::string> InOrder(const ChildIndex& index, const Json& node, bool* sorted) {
    std::vector<const ChildIndex::Entry*> all;
    index.Select(std::nullopt, std::nullopt, std::nullopt, all);
    std::vector<std::string> keys;
    *sorted = true;
    for (std::size_t i = 0; i < all.size(); ++i) {
        keys.push_back(*all[i]->key);
        EXPECT_EQ(all[i]->child, &node.at(*all[i]->key));
        if (i > 0) {
            const int c = Compare(all[i - 1]->value, all[i]->value);
            if (c > 0 || (c == 0 && *all[i - 1]->key >= *all[i]->key))
                *sorted = false;
        }
    }
    return keys;
}

TEST(ChildIndex, StaleOrWrongHintsNeverMisplaceAnEntry) {
    Json node = Json::object();
    for (int i = 0; i < 2000; ++i)
        node["c" + std::to_string(i)] = {{"s", i % 97}};
    ChildIndex index({"s"});
    index.Build(&node);
    std::mt19937 rng(3);
    for (int step = 0; step < 6000; ++step) {
        const std::string key = "c" + std::to_string(rng() % 2000);
        auto& child = node[key];
        const auto old = index.Locate(key, &child);
        const IndexValue newValue = [&] {
            IndexValue v;
            v.rank = SortKey::Rank::Number;
            v.isInteger = true;
            v.integer = static_cast<std::int64_t>(rng() % 97);
            return v;
        }();
        const std::size_t right = index.Prefetch(newValue, key);
        // The right block, a neighbour of it, one far off, past the end, or none at all.
        const std::size_t hints[] = {
            right,   right + 1, right == 0 ? 0 : right - 1, rng() % 50, ChildIndex::kNoBlock,
            1u << 20};
        const std::size_t hint = hints[step % std::size(hints)];
        child["s"] = newValue.integer;
        const auto& entry = *node.find(key);
        const bool passValue = step % 2 == 0;
        index.Replace(old, &node.get_ref<Json::object_t&>().find(key)->first, &entry, hint,
                      passValue ? &newValue : nullptr);
        if (step % 250 == 0 || step == 5999) {
            bool sorted = false;
            const auto keys = InOrder(index, node, &sorted);
            ASSERT_TRUE(sorted) << "step " << step;
            ASSERT_EQ(keys.size(), 2000u) << "step " << step;
            ASSERT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 2000u);
        }
    }
}

TEST(BufferPool, ReusesGivenBuffersAndNeverHandsOneOutTwice) {
    BufferPool pool(64, 4);
    std::set<void*> out;
    for (int i = 0; i < 10; ++i) // more than a slab
        ASSERT_TRUE(out.insert(pool.Take()).second);
    void* back = *out.begin();
    pool.Give(back);
    out.erase(back);
    void* again = pool.Take();
    EXPECT_EQ(again, back); // the one given back comes first
    EXPECT_TRUE(out.insert(again).second);
    for (void* p : out)
        pool.Give(p);
    pool.TrimIfUnused();
    EXPECT_NE(pool.Take(), nullptr); // a fresh slab after the trim

    // Through the allocator: the pool's size from the pool, any other from the heap.
    BufferPool sized(sizeof(int) * 8, 2);
    std::vector<int, PoolAllocator<int>> fits{PoolAllocator<int>(&sized)};
    fits.reserve(8);
    std::vector<int, PoolAllocator<int>> grows{PoolAllocator<int>(&sized)};
    for (int i = 0; i < 100; ++i)
        grows.push_back(i);
    fits.assign(grows.begin(), grows.begin() + 8);
    EXPECT_TRUE(std::equal(fits.begin(), fits.end(), grows.begin()));
    EXPECT_EQ(grows[99], 99);
}

} // namespace
} // namespace dl::cloudstore
