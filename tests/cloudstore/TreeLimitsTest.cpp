// What the store accepts: UTF-8 (checked eight ASCII bytes at a time, so the edges sit around
// those runs), key bytes, path splitting, and the one-walk check that also normalizes.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "cloudstore/TreeLimits.h"

namespace dl::cloudstore {
namespace {

TEST(TreeLimits, Utf8AroundAsciiRuns) {
    const std::string run(11, 'a'); // more than one eight-byte word, and a tail
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {run, true},
        {run + "\xc3\xa9", true},                    // after a run
        {"\xc3\xa9" + run, true},                    // before one
        {run + "\xf0\x9f\x98\x80" + run, true},      // four bytes between runs
        {run + "\xf4\x8f\xbf\xbf", true},            // U+10FFFF
        {run + "\xc3", false},                       // cut short at the very end
        {run + "\xe2\x82", false},                   // cut short
        {std::string(8, 'a') + "\x80", false},       // a lone continuation right after a word
        {std::string(7, 'a') + "\xff" + run, false}, // inside what would be the first word
        {run + "\xc0\xaf", false},                   // overlong
        {run + "\xe0\x80\xaf", false},               // overlong, three bytes
        {run + "\xed\xa0\x80", false},               // a surrogate
        {run + "\xf4\x90\x80\x80", false},           // past U+10FFFF
        {run + "\xc3\x28" + run, false},             // a continuation that is not one
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(TreeLimits, KeysAndPaths) {
    for (const std::string& bad :
         std::vector<std::string>{"", "a.b", "a$", "a#", "a[", "a]", "a/b", "a\x7f", "a\x1f",
                                  "\xc3", std::string(kMaxKeyBytes + 1, 'k')})
        EXPECT_FALSE(IsValidKey(bad)) << testing::PrintToString(bad);
    for (const std::string& good :
         std::vector<std::string>{"u123", "player one", "\xc3\xa9t\xc3\xa9", "~!@%^&*()",
                                  std::string(kMaxKeyBytes, 'k')})
        EXPECT_TRUE(IsValidKey(good)) << good;

    // The path split agrees with the key check on every segment, and keeps the depth cap.
    std::string deepest = "k";
    for (std::size_t i = 1; i < kMaxDepth; ++i)
        deepest += "/k";
    const struct {
        std::string path;
        std::optional<std::vector<std::string>> keys;
    } cases[] = {
        {"", std::vector<std::string>{}},
        {"leaderboard/u1", std::vector<std::string>{"leaderboard", "u1"}},
        {"a/\xc3\xa9/b", std::vector<std::string>{"a", "\xc3\xa9", "b"}},
        {deepest, std::vector<std::string>(kMaxDepth, "k")},
        {deepest + "/k", std::nullopt},
        {"a/", std::nullopt},
        {"/a", std::nullopt},
        {"a//b", std::nullopt},
        {"a/b.c", std::nullopt},
        {"a/\xc3", std::nullopt},
        {"a/\xc3/b", std::nullopt},
        {"a/" + std::string(kMaxKeyBytes + 1, 'k'), std::nullopt},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(SplitPath(c.path, &why), c.keys) << c.path;
        EXPECT_EQ(why.empty(), c.keys.has_value()) << c.path;
        PathKeys keys;
        ASSERT_EQ(SplitPathKeys(c.path, keys), c.keys.has_value()) << c.path;
        if (c.keys) {
            EXPECT_EQ(std::vector<std::string>(keys.View().begin(), keys.View().end()), *c.keys);
        }
    }
}

TEST(TreeLimits, PrepareValueIsValidateThenNormalize) {
    using Json = nlohmann::json;
    Json deep = 1;
    for (std::size_t i = 0; i < kMaxDepth; ++i)
        deep = Json::array({deep});
    const Json cases[] = {
        nullptr,
        Json::object(),
        7,
        Json{{"a", nullptr}},
        Json{{"a", nullptr}, {"b", 1}},
        Json{{"a", {{"b", nullptr}, {"c", Json::object()}}}, {"d", "x"}},
        Json::array({nullptr, Json::object(), Json{{"e", nullptr}}, Json{{"f", 2}}}),
        Json{{"a", nullptr}, {"b", {{"c", std::numeric_limits<double>::infinity()}}}}, // bad later
        Json{{"a", Json::object()}, {"bad/key", 1}},
        Json{{"a", nullptr}, {"b", std::string("\xff")}},
        deep, // too deep at one level below the path
    };
    for (const Json& value : cases) {
        std::string whyApart, whyTogether;
        Json apart = value;
        const bool valid = ValidateValue(apart, 1, &whyApart);
        if (valid)
            Normalize(apart);
        Json together = value;
        EXPECT_EQ(PrepareValue(together, 1, &whyTogether), valid) << value.dump();
        EXPECT_EQ(whyTogether, whyApart) << value.dump();
        if (valid) {
            EXPECT_EQ(together, apart) << value.dump();
        }
    }
}

} // namespace
} // namespace dl::cloudstore
