// The leaderboard store against a scripted database: the queries it asks, the merge of the
// near list around the player, the top list, the own entry, the upload and every failure rule.
#include "social/Leaderboard.h"

#include <gtest/gtest.h>

#include "FakeCloudDatabase.h"
#include "account/CloudSaveSignIn.h"
#include "common/ResetGlobals.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "progression/Variables.h"

namespace dl::test {
namespace {

using Scores = std::vector<std::int64_t>;
using Keys = std::vector<std::string>;

// Runs the leaderboard calls as the player "me" with highscore 100 and performance 7. A test
// queues the database's answers first, makes the call, steps the runtime through Await, and then
// reads the recorded requests, the static lists and the captured log. Those lists and the player's
// values are global, so they are reset both before and after each test.
class LeaderboardTest : public ::testing::Test {
protected:
    LeaderboardTest() {
        dl::testing::ResetGlobals();
        CloudSaveSignIn::userID = "me";
        CloudSaveSignIn::displayName = "Me";
        // The expected query bounds follow from these two values: 100 asks for scores from 100 up
        // and from 99 down, and 7 asks for performances from 7 up and from 6 down.
        Variables::Globals::highscore = 100;
        Variables::Globals::performance = 7;
    }
    ~LeaderboardTest() override {
        dl::testing::ResetGlobals();
        CloudSaveSignIn::ResetIdentity();
    }

    // Steps the runtime until the operation is done, at most 50 times, so an operation that never
    // completes fails the test instead of hanging it. The scripted answers take one or two frames,
    // far below that limit. A failed ASSERT leaves just this helper, so the calling test still
    // runs on.
    void Await(const Operation<>& op) {
        for (int i = 0; i < 50 && !op.IsDone(); ++i)
            driver.Step();
        ASSERT_TRUE(op.IsDone());
    }
    // A list published before, to see whether a download replaced it.
    static void PublishEarlierList() {
        Leaderboard::highscoreTopList = {1};
        Leaderboard::performanceTopList = {2};
        Leaderboard::nicknameTopList = {"old"};
        Leaderboard::platformTopList = {"Android"};
        Leaderboard::userIDList = {"old"};
        // Starts as true so that a failed download has to turn it off; ExpectEarlierList relies on
        // this.
        Leaderboard::lastLoadOK = true;
    }
    // A failed download must leave the old rows in place and still report the failure through the
    // flag.
    static void ExpectEarlierList() {
        EXPECT_EQ(Leaderboard::highscoreTopList, Scores{1});
        EXPECT_EQ(Leaderboard::userIDList, Keys{"old"});
        EXPECT_FALSE(Leaderboard::lastLoadOK);
    }
    // The five lists are columns of one table, where the same index means the same row, so a row
    // must be added to all of them or to none.
    static void ExpectParallelColumns() {
        const auto n = Leaderboard::highscoreTopList.size();
        EXPECT_EQ(Leaderboard::performanceTopList.size(), n);
        EXPECT_EQ(Leaderboard::nicknameTopList.size(), n);
        EXPECT_EQ(Leaderboard::platformTopList.size(), n);
        EXPECT_EQ(Leaderboard::userIDList.size(), n);
    }

