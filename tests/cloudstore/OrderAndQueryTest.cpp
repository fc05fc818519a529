// The children's order over every kind of value, the range and limit of a query, and the
// index kept right while writes overwrite, move and delete what it orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "cloudstore/JsonTreeStore.h"
#include "cloudstore/ValueOrder.h"
#include "support/StoreHelpers.h"

namespace dl::cloudstore {
namespace {

using test::Put;

// Drops the values and keeps the order in which the store returned the children, so a comparison
// of two key lists checks both the selection and its order.
std::vector<std::string> Keys(const std::vector<std::pair<std::string, Json>>& children) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : children)
        keys.push_back(k);
    return keys;
}

// Leaves both bounds and the limit unset, so the query selects every child until the caller
// narrows it.
Query OrderBy(std::string child) {
    Query q;
    q.orderByChild = std::move(child);
    return q;
}

// Each row is one child of "board"; the table is in the expected order (keys say where).
struct Row {
    const char* key;
    Json value; // the child "v"; discarded: no "v" at all
};

// From lowest to highest the kinds run: missing, false, true, numbers, text, then objects and
// arrays. Integers and floats share one numeric scale, which is why 2.5 stands between 0 and 3. A
// new row has to go in at its sorted place, because the tests below take the position in the table
// as the expected answer.
std::vector<Row> OrderTable() {
    return {
        {"a-missing", Json(Json::value_t::discarded)},
        {"b-missing", Json(Json::value_t::discarded)},
        {"c-false", false},
        {"d-true", true},
        {"e-minus-huge", -1e300},
        {"f-minus-five", -5},
        {"g-zero", 0},
        {"h-zero-float", 0.0}, // equal to 0: by key
        {"i-two-and-half", 2.5},
        {"j-three", 3},
        {"k-three-float", 3.0},
        {"l-2p53", 9007199254740992.0},
        {"m-2p53-plus-1", 9007199254740993LL}, // above the double just before: exact compare
        {"n-big-unsigned", 18446744073709551615ULL},
        {"o-empty-text", ""},
        {"p-upper", "A"},
        {"q-lower", "a"},
        {"r-lower-longer", "ab"},
        {"s-utf8", "\xc3\xa9"}, // bytes above ASCII sort after it
        {"t-object", Json{{"x", 1}}},
        {"u-array", Json::array({1, 2})},
    };
}

TEST(ValueOrder, EveryKindInTheDatabaseOrder) {
    auto store = JsonTreeStore::InMemory();
    const auto table = OrderTable();
    std::vector<std::string> expected;
    // Written in reverse so neither insertion nor key order can fake the answer.
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        // The tag keeps the rows without a "v" alive: an entry with no members would be an empty
        // object, which the store treats as no value, and the child would not exist to be ordered.
        Json entry = {{"tag", it->key}};
        if (!it->value.is_discarded())
            entry["v"] = it->value;
        Put(*store, std::string("board/") + it->key, entry);
    }
    for (const auto& row : table)
        expected.push_back(row.key);
    EXPECT_EQ(Keys(store->Children("board", OrderBy("v"))), expected);
}

TEST(ValueOrder, NullChildCountsAsMissing) {
    // A stored null is no value, so {"v": null} orders with the missing ones, by key.
    auto store = JsonTreeStore::InMemory();
    // The extra "w" is what lets b exist at all, since {"v": null} alone would come down to an
    // empty object and be dropped. Then a and b tie as missing and go by key, and false follows
    // them.
    Put(*store, "board/b", {{"v", nullptr}, {"w", 1}});
    Put(*store, "board/a", {{"w", 2}});
    Put(*store, "board/c", {{"v", false}});
    EXPECT_EQ(Keys(store->Children("board", OrderBy("v"))),
              (std::vector<std::string>{"a", "b", "c"}));
}

// The equality with the negated result asks for matching magnitudes as well as opposite signs. On
// the diagonal, where i equals j, a result has to equal its own negation, so comparing a value
// with itself must give 0.
TEST(ValueOrder, CompareIsAntisymmetricOverTheTable) {
    const auto table = OrderTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = 0; j < table.size(); ++j) {
            // CompareValues takes a null pointer for a missing child, so the discarded marker is
            // turned into one here and is not passed on as a value.
            const Json* a = table[i].value.is_discarded() ? nullptr : &table[i].value;
            const Json* b = table[j].value.is_discarded() ? nullptr : &table[j].value;
            EXPECT_EQ(CompareValues(a, b), -CompareValues(b, a)) << i << " " << j;
            if (i < j) {
                // At most 0 and not strictly below, because some rows are equal by value: the two
                // missing ones, 0 and 0.0, 3 and 3.0. The tie-break by key lies outside
                // CompareValues, which sees no keys.
                EXPECT_LE(CompareValues(a, b), 0) << table[i].key << " " << table[j].key;
            }
        }
}

