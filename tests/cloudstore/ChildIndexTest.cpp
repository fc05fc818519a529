// The child index on its own: its codes keep the order of every kind of value, a position hint
// from an older state of the index must never misplace an entry, writes that move children to
// either end, into long runs of equal values or out of the index keep it in order, and the
// block buffers its pool hands out are reused, never shared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>

#include "cloudstore/BufferPool.h"
#include "cloudstore/ChildIndex.h"
#include "cloudstore/LargePages.h"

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

// Values of every kind in ascending order; a row holds values equal to each other.
std::vector<std::vector<Json>> OrderedValues() {
    const std::int64_t big = std::int64_t{1} << 53;
    const auto i64 = std::numeric_limits<std::int64_t>::max();
    return {
        {Json(nullptr)},
        {Json(false)},
        {Json(true)},
        {Json(-1e300)},
        {Json(std::numeric_limits<std::int64_t>::min()), Json(-9223372036854775808.0)},
        {Json(-big - 1)},
        {Json(-1.5)},
        {Json(-1), Json(-1.0)},
        {Json(-1e-300)},
        {Json(0), Json(0.0), Json(-0.0), Json(std::uint64_t{0})},
        {Json(1e-300)},
        {Json(1), Json(1.0)},
        {Json(big), Json(static_cast<double>(big))},
        {Json(big + 1)}, // above the double 2^53, though they round alike
        {Json(i64)},
        {Json(9223372036854775808.0), Json(std::uint64_t{1} << 63)},
        {Json(std::numeric_limits<std::uint64_t>::max())},
        {Json(1e300)},
        {Json("")},
        {Json(std::string("\0", 1))},
        {Json("a")},
        {Json(std::string("a\0", 2))},
        {Json("abcdefg")},
        {Json("abcdefg\x01")},
        {Json("abcdefgh")},
        {Json("abcdefgh0")},
        {Json("abcdefgi")},
        {Json("b")},
        {Json("\xc3\xa9")},
        {Json::object({{"x", 1}}), Json::array({1})},
    };
}

TEST(ChildIndex, CodesKeepTheOrderOfEveryKindOfValue) {
    const auto rows = OrderedValues();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t s = 0; s < rows.size(); ++s) {
            for (const Json& a : rows[r]) {
                for (const Json& b : rows[s]) {
                    const IndexValue va = IndexValue::Of(&a), vb = IndexValue::Of(&b);
                    const int order = r < s ? -1 : (r > s ? 1 : 0);
                    ASSERT_EQ(Compare(va, vb) < 0 ? -1 : (Compare(va, vb) > 0 ? 1 : 0), order)
                        << a.dump() << " vs " << b.dump();
                    if (order == 0) {
                        EXPECT_EQ(IndexCode(va), IndexCode(vb)) << a.dump() << " vs " << b.dump();
                    } else if (order < 0) {
                        EXPECT_LE(IndexCode(va), IndexCode(vb)) << a.dump() << " vs " << b.dump();
                    }
                }
            }
        }
    }
}