    // The order of these members matters: the driver holds the runtime and so is built after it
    // and destroyed before it. The fake registers itself as the current database when built and
    // withdraws when destroyed, after the fixture's destructor body has run.
    Runtime runtime;
    HeadlessDriver driver{runtime};
    FakeCloudDatabase db;
    LogCapture log;
};

// --- the near list ---

struct NearCase {
    const char* name;
    // Rows wanted in all, the player's own included; each of the two queries also uses it as its
    // limit.
    int count;
    std::vector<DbChild> upper; // the answer to K >= V, ascending
    std::vector<DbChild> lower; // the answer to K <= V - 1, ascending
    Scores expected;            // the published score column
};

// Appends without sorting, so the first list must hold the lower values to keep an answer
// ascending.
std::vector<DbChild> Join(std::vector<DbChild> a, const std::vector<DbChild>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The player takes one row and the others are shared out around it: for 10 rows, five above and
// four below; for 5, two and two. Rows that one side lacks go to the other. In the first case just
// 98 and 99 lie below, so seven go above, and these are the lowest seven of the answer, 111 to
// 117. With too few entries on both sides the list is simply shorter.
TEST_F(LeaderboardTest, NearListMergesBothHalvesAroundThePlayer) {
    // The player's local best is 100 and its key "me".
    const NearCase cases[] = {
        {"2 below, 20 above: the missing lower rows go above",
         10,
         Ascending(111, 120),
         Ascending(98, 99),
         {117, 116, 115, 114, 113, 112, 111, 100, 99, 98}},
        {"12 below, 1 above: the missing upper rows go below",
         10,
         {Entry("e150", 150)},
         Ascending(90, 99),
         {150, 100, 99, 98, 97, 96, 95, 94, 93, 92}},
        {"stored entry of the player above its local best is skipped",
         10,
         Join(Join(Ascending(101, 103), {Entry("me", 104)}), Ascending(105, 110)),
         Ascending(90, 99),
         {106, 105, 103, 102, 101, 100, 99, 98, 97, 96}},
        {"stale stored entry below is skipped and fills no lower row",
         10,
         Ascending(111, 120),
         {Entry("e97", 97), Entry("me", 98), Entry("e99", 99)},
         {117, 116, 115, 114, 113, 112, 111, 100, 99, 97}},
        {"an entry equal to the player's value is above it",
         10,
         Join({Entry("tie", 100)}, Ascending(101, 103)),
         Ascending(97, 99),
         {103, 102, 101, 100, 100, 99, 98, 97}},
        {"odd count: two above, two below",
         5,
         Ascending(101, 105),
         Ascending(95, 99),
         {102, 101, 100, 99, 98}},
        {"odd count with nothing below", 5, Ascending(101, 105), {}, {104, 103, 102, 101, 100}},
        {"empty board: only the player", 10, {}, {}, {100}},
    };
    for (const NearCase& c : cases) {
        SCOPED_TRACE(c.name);
        Leaderboard::Reset();
        // The fake keeps adding to its record, so it is emptied here for indexes 0 and 1 to mean
        // this case's requests.
        db.requests.clear();
        // Answers are handed out in the order of the requests, so the upper half must be queued
        // before the lower one.
        db.AnswerChildren(c.upper);
        db.AnswerChildren(c.lower, 2);
        Await(Leaderboard::DownloadNearLeaderboard(c.count, false));

        ASSERT_EQ(db.requests.size(), 2u);
        const DbQuery& up = db.requests[0].query;
        EXPECT_EQ(db.requests[0].path, "leaderboard");
        EXPECT_EQ(up.orderByChild, "highscore");
        EXPECT_EQ(up.startAt, DbBound(100.0));
        EXPECT_FALSE(up.endAt);
        // Each half asks for the full count and not for its share, because it may have to fill the
        // other side's rows and may also lose one to the player's stored entry.
        EXPECT_EQ(up.limitToLast, static_cast<std::size_t>(c.count));
        const DbQuery& down = db.requests[1].query;
        EXPECT_EQ(db.requests[1].path, "leaderboard");
        EXPECT_EQ(down.orderByChild, "highscore");
        EXPECT_FALSE(down.startAt);
        // One below the player's value, as scores are whole numbers: an entry at exactly 100 is
        // found by the upper query alone and cannot be listed twice.
        EXPECT_EQ(down.endAt, DbBound(99.0));
        EXPECT_EQ(down.limitToLast, static_cast<std::size_t>(c.count));

        EXPECT_EQ(Leaderboard::highscoreTopList, c.expected);
        ExpectParallelColumns();
        EXPECT_TRUE(Leaderboard::lastLoadOK);
        // The player is listed exactly once, with the local values and the display name.
        const auto& ids = Leaderboard::userIDList;
        // Must hold before the search below, whose result is used as an index into the other
        // columns.
        ASSERT_EQ(std::count(ids.begin(), ids.end(), "me"), 1);
        const auto at =
            static_cast<std::size_t>(std::find(ids.begin(), ids.end(), "me") - ids.begin());
        // Two cases put a stored "me" into the answers, at 104 and at 98, yet the row must show
        // the local 100. The name tells the sources apart as well, since Entry would have stored
        // "Nme".
        EXPECT_EQ(Leaderboard::highscoreTopList[at], 100);
        EXPECT_EQ(Leaderboard::performanceTopList[at], 7);
        EXPECT_EQ(Leaderboard::nicknameTopList[at], "Me");
        EXPECT_EQ(Leaderboard::platformTopList[at], "Android");
    }
}

TEST_F(LeaderboardTest, NearListTieIsListedBeforeThePlayer) {
    db.AnswerChildren({Entry("tie", 100)});
    db.AnswerChildren({});
    Await(Leaderboard::DownloadNearLeaderboard(10, false));
    EXPECT_EQ(Leaderboard::userIDList, (Keys{"tie", "me"}));
    // Compares the whole log, so the order counts too: one line for each half, and "end" after
    // both.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"download leaderboard start", "greater than or equal to ",
                                        "less than or equal to ", "end"}));
}