// Each test gets its own fixture object and so a new store holding twelve entries; writes made by
// one test can't reach another.
class Board : public ::testing::Test {
protected:
    void SetUp() override {
        // Scores 10, 20, ..., 100 for u01..u10, plus two ties at 50.
        for (int i = 1; i <= 10; ++i)
            Put(*store, "leaderboard/u" + std::string(i < 10 ? "0" : "") + std::to_string(i),
                {{"highscore", i * 10}, {"nickname", "p" + std::to_string(i)}});
        // t1 is written before t0, so an answer that left ties in insertion order would differ
        // from the expected key order.
        Put(*store, "leaderboard/t1", {{"highscore", 50}});
        Put(*store, "leaderboard/t0", {{"highscore", 50}});
    }
    // An empty optional leaves that end of the range open, while an optional holding a JSON null
    // sets a real bound with the value null. The table of cases below uses both.
    std::vector<std::string> Ask(std::optional<Json> start, std::optional<Json> end,
                                 std::optional<std::size_t> limit) {
        Query q = OrderBy("highscore");
        q.startAt = std::move(start);
        q.endAt = std::move(end);
        q.limitToLast = limit;
        return Keys(store->Children("leaderboard", q));
    }
    std::unique_ptr<JsonTreeStore> store = JsonTreeStore::InMemory();
};

using Keys_ = std::vector<std::string>;