TEST(ChildIndex, WritesToBothEndsRunsOfEqualValuesAndRemovalsKeepItsOrder) {
    // 1500 children over a few dozen values, a third of them on one value (a run across many
    // blocks); writes move them between values, to the very first and last, and out and back.
    const auto rows = OrderedValues();
    std::vector<Json> values;
    for (const auto& row : rows)
        values.insert(values.end(), row.begin(), row.end());
    Json node = Json::object();
    std::mt19937 rng(11);
    const auto valueFor = [&](int i) -> Json {
        if (i % 3 == 0)
            return Json(7);
        return values[rng() % values.size()];
    };
    constexpr int kChildren = 1500;
    for (int i = 0; i < kChildren; ++i)
        node["c" + std::to_string(1000 + i)] = {{"s", valueFor(i)}, {"o", i}};
    ChildIndex index({"s"});
    index.Build(&node);
    auto& map = node.get_ref<Json::object_t&>();
    std::set<std::string> absent;
    const auto check = [&](int step) {
        // Against a sort of the node itself, then one bounded selection per value row.
        std::vector<std::pair<const Json*, std::string>> expect;
        for (const auto& [key, child] : map)
            expect.emplace_back(child.contains("s") ? &child["s"] : nullptr, key);
        std::sort(expect.begin(), expect.end(), [](const auto& a, const auto& b) {
            const int c = CompareValues(a.first, b.first);
            return c != 0 ? c < 0 : a.second < b.second;
        });
        std::vector<const ChildIndex::Entry*> all;
        index.Select(std::nullopt, std::nullopt, std::nullopt, all);
        ASSERT_EQ(all.size(), expect.size()) << "step " << step;
        ASSERT_EQ(index.Size(), expect.size()) << "step " << step;
        for (std::size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(*all[i]->key, expect[i].second) << "step " << step << " at " << i;
            ASSERT_EQ(all[i]->child, &map.at(expect[i].second)) << "step " << step;
        }
        const Json& bound = values[rng() % values.size()];
        const SortKey key = SortKey::Of(&bound);
        std::vector<const ChildIndex::Entry*> equal;
        index.Select(key, key, std::nullopt, equal);
        std::vector<std::string> want;
        for (const auto& [value, name] : expect)
            if (CompareValues(value, &bound) == 0)
                want.push_back(name);
        std::vector<std::string> got;
        for (const auto* e : equal)
            got.push_back(*e->key);
        ASSERT_EQ(got, want) << "step " << step << " equal to " << bound.dump();
    };
    check(-1);
    for (int step = 0; step < 4000; ++step) {
        const std::string key = "c" + std::to_string(1000 + rng() % kChildren);
        const int what = static_cast<int>(rng() % 8);
        if (absent.count(key) != 0) {
            // Back, with a new value.
            auto& child = node[key];
            child = {{"s", valueFor(static_cast<int>(rng()))}};
            const auto it = map.find(key);
            index.Replace(std::nullopt, &it->first, &it->second);
            absent.erase(key);
        } else if (what == 0) {
            // Out of the node altogether.
            const auto it = map.find(key);
            const auto old = index.Locate(key, &it->second);
            ASSERT_TRUE(old.has_value());
            map.erase(it);
            index.Replace(old, nullptr, nullptr);
            absent.insert(key);
        } else {
            const auto it = map.find(key);
            const auto old = index.Locate(key, &it->second);
            ASSERT_TRUE(old.has_value());
            switch (what) {
            case 1:
                it->second["s"] = nullptr; // the first place
                it->second.erase("s");
                break;
            case 2:
                it->second["s"] = Json::object({{"deep", 1}}); // the last
                break;
            case 3:
                it->second["s"] = 7;
                break;
            default:
                it->second["s"] = values[rng() % values.size()];
                break;
            }
            index.Replace(old, &it->first, &it->second);
        }
        if (step % 200 == 0 || step == 3999)
            check(step);
    }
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

TEST(BufferPool, GrowsIntoLargePageSlabsWithoutSharingABuffer) {
    // Slabs of 1, 2, 4 ... buffers, then of a large page each: 5000 buffers span both kinds.
    BufferPool pool(1024, 1);
    std::vector<unsigned char*> out;
    for (int i = 0; i < 5000; ++i) {
        auto* buffer = static_cast<unsigned char*>(pool.Take());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 16, 0u);
        std::fill(buffer, buffer + 1024, static_cast<unsigned char>(i));
        out.push_back(buffer);
    }
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(
            std::all_of(out[i], out[i] + 1024,
                        [&](unsigned char c) { return c == static_cast<unsigned char>(i); }))
            << "buffer " << i << " was handed out twice";
    for (auto* buffer : out)
        pool.Give(buffer);
    pool.TrimIfUnused();

    // A large array through the allocator: whole, aligned, and given back.
    std::vector<std::uint64_t, LargePageAllocator<std::uint64_t>> large(3u << 20 >> 3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % kLargePageBytes, 0u);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = i;
    EXPECT_EQ(large.back(), large.size() - 1);
}

} // namespace
} // namespace dl::cloudstore