// The highscores contradict the performances on purpose: "c" has the best score, 2000, but the
// lowest performance, 6, and must come last. Sorting or comparing by the wrong member would change
// the order of the ids.
TEST_F(LeaderboardTest, NearListByPerformanceOrdersAndComparesByPerformance) {
    db.AnswerChildren({Entry("a", 5, 8), Entry("b", 900, 9)});
    db.AnswerChildren({Entry("c", 2000, 6)});
    Await(Leaderboard::DownloadNearLeaderboard(10, true));
    ASSERT_EQ(db.requests.size(), 2u);
    EXPECT_EQ(db.requests[0].query.orderByChild, "performance");
    EXPECT_EQ(db.requests[0].query.startAt, DbBound(7.0));
    EXPECT_EQ(db.requests[1].query.orderByChild, "performance");
    EXPECT_EQ(db.requests[1].query.endAt, DbBound(6.0));
    EXPECT_EQ(Leaderboard::userIDList, (Keys{"b", "a", "me", "c"}));
    EXPECT_EQ(Leaderboard::performanceTopList, (Scores{9, 8, 7, 6}));
    EXPECT_EQ(Leaderboard::highscoreTopList, (Scores{900, 5, 100, 2000}));
}

TEST_F(LeaderboardTest, NearListWithoutEitherHalfPublishesNothing) {
    for (const bool upperFails : {true, false}) {
        SCOPED_TRACE(upperFails ? "upper half failed" : "lower half failed");
        // Repeated for each pass, because the failure before it has left lastLoadOK false.
        PublishEarlierList();
        db.requests.clear();
        log.Clear();
        if (upperFails) {
            db.AnswerFailure(DbOutcome::Failed, "unavailable");
        } else {
            // The upper half has to succeed here, otherwise the lower one would not be requested
            // at all.
            db.AnswerChildren(Ascending(101, 110));
            db.AnswerFailure(DbOutcome::CompletedWithError, "permission-denied");
        }
        Await(Leaderboard::DownloadNearLeaderboard(10, false));
        // A failed upper half asks nothing more.
        EXPECT_EQ(db.requests.size(), upperFails ? 1u : 2u);
        ExpectEarlierList();
        EXPECT_EQ(log.Count("There has been error"), 1);
        EXPECT_EQ(log.Count("end"), 0);
    }
}

// The lower half is merged from its highest entry down: 99 is added, the bad entry ends the merge,
// and 97 is never reached. The bad entry must leave no value in any column. The top list differs,
// as it publishes nothing in such a case.
TEST_F(LeaderboardTest, NearListUnreadableEntryPublishesTheRowsBeforeIt) {
    PublishEarlierList();
    db.AnswerChildren(Ascending(101, 102));
    db.AnswerChildren(
        {Entry("e97", 97), {"bad", R"({"highscore":"lots","performance":1})"}, Entry("e99", 99)});
    Await(Leaderboard::DownloadNearLeaderboard(10, false));
    // Both halves came: what was merged up to the bad entry counts as the list.
    EXPECT_EQ(Leaderboard::highscoreTopList, (Scores{102, 101, 100, 99}));
    ExpectParallelColumns();
    EXPECT_TRUE(Leaderboard::lastLoadOK);
    EXPECT_EQ(log.Count("There has been error"), 1);
}

// With zero frames the fake completes the operation before Get returns it, so no step of the
// driver is needed, and the download must cope with answers that are ready at once.
TEST_F(LeaderboardTest, NearListCompletesWithinTheCallWhenTheDatabaseAnswersAtOnce) {
    db.AnswerChildren(Ascending(101, 110), 0);
    db.AnswerChildren(Ascending(90, 99), 0);
    EXPECT_TRUE(Leaderboard::DownloadNearLeaderboard(10, false).IsDone());
    EXPECT_EQ(Leaderboard::highscoreTopList.size(), 10u);
}

// --- the top list ---

