// The two ways a leaderboard list reaches the game: entries handed over typed by the embedded
// database, and entries as JSON text (what the remote cloud answers). On the same stored board
// both must publish the same lists, set the same flag and log the same lines, unreadable
// entries included.
#include <gtest/gtest.h>

#include <algorithm>

#include "account/CloudSaveSignIn.h"
#include "common/ResetGlobals.h"
#include "platform/Log.h"
#include "progression/Variables.h"
#include "services/EmbeddedCloudDatabase.h"
#include "social/Leaderboard.h"
#include "support/TempDir.h"

namespace dl::test {
namespace {

// Forwards to the embedded database; in text mode it drops the named members from every query,
// so the answer comes as JSON text, as from a database that holds no typed values.
class Forwarding : public CloudDatabase {
public:
    explicit Forwarding(CloudDatabase& to) : to_(to) {}
    bool textOnly = false;
    int typedAnswers = 0; // answers that came with typed members

    Operation<DbResult> SetRaw(const std::string& path, std::string json) override {
        return to_.SetRaw(path, std::move(json));
    }
    Operation<DbReadResult> Get(const std::string& path, const DbQuery& query,
                                CancellationHandle cancel) override {
        DbQuery q = query;
        if (textOnly)
            q.fields = nullptr;
        auto op = to_.Get(path, q, std::move(cancel));
        if (op.IsDone() && op.Result().snapshot.fieldsPerChild != 0)
            ++typedAnswers;
        return op;
    }

private:
    CloudDatabase& to_;
};

// What a download left behind.
struct Outcome {
    std::vector<std::int64_t> highscores, performances;
    std::vector<std::string> nicknames, platforms, ids;
    bool lastLoadOK = false;
    std::vector<std::string> log;
};

class LeaderboardReadPathsTest : public ::testing::Test {
protected:
    LeaderboardReadPathsTest() {
        dl::testing::ResetGlobals();
        // Requests run inside the call and complete there: no frames needed.
        db.SetExecution(EmbeddedCloudDatabase::Execution::CallingThread);
        db.SetDelivery(EmbeddedCloudDatabase::Delivery::WorkerThread);
        CloudDatabase::SetCurrent(&forwarding);
    }
    ~LeaderboardReadPathsTest() override {
        CloudDatabase::SetCurrent(nullptr);
        dl::testing::ResetGlobals();
        CloudSaveSignIn::ResetIdentity();
    }

    // Stores an entry's JSON as its owner would (only the owner may write it).
    void Store(const std::string& uid, const std::string& json) {
        db.SetSignedInUser(uid);
        const auto op = db.SetRaw("leaderboard/" + uid, json);
        ASSERT_TRUE(op.IsDone() && op.Result().Ok()) << uid << " " << json;
    }
    void SignIn(const std::string& uid, std::int64_t highscore, std::int64_t performance) {
        db.SetSignedInUser(uid);
        CloudSaveSignIn::userID = uid;
        CloudSaveSignIn::displayName = "Me";
        Variables::Globals::highscore = highscore;
        Variables::Globals::performance = performance;
    }

    template <class Download> Outcome Run(bool textOnly, Download download) {
        forwarding.textOnly = textOnly;
        // An earlier list, to see whether this download replaced it.
        Leaderboard::highscoreTopList = {-1};
        Leaderboard::performanceTopList = {-1};
        Leaderboard::nicknameTopList = {"earlier"};
        Leaderboard::platformTopList = {"earlier"};
        Leaderboard::userIDList = {"earlier"};
        Leaderboard::lastLoadOK = !Leaderboard::lastLoadOK;
        LogCapture log;
        const auto op = download();
        EXPECT_TRUE(op.IsDone());
        return {Leaderboard::highscoreTopList,
                Leaderboard::performanceTopList,
                Leaderboard::nicknameTopList,
                Leaderboard::platformTopList,
                Leaderboard::userIDList,
                Leaderboard::lastLoadOK,
                log.Lines()};
    }
    // Runs the download both ways and checks they agree; returns the typed outcome.
    template <class Download> Outcome BothWays(Download download) {
        const int typedBefore = forwarding.typedAnswers;
        const Outcome typed = Run(false, download);
        // The board is never empty here, so every typed answer holds members.
        EXPECT_GT(forwarding.typedAnswers, typedBefore) << "the embedded answer came as text";
        const int typedAfter = forwarding.typedAnswers;
        const Outcome text = Run(true, download);
        EXPECT_EQ(forwarding.typedAnswers, typedAfter);
        EXPECT_EQ(typed.highscores, text.highscores);
        EXPECT_EQ(typed.performances, text.performances);
        EXPECT_EQ(typed.nicknames, text.nicknames);
        EXPECT_EQ(typed.platforms, text.platforms);
        EXPECT_EQ(typed.ids, text.ids);
        EXPECT_EQ(typed.lastLoadOK, text.lastLoadOK);
        EXPECT_EQ(typed.log, text.log);
        return typed;
    }

