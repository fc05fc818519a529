// Reading a stored entry: the compact text the database answers with is read without a JSON
// tree, anything else by the full parser; both must give the same answers and the same errors.
#include "social/LeaderboardData.h"

#include <gtest/gtest.h>

namespace dl {
namespace {

// Checks LeaderboardData::FromJson with one table. Each row pairs a JSON text with the record it
// must yield or, when the text is refused, a fragment its error must contain. One loop runs the
// rows in order and compares the record field by field, so a new input form needs just a new row.
struct Case {
    const char* json;
    // Decides whether an absent score is an error: {} reads as zeros when this is false, while
    // {"performance":1} is refused for its missing highscore when it is true.
    bool requireScores;
    std::optional<LeaderboardData> expected; // nothing: refused
    const char* error = "";                  // part of the reason, when refused
};

TEST(LeaderboardDataRead, CompactAndSpacedFormsAgree) {
    // Wraps the record in an optional so that a row can hold std::nullopt instead. The order is
    // highscore, performance, nickname, platform, whatever the order in the JSON.
    const auto entry = [](std::int64_t h, std::int64_t p, std::string n, std::string pl) {
        return std::optional<LeaderboardData>(LeaderboardData(h, p, std::move(n), std::move(pl)));
    };
    // The first two rows spell the same name once as an escape and once as raw UTF-8 bytes and
    // must give equal records. A repeated member takes its last value, so 1 then 5 reads as 5, and
    // null counts as absent: an empty platform, but a missing highscore.
    const Case cases[] = {
        {R"({"highscore":12,"nickname":"Zo\u00eb","performance":-3,"platform":"iOS"})", true,
         entry(12, -3, "Zo\xc3\xab", "iOS")},
        {"{\"highscore\":12,\"nickname\":\"Zo\xc3\xab\",\"performance\":-3,\"platform\":\"iOS\"}",
         true, entry(12, -3, "Zo\xc3\xab", "iOS")},
        {R"( { "highscore" : 12 , "performance" : -3 } )", true, entry(12, -3, "", "")},
        {R"({"highscore":12.0,"performance":0})", true, entry(12, 0, "", "")},
        {R"({"highscore":9223372036854775807,"performance":-9223372036854775808})", true,
         entry(9223372036854775807LL, std::numeric_limits<std::int64_t>::min(), "", "")},
        {R"({"highscore":1,"highscore":5,"performance":0})", true, entry(5, 0, "", "")},
        {R"({"highscore":1,"performance":2,"nickname":"a\"b","platform":null})", true,
         entry(1, 2, "a\"b", "")},
        {R"({"highscore":1,"performance":2,"extra":{"deep":[1,true]}})", true, entry(1, 2, "", "")},
        {R"({})", false, entry(0, 0, "", "")},
        {R"({"performance":1})", true, std::nullopt, "missing highscore"},
        {R"({"highscore":null,"performance":1})", true, std::nullopt, "missing highscore"},
        {R"({"highscore":9223372036854775808,"performance":0})", true, std::nullopt,
         "out of range"},
        // Below -2^63 the full parser makes it a double, which rounds to -2^63 and fits.
        {R"({"highscore":-9223372036854775809,"performance":0})", true,
         entry(std::numeric_limits<std::int64_t>::min(), 0, "", "")},
        {R"({"highscore":"7","performance":1})", true, std::nullopt, "not a whole number"},
        {R"({"highscore":true,"performance":1})", true, std::nullopt, "not a whole number"},
        {R"({"highscore":1,"performance":1,"nickname":5})", true, std::nullopt, "not a text"},
        {"{\"nickname\":\"\xff\"}", false, std::nullopt, "not a JSON object"},
        {R"({"highscore":01})", false, std::nullopt, "not a JSON object"},
        {R"({"highscore":1}x)", false, std::nullopt, "not a JSON object"},
        {R"({"highscore":1,})", false, std::nullopt, "not a JSON object"},
        {R"([1])", false, std::nullopt, "not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        const auto read = LeaderboardData::FromJson(c.json, c.requireScores, &error);
        // Stops the test on a mismatch, since the checks below need both optionals filled, or both
        // empty, before they dereference them.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << error;
        if (read) {
            EXPECT_EQ(read->highscore, c.expected->highscore);
            EXPECT_EQ(read->performance, c.expected->performance);
            EXPECT_EQ(read->nickname, c.expected->nickname);
            EXPECT_EQ(read->platform, c.expected->platform);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

} // namespace
} // namespace dl