TEST_F(LeaderboardTest, TopListIsTheHighestEntriesHighestFirst) {
    struct Case {
        const char* name;
        std::vector<DbChild> answer;
        Scores expected;
    };
    // The answers are ascending, as a query gives them, and the published list is their reverse.
    // An empty board is a success that publishes empty lists.
    const Case cases[] = {
        {"3 entries", {Entry("a", 10), Entry("c", 20), Entry("b", 30)}, {30, 20, 10}},
        // Of 25 entries the query keeps the 10 highest, ascending.
        {"25 entries", Ascending(16, 25), {25, 24, 23, 22, 21, 20, 19, 18, 17, 16}},
        {"empty board", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PublishEarlierList();
        db.requests.clear();
        log.Clear();
        db.AnswerChildren(c.answer);
        Await(Leaderboard::DownloadTopLeaderboard(10, false));
        ASSERT_EQ(db.requests.size(), 1u);
        EXPECT_EQ(db.requests[0].path, "leaderboard");
        EXPECT_EQ(db.requests[0].query.orderByChild, "highscore");
        EXPECT_FALSE(db.requests[0].query.startAt);
        EXPECT_FALSE(db.requests[0].query.endAt);
        EXPECT_EQ(db.requests[0].query.limitToLast, 10u);
        EXPECT_EQ(Leaderboard::highscoreTopList, c.expected);
        ExpectParallelColumns();
        EXPECT_TRUE(Leaderboard::lastLoadOK);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"download leaderboard start",
                                                         "continue with", "completed", "end"}));
    }
    // Relies on the empty board being the last case: the "old" id published before it must be
    // gone. A case added after it would break this check.
    EXPECT_TRUE(Leaderboard::userIDList.empty());
}

// The whole answer is reversed, ties included, so "b" comes before "a". The fake returns children
// as scripted and does not sort them, hence the separate check of the member the query orders by.
TEST_F(LeaderboardTest, TopListTiesComeReversedFromTheDatabaseOrder) {
    db.AnswerChildren({Entry("a", 50), Entry("b", 50), Entry("c", 60)});
    Await(Leaderboard::DownloadTopLeaderboard(10, true));
    EXPECT_EQ(db.requests[0].query.orderByChild, "performance");
    EXPECT_EQ(Leaderboard::userIDList, (Keys{"c", "b", "a"}));
    EXPECT_EQ(Leaderboard::nicknameTopList, (Keys{"Nc", "Nb", "Na"}));
}