    TempDir dir;
    EmbeddedCloudDatabase db{dir.Path() + "/cloud"};
    Forwarding forwarding{db};
};

std::string EntryJson(std::int64_t highscore, std::int64_t performance, const std::string& name) {
    return "{\"highscore\":" + std::to_string(highscore) +
           ",\"performance\":" + std::to_string(performance) + ",\"nickname\":\"" + name +
           "\",\"platform\":\"Android\"}";
}

TEST_F(LeaderboardReadPathsTest, ReadableBoardGivesTheSameListsBothWays) {
    // Scores 10..250 in steps of 10, performances falling, with ties at both ends and entries
    // whose texts are missing, escaped, not ASCII or longer than a short string holds.
    for (int i = 1; i <= 25; ++i)
        Store("p" + std::to_string(i),
              EntryJson(10 * i, 300 - 7 * i, "Player " + std::to_string(i)));
    Store("tieLow", EntryJson(120, 216, "Tie"));
    Store("tieHigh", EntryJson(250, 10, "Top tie"));
    Store("bare", R"({"highscore":130,"performance":40})");
    Store("quoted", R"({"highscore":140,"performance":41,"nickname":"Zo\u00eb \"Z\"\t"})");
    Store("float", R"({"highscore":150.0,"performance":-3,"platform":"iOS"})");
    Store("long", EntryJson(160, 42, "a nickname well past fifteen bytes, \xc3\xa9"));
    Store("extra", R"({"highscore":170,"performance":43,"medals":[1,2,{"x":true}]})");

    struct Case {
        const char* name;
        bool near;
        int count;
        bool performance;
        std::int64_t own; // the player's local highscore (performance: its performance)
    };
    const Case cases[] = {
        {"top 10 by score", false, 10, false, 0},
        {"top 10 by performance", false, 10, true, 0},
        {"top 3", false, 3, false, 0},
        {"top of more rows than the board has", false, 100, false, 0},
        {"near the middle by score", true, 10, false, 135},
        {"near a tie by score", true, 10, false, 120},
        {"near the top by score", true, 10, false, 240},
        {"near the bottom by performance", true, 5, true, 20},
        {"near with an odd count", true, 7, true, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignIn("p12", c.performance ? 0 : c.own, c.performance ? c.own : 0);
        const Outcome typed = BothWays([&] {
            return c.near ? Leaderboard::DownloadNearLeaderboard(c.count, c.performance)
                          : Leaderboard::DownloadTopLeaderboard(c.count, c.performance);
        });
        EXPECT_TRUE(typed.lastLoadOK);
        EXPECT_FALSE(typed.ids.empty());
        EXPECT_LE(typed.ids.size(), static_cast<std::size_t>(c.count));
    }
    // The texts themselves, read typed: escapes undone, a whole float as an integer.
    SignIn("p12", 0, 0);
    const Outcome top = BothWays([] { return Leaderboard::DownloadTopLeaderboard(100, false); });
    const auto row = [&](const std::string& id) {
        const auto at = std::find(top.ids.begin(), top.ids.end(), id);
        EXPECT_NE(at, top.ids.end()) << id;
        return static_cast<std::size_t>(at - top.ids.begin());
    };
    EXPECT_EQ(top.nicknames[row("quoted")], "Zo\xc3\xab \"Z\"\t");
    EXPECT_EQ(top.highscores[row("float")], 150);
    EXPECT_EQ(top.platforms[row("float")], "iOS");
    EXPECT_EQ(top.nicknames[row("bare")], "");
    EXPECT_EQ(top.nicknames[row("long")], "a nickname well past fifteen bytes, \xc3\xa9");
}

TEST_F(LeaderboardReadPathsTest, UnreadableEntriesFailAlikeBothWays) {
    struct Bad {
        const char* name;
        const char* json; // ranked by performance it holds 55 where it has one
        bool last;        // without a performance it sorts below every number
    };
    const Bad bads[] = {
        {"score a text", R"({"highscore":"lots","performance":55})", false},
        {"score not whole", R"({"highscore":55.5,"performance":55})", false},
        {"score beyond 64 bits", R"({"highscore":9223372036854775808,"performance":55})", false},
        {"score a boolean", R"({"highscore":true,"performance":55})", false},
        {"score an object", R"({"highscore":{"v":55},"performance":55})", false},
        {"performance missing", R"({"highscore":55,"nickname":"x"})", true},
        {"nickname a number", R"({"highscore":55,"performance":55,"nickname":7})", false},
        {"platform a list", R"({"highscore":55,"performance":55,"platform":["iOS"]})", false},
        {"entry not an object", "55", true},
    };
    // Five readable entries at 10..50; the player (not stored) is above them all, so both lists
    // reach every entry: the top list fails whole, the near list keeps the rows before the bad
    // one (at 55 it comes first below the player, without a performance it comes last).
    for (int i = 1; i <= 5; ++i)
        Store("p" + std::to_string(i), EntryJson(10 * i, 10 * i, "P"));
    for (const Bad& bad : bads) {
        SCOPED_TRACE(bad.name);
        Store("bad", bad.json);
        SignIn("me", 100, 100);

        const Outcome top = BothWays([] { return Leaderboard::DownloadTopLeaderboard(20, false); });
        EXPECT_FALSE(top.lastLoadOK);
        EXPECT_EQ(top.ids, std::vector<std::string>{"earlier"});
        EXPECT_EQ(std::count(top.log.begin(), top.log.end(), "There has been error - cancled"), 1);

        const Outcome near =
            BothWays([] { return Leaderboard::DownloadNearLeaderboard(10, true); });
        EXPECT_TRUE(near.lastLoadOK);
        EXPECT_EQ(std::count(near.log.begin(), near.log.end(), "There has been error"), 1);
        const std::vector<std::string> before =
            bad.last ? std::vector<std::string>{"me", "p5", "p4", "p3", "p2", "p1"}
                     : std::vector<std::string>{"me"};
        EXPECT_EQ(near.ids, before);

        Store("bad", "null"); // removes it for the next case
    }
}

} // namespace
} // namespace dl::test