TEST_F(Board, RangesAreInclusiveAndLimitKeepsTheLast) {
    struct Case {
        std::optional<Json> start, end;
        std::optional<std::size_t> limit;
        Keys_ expected;
    };
    // The range is applied first and the limit then keeps the last of what is left. With an end of
    // 49 and a limit of 2, the range leaves u01 to u04 and the limit keeps u03 and u04; limiting
    // first would pick u09 and u10, and the range would then drop both. A limit larger than the
    // selection, as in the row from 25.5 to 39.9, removes nothing.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 3, {"u08", "u09", "u10"}},
        {50, std::nullopt, std::nullopt, {"t0", "t1", "u05", "u06", "u07", "u08", "u09", "u10"}},
        {50, std::nullopt, 2, {"u09", "u10"}},
        {std::nullopt, 49, 2, {"u03", "u04"}},
        {std::nullopt, 50, 2, {"t1", "u05"}}, // ties by key: t0 < t1 < u05
        {20, 40, std::nullopt, {"u02", "u03", "u04"}},
        {25.5, 39.9, 10, {"u03"}},
        {60, 40, std::nullopt, {}},            // start after end
        {1000, std::nullopt, 5, {}},           // above everything
        {std::nullopt, 0, 5, {}},              // below everything
        {std::nullopt, std::nullopt, 0, {}},   // limit 0
        {"a", std::nullopt, std::nullopt, {}}, // strings sort after every number
        {nullptr, 10, std::nullopt, {"u01"}},  // null bound: from the very start
        {std::nullopt,
         std::nullopt,
         100,
         {"u01", "u02", "u03", "u04", "t0", "t1", "u05", "u06", "u07", "u08", "u09", "u10"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(c.start, c.end, c.limit), c.expected)
            << (c.start ? c.start->dump() : "-") << " " << (c.end ? c.end->dump() : "-");
}

TEST_F(Board, PlainReadIsKeyOrderAndBoundsNeedAnOrder) {
    // With no orderByChild the children come by key, t0, t1, u01 to u10, so a limit works without
    // an order and keeps u09 and u10. A bound has no child value to be compared with, so adding
    // startAt makes the same query refused.
    Query q;
    q.limitToLast = 2;
    EXPECT_EQ(Keys(store->Children("leaderboard", q)), (Keys_{"u09", "u10"}));
    q.startAt = 1;
    std::optional<StoreError> error;
    EXPECT_FALSE(store->VisitChildren(
        "leaderboard", q, [](auto, auto&) {}, &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(store->VisitChildren(
        "leader.board", OrderBy("x"), [](auto, auto&) {}, &error));
    EXPECT_FALSE(store->VisitChildren(
        "leaderboard", OrderBy("a//b"), [](auto, auto&) {}, &error));
}

// The selection handed over at once is what the child-by-child visit sees, in its order, in
// one call whether or not anything is selected; a refused query makes no call.
TEST_F(Board, SelectionInOneCallIsTheVisitedChildren) {
    const auto ordered = [](std::optional<Json> start, std::optional<std::size_t> limit) {
        Query q = OrderBy("highscore");
        q.startAt = std::move(start);
        q.limitToLast = limit;
        return q;
    };
    Query plain;
    plain.limitToLast = 3;
    // The cases include selections that come out empty (a start above every score, a path that
    // holds nothing) and a node whose children are scalars, so none of them has a "highscore" and
    // they all count as missing.
    const std::pair<const char*, Query> cases[] = {
        {"leaderboard", ordered(50, 3)},
        {"leaderboard", ordered(1000, 3)},
        {"leaderboard", ordered({}, {})},
        {"leaderboard", plain},
        {"leaderboard", Query{}},
        {"nothing/here", ordered({}, 2)},
        {"leaderboard/u01", ordered({}, {})},
    };
    for (const auto& [path, q] : cases) {
        SCOPED_TRACE(path);
        std::vector<std::pair<std::string, Json>> visited;
        ASSERT_TRUE(store->VisitChildren(path, q, [&](std::string_view key, const Json& value) {
            visited.emplace_back(key, value);
        }));
        int calls = 0;
        std::vector<std::pair<std::string, Json>> selected;
        // Keys and values are copied inside the callback, so the comparison afterwards doesn't
        // depend on how long the pointers in a SelectedChild stay valid.
        ASSERT_TRUE(store->VisitSelection(
            path, q, [&](std::span<const JsonTreeStore::SelectedChild> children) {
                ++calls;
                for (const auto& c : children)
                    selected.emplace_back(*c.key, *c.value);
            }));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(selected, visited);
    }
    // An end bound without an order, which is refused just as a start bound is.
    Query bad;
    bad.endAt = 1;
    std::optional<StoreError> error;
    int calls = 0;
    const auto count = [&](std::span<const JsonTreeStore::SelectedChild>) { ++calls; };
    EXPECT_FALSE(store->VisitSelection("leaderboard", bad, count, &error));
    EXPECT_FALSE(store->VisitSelection("leader.board", OrderBy("x"), count, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(calls, 0);
}

TEST_F(Board, IndexFollowsOverwritesDeletesAndReplacedNodes) {
    EXPECT_EQ(Ask(std::nullopt, std::nullopt, 2), (Keys_{"u09", "u10"})); // builds the index
    EXPECT_EQ(store->IndexCount(), 1u);
    // Four kinds of write in a row, with no query between them to rebuild anything: u01 goes from
    // 10 to 1000, u10 disappears, u09 drops from 90 to 5 and a new entry comes in at 95. The top
    // is then 80, 95, 1000, and only u09 is left at 10 or below.
    Put(*store, "leaderboard/u01", {{"highscore", 1000}}); // whole entry replaced
    Put(*store, "leaderboard/u10", nullptr);               // entry deleted
    Put(*store, "leaderboard/u09/highscore", 5);           // only the child
    Put(*store, "leaderboard/new", {{"highscore", 95}});   // a new entry
    EXPECT_EQ(Ask(std::nullopt, std::nullopt, 3), (Keys_{"u08", "new", "u01"}));
    EXPECT_EQ(Ask(std::nullopt, 10, std::nullopt), (Keys_{"u09"}));
    Put(*store, "leaderboard/u09/nickname", nullptr);  // u09 keeps highscore
    // Removing the last member empties the entry, and an empty object is no value, so u09 itself
    // has to leave the index and not move among the children with a missing score.
    Put(*store, "leaderboard/u09/highscore", nullptr); // now u09 is gone entirely
    EXPECT_FALSE(store->Get("leaderboard/u09"));
    EXPECT_EQ(Ask(std::nullopt, 10, std::nullopt), Keys_{});

    Put(*store, "leaderboard", {{"x", {{"highscore", 1}}}, {"y", {{"highscore", 0}}}});
    EXPECT_EQ(Ask(std::nullopt, std::nullopt, std::nullopt), (Keys_{"y", "x"}));
    Put(*store, "", nullptr); // the whole tree
    EXPECT_EQ(Ask(std::nullopt, std::nullopt, std::nullopt), Keys_{});
    Put(*store, "leaderboard/z/highscore", 3); // created again through a deep write
    EXPECT_EQ(Ask(std::nullopt, std::nullopt, std::nullopt), Keys_{"z"});
    // Still one index after the node was replaced, deleted with the whole tree and created again:
    // the repeated queries by "highscore" have not piled up further indexes.
    EXPECT_EQ(store->IndexCount(), 1u);
}

// Random writes against an oracle that sorts a plain read: any write the index misses shows.
// A dozen children, checked after every write; and a few thousand, enough for the index's
// blocks to split and join, checked every few writes (a misplaced entry stays misplaced).
struct OracleCase {
    // The number of different keys that writes choose from; how many exist at a given moment
    // varies with the deletes.
    int children;
    int steps;
    int checkEvery;
    int replaceNodeOneIn; // of the writes elsewhere, one in this many replaces the node
};

class ChildIndexOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(ChildIndexOracle, RandomWritesKeepEveryIndexRight) {
    const OracleCase param = GetParam();
    auto store = JsonTreeStore::InMemory();
    // The fixed seed makes every run repeat the same writes, so a failing step number can be
    // reproduced. Adding or removing a call to pick shifts all the draws after it.
    std::mt19937 rng(7);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The ranges are small on purpose of collision: integers from -3 to 3, halves from 0 to 2,
    // three letters and three objects. Equal values are therefore frequent, also across types such
    // as 1 and 1.0, and the tie-break by key gets exercised. A null acts as a delete when it is
    // written.
    const auto randomValue = [&]() -> Json {
        switch (pick(6)) {
        case 0:
            return nullptr;
        case 1:
            return pick(2) == 0;
        case 2:
            return pick(7) - 3;
        case 3:
            return pick(5) * 0.5;
        case 4:
            return std::string(1, static_cast<char>('a' + pick(3)));
        default:
            return Json{{"k", pick(3)}};
        }
    };
    // Start and end are drawn independently, so a range may be reversed and select nothing, and
    // the limit runs from 0 to 5.
    const auto query = [&](const std::string& child) {
        Query q = OrderBy(child);
        if (pick(2) == 0)
            q.startAt = randomValue();
        if (pick(2) == 0)
            q.endAt = randomValue();
        if (pick(2) == 0)
            q.limitToLast = static_cast<std::size_t>(pick(6));
        return q;
    };
    // Works out the answer from a plain read, which uses no order by child: find each child's
    // value, sort, filter by the bounds, then cut to the limit. It knows just the two order paths
    // "s" and "s/t", and anything other than "s" is taken as "s/t", so a third path in the loop
    // below needs a branch here too.
    const auto oracle = [&](const Query& q) {
        auto all = store->Children("n", Query{});
        const std::vector<std::string> parts = q.orderByChild == "s"
                                                   ? std::vector<std::string>{"s"}
                                                   : std::vector<std::string>{"s", "t"};
        const auto at = [&](const Json& v) -> const Json* {
            const Json* p = &v;
            for (const auto& part : parts) {
                // A scalar on the way counts as missing: for {"s": 2} ordered by "s/t" the walk
                // stops at 2. The check for the key must also come before the subscript, because
                // nlohmann's const operator[] may not be used with an absent key.
                if (!p->is_object() || !p->contains(part))
                    return nullptr;
                p = &(*p)[part];
            }
            return p;
        };
        // Keys are unique within a node, so value and then key gives one definite order. The
        // comparison itself comes from CompareValues, which the ValueOrder tests cover; what is
        // checked here is where the index puts each child.
        std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
            const int c = CompareValues(at(a.second), at(b.second));
            return c != 0 ? c < 0 : a.first < b.first;
        });
        std::vector<std::pair<std::string, Json>> kept;
        for (const auto& child : all) {
            if (q.startAt && CompareValues(at(child.second), &*q.startAt) < 0)
                continue;
            if (q.endAt && CompareValues(at(child.second), &*q.endAt) > 0)
                continue;
            kept.push_back(child);
        }
        // The size check keeps the iterator arithmetic in range: with three children kept and a
        // limit of 5, end minus 5 would point before the beginning.
        if (q.limitToLast && kept.size() > *q.limitToLast)
            kept.erase(kept.begin(), kept.end() - static_cast<long>(*q.limitToLast));
        return Keys(kept);
    };
    for (int step = 0; step < param.steps; ++step) {
        const std::string key = "c" + std::to_string(pick(param.children));
        std::string path;
        Json value;
        // The last third of a large case mostly removes, so blocks shrink and join.
        const bool draining = param.children > 100 && step > param.steps * 2 / 3 && pick(4) != 0;
        // In the large case, with 30000 steps, three out of four writes after step 20000 are
        // forced to case 3, the delete of a whole child. The rest still draw from all seven kinds.
        switch (draining ? 3 : pick(7)) {
        case 0:
            path = "n/" + key;
            value = Json{{"s", randomValue()}, {"o", 1}};
            break;
        case 1:
            path = "n/" + key + "/s";
            value = randomValue();
            break;
        // Reaches below "s", so it can turn a scalar "s" into an object, and a null here can empty
        // "s" and then the child. One write may thus move the child under both orders.
        case 2:
            path = "n/" + key + "/s/t";
            value = randomValue();
            break;
        case 3:
            path = "n/" + key;
            value = nullptr;
            break;
        // Writes beside the ordered value. It should leave the position alone, yet it can create a
        // child that has no "s", or delete one whose last member was "o".
        case 4:
            path = "n/" + key + "/o";
            value = pick(2) == 0 ? Json(nullptr) : Json(2);
            break;
        case 5:
            path = "n/" + key;
            value = randomValue();
            break; // maybe a scalar child
        // Mostly writes outside "n", which must not disturb its order. Now and then the node
        // itself is replaced by a random value, which drops all its children at once; the large
        // case does this far less often, so that it can grow to thousands of children.
        default:
            path = pick(param.replaceNodeOneIn) == 0 ? "n" : "other/" + key;
            value = randomValue();
            break;
        }
        Put(*store, path, value);
        // The last step is checked whatever the interval, so writes after the last regular check
        // are covered too.
        if (step % param.checkEvery != 0 && step + 1 != param.steps)
            continue;
        // Both orders are asked of the same node, so two indexes must follow every write, each
        // tested with its own random range and limit.
        for (const char* child : {"s", "s/t"}) {
            const Query q = query(child);
            ASSERT_EQ(Keys(store->Children("n", q)), oracle(q))
                << "step " << step << " after " << path << " = " << value.dump() << " by " << child;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChildIndexOracle,
                         ::testing::Values(OracleCase{12, 3000, 1, 20},
                                           OracleCase{3000, 30000, 500, 2000}));

TEST(TreeWrites, RefusesBadPathsAndValuesAndChangesNothing) {
    auto store = JsonTreeStore::InMemory();
    Put(*store, "a", 1);
    Json deep = 1;
    // Wraps the number in 40 arrays, more levels than the store accepts. The count is fixed here
    // and doesn't follow kMaxDepth.
    for (int i = 0; i < 40; ++i)
        deep = Json::array({deep});
    // Neither byte can occur anywhere in UTF-8.
    Json badString = std::string("\xff\xfe");
    const std::pair<std::string, Json> bad[] = {
        {"a/", 1},
        {"/a", 1},
        {"a//b", 1},
        {"a.b", 1},
        {"a$", 1},
        {"a[0]", 1},
        {"a\x01", 1},
        {std::string(800, 'k'), 1},
        {"a", deep},
        {"a", Json{{"bad/key", 1}}},
        {"a", Json{{"", 1}}},
        {"a", badString},
        {"a", std::numeric_limits<double>::quiet_NaN()},
        {"a", std::numeric_limits<double>::infinity()},
    };
    for (const auto& [path, value] : bad) {
        std::optional<StoreError> error;
        EXPECT_FALSE(store->Set(path, value, error)) << path;
        EXPECT_TRUE(error) << path;
    }
    // One look at the whole tree covers all the rows: a refused write that had replaced "a" or
    // left a new key behind would show here.
    EXPECT_EQ(store->Get(""), Json({{"a", 1}}));
}

TEST(TreeWrites, NullsAndEmptyObjectsAreNoValue) {
    auto store = JsonTreeStore::InMemory();
    Put(*store, "a/b/c", 1);
    // Both members amount to nothing, so "d" does too and is never stored; only the branch under
    // "b" remains.
    Put(*store, "a/d", {{"e", nullptr}, {"f", Json::object()}});
    EXPECT_EQ(store->Get(""), Json({{"a", {{"b", {{"c", 1}}}}}}));
    // Removing the only leaf empties "b" and then "a", and the tree ends up with no value at all,
    // so even the root has nothing to dump.
    Put(*store, "a/b/c", nullptr);
    EXPECT_FALSE(store->Get("a"));
    EXPECT_FALSE(store->Dump(""));
    Put(*store, "x", 5);
    Put(*store, "x/y", true); // a scalar gives way to an object
    EXPECT_EQ(store->Dump("x"), R"({"y":true})");
    // Unlike in an object, a null inside an array stays, and the later elements keep their
    // positions.
    Put(*store, "list", Json::array({true, false, nullptr})); // arrays are kept as they are
    EXPECT_EQ(store->Dump("list"), "[true,false,null]");
}

} // namespace
} // namespace dl::cloudstore