TEST_F(LeaderboardTest, TopListFailureKeepsThePublishedList) {
    struct Case {
        const char* name;
        // Placed between two readable entries, so that a row already read before the bad one would
        // show up if the list were published piece by piece.
        std::optional<DbChild> bad; // absent: the read itself fails
    };
    const Case cases[] = {
        {"failed read", std::nullopt},
        {"score missing", DbChild{"x", R"({"performance":1,"nickname":"x"})"}},
        {"score not whole", DbChild{"x", R"({"highscore":1.5,"performance":1})"}},
        {"score beyond 64 bits",
         DbChild{"x", R"({"highscore":9223372036854775808,"performance":1})"}},
        {"nickname not a text", DbChild{"x", R"({"highscore":1,"performance":1,"nickname":7})"}},
        {"not an object", DbChild{"x", "42"}},
        {"not JSON", DbChild{"x", "{"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PublishEarlierList();
        log.Clear();
        if (c.bad)
            db.AnswerChildren({Entry("a", 10), *c.bad, Entry("b", 30)});
        else
            db.AnswerFailure(DbOutcome::Failed, "unavailable");
        Await(Leaderboard::DownloadTopLeaderboard(10, false));
        ExpectEarlierList();
        EXPECT_EQ(log.Count("There has been error - cancled"), 1);
        EXPECT_EQ(log.Count("end"), 0);
    }
}

// A number written as 12.0 is accepted because its value is whole, whereas 1.5 is refused in the
// failure cases above. An absent nickname reads as an empty text and is no error.
TEST_F(LeaderboardTest, WholeNumbersInAnyFormAndMissingTextsAreRead) {
    db.AnswerChildren({{"x", R"({"highscore":12.0,"performance":-3})"}});
    Await(Leaderboard::DownloadTopLeaderboard(10, false));
    EXPECT_TRUE(Leaderboard::lastLoadOK);
    EXPECT_EQ(Leaderboard::highscoreTopList, Scores{12});
    EXPECT_EQ(Leaderboard::performanceTopList, Scores{-3});
    EXPECT_EQ(Leaderboard::nicknameTopList, Keys{""});
}

// --- the own entry ---

TEST_F(LeaderboardTest, LocalUserReadsTheStoredEntryOrZeros) {
    db.AnswerValue(R"({"highscore":80,"performance":5,"nickname":"Old","platform":"iOS"})");
    Await(Leaderboard::DownloadLocalUser());
    ASSERT_EQ(db.requests.size(), 1u);
    EXPECT_EQ(db.requests[0].path, "leaderboard/me");
    // The entry is read directly by its path, so the query must carry no ordering.
    EXPECT_TRUE(db.requests[0].query.orderByChild.empty());
    EXPECT_EQ(Leaderboard::highscoreLocalFromCloud, 80);
    EXPECT_EQ(Leaderboard::performanceLocalFromCloud, 5);
    EXPECT_EQ(Leaderboard::nicknameLocalFromCloud, "Old");
    EXPECT_EQ(Leaderboard::platformLocalFromCloud, "iOS");
    EXPECT_TRUE(Leaderboard::lastLoadOK);

    // No entry stored: a record of zeros and no texts.
    db.AnswerValue(std::nullopt);
    // A node that does not exist counts as a successful read, so the zeros replace the 80 and 5
    // read before and the flag stays true.
    Await(Leaderboard::DownloadLocalUser());
    EXPECT_EQ(Leaderboard::highscoreLocalFromCloud, 0);
    EXPECT_EQ(Leaderboard::performanceLocalFromCloud, 0);
    EXPECT_EQ(Leaderboard::nicknameLocalFromCloud, "");
    EXPECT_EQ(Leaderboard::platformLocalFromCloud, "");
    EXPECT_TRUE(Leaderboard::lastLoadOK);
    // The log is not cleared between the two reads, so this counts one line for each.
    EXPECT_EQ(log.Count("completed"), 2);
}

// Both a failed read and an entry that cannot be parsed must leave the values seeded here
// untouched and turn off just the flag.
TEST_F(LeaderboardTest, LocalUserFailureKeepsTheLastRead) {
    Leaderboard::highscoreLocalFromCloud = 80;
    Leaderboard::nicknameLocalFromCloud = "Old";
    for (const bool readFails : {true, false}) {
        SCOPED_TRACE(readFails ? "failed read" : "unreadable entry");
        Leaderboard::lastLoadOK = true;
        log.Clear();
        if (readFails)
            db.AnswerFailure(DbOutcome::CompletedWithError, "permission-denied");
        else
            db.AnswerValue(R"({"highscore":"eighty"})");
        Await(Leaderboard::DownloadLocalUser());
        EXPECT_FALSE(Leaderboard::lastLoadOK);
        EXPECT_EQ(Leaderboard::highscoreLocalFromCloud, 80);
        EXPECT_EQ(Leaderboard::nicknameLocalFromCloud, "Old");
        // Only the first three lines are fixed here; at() throws if fewer were logged, which fails
        // the test rather than reading past the end.
        EXPECT_EQ(log.Lines().at(0), "download leaderboard start");
        EXPECT_EQ(log.Lines().at(1), "continue with");
        EXPECT_EQ(log.Lines().at(2), "There has been error - cancled");
    }
}

// --- the upload ---

TEST_F(LeaderboardTest, UploadReplacesTheEntryWithTheLocalValues) {
    // The quote must be escaped in the JSON, while the non-ASCII letter is written as it is.
    CloudSaveSignIn::displayName = "Zoë \"Z\"";
    // No answer is queued, and the fake then reports success by default.
    Await(Leaderboard::UploadScore());
    ASSERT_EQ(db.requests.size(), 1u);
    EXPECT_EQ(db.requests[0].path, "leaderboard/me");
    // Compared as exact text, so the order of the members and the lack of spaces are part of the
    // expectation.
    EXPECT_EQ(db.requests[0].written,
              R"({"highscore":100,"performance":7,"nickname":"Zoë \"Z\"","platform":"Android"})");
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"FirebaseStorageService - Upload Leaderboard Data - DONE"});

    log.Clear();
    db.AnswerFailure(DbOutcome::CompletedWithError, "permission-denied");
    Await(Leaderboard::UploadScore());
    // The second line joins the error's code and its message; "scripted" is the message the fake
    // gives to every failure.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "FirebaseStorageService - Upload Leaderboard Data - FAILED!",
                               "permission-denied: scripted"}));
}

TEST_F(LeaderboardTest, NoEntryIsTouchedWithoutAUsableUserId) {
    // An id that would name another node (or the whole board) is never used as a path.
    for (const char* id : {"", "a/b", "..", "x[0]"}) {
        SCOPED_TRACE(id);
        CloudSaveSignIn::userID = id;
        log.Clear();
        Await(Leaderboard::UploadScore());
        Await(Leaderboard::DownloadLocalUser());
        // The record is not cleared between ids because it must stay empty throughout. Both calls
        // still have to complete, as Await checks, so a caller without a usable id does not wait
        // forever.
        EXPECT_TRUE(db.requests.empty());
        EXPECT_EQ(log.Count("FirebaseStorageService - Upload Leaderboard Data - FAILED!"), 1);
        EXPECT_FALSE(Leaderboard::lastLoadOK);
    }
}

} // namespace
} // namespace dl::test
