// The rank list screen on a small scene of its own: opening and closing, the rows and their
// highlight, the submit button's caption, the two filters, the range arrows and the indicator.
#include "social/RankList.h"

#include <gtest/gtest.h>

#include "FakeCloudDatabase.h"
#include "account/CloudSaveSignIn.h"
#include "common/ResetGlobals.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "platform/ToggleGroup.h"
#include "progression/Variables.h"
#include "social/Leaderboard.h"
#include "social/RankListPlayerRow.h"

namespace dl::test {
namespace {

using Sync = RankList::CloudSycingSate;
constexpr Color kHighlight{1, 0.8f, 0, 1};
constexpr Color kPlain{1, 1, 1, 1};

TextLabel& Label(Runtime& rt, const char* name, SceneObject* parent) {
    return rt.CreateObject(name, parent).AddComponent<TextLabel>();
}

// A row as the editor would make it: three labels under the row's root.
TemplateRef RowTemplate(MaterialRef highlight) {
    // The material is captured by value, so the builder does not depend on the parameter of
    // RowTemplate still being there when it runs.
    return MakeTemplate("Row", [highlight](SceneObject& root) {
        Runtime& rt = root.GetRuntime();
        auto& row = root.AddComponent<RankListPlayerRow>();
        row.nameText = Label(rt, "Name", &root);
        row.scoreText = Label(rt, "Score", &root);
        row.perfText = Label(rt, "Perf", &root);
        row.highlightMaterial = highlight;
    });
}

// The constructor builds the signed-in scene with the screen still closed. A test then scripts the
// database's answers, calls Open() and lets Settle() run the frames in which they arrive. What the
// screen asked for is read back through Orders(), what it shows through Names(), Rows() and
// Indicator().
class RankListTest : public ::testing::Test {
protected:
    RankListTest() {
        // The identity, the scores and the filters are statics that outlive a test, so they are
        // reset before this test's values are written; the other way round the reset could wipe
        // them.
        dl::testing::ResetGlobals();
        CloudSaveSignIn::userID = "me";
        CloudSaveSignIn::displayName = "Me";
        Variables::Globals::highscore = 100;
        Variables::Globals::performance = 7;
        Runtime::Construction build(runtime);
        screen = &runtime.CreateObject("RankList");
        // Closed before the component is added, so that the list is not fetched until Open(),
        // after the test has set its identity, range and answers.
        screen->SetActive(false);
        list = &screen->AddComponent<RankList>();
        // A null parent means directly under the screen.
        auto child = [&](const char* name, SceneObject* parent) {
            return &runtime.CreateObject(name, parent ? parent : screen);
        };
        SceneObject* in = child("LoggedIn", nullptr);
        list->userLoggedInGO = in;
        list->userLoggedOutGO = child("LoggedOut", nullptr);
        list->syncFailedImageGO = child("Failed", nullptr);
        list->syncingImageGO = child("Syncing", nullptr);
        list->syncedImageGO = child("Synced", nullptr);
        SceneObject* submit = child("Submit", in);
        list->submitButtonGO = submit;
        list->submitButtonText = Label(runtime, "Caption", submit);
        list->listTransform = child("List", in);
        list->playerRowTemplate = RowTemplate(MakeMaterial("Highlight", kHighlight));
        list->yourScoreText = Label(runtime, "YourScore", in);
        list->yourPerfText = Label(runtime, "YourPerf", in);
        list->rangeText = Label(runtime, "Range", in);
        // The label that belongs to rangeFilter 0, the same text ChangeRange sets when it comes
        // back to that range.
        list->rangeText->SetText("GLOBAL");
        auto& group = child("Filters", in)->AddComponent<ToggleGroup>();
        scoreToggle = &child("ByScore", in)->AddComponent<Toggle>();
        perfToggle = &child("ByPerf", in)->AddComponent<Toggle>();
        scoreToggle->SetGroup(&group);
        perfToggle->SetGroup(&group);
        // Ranking by score is the starting state, matching filterByPerformance being false; it is
        // set without a change report so that no filter runs during the setup.
        scoreToggle->SetIsOnWithoutNotify(true);
        list->scoreFilterToggle = scoreToggle;
        list->perfFilterToggle = perfToggle;
        // The scene's bindings.
        scoreToggle->onValueChanged.AddListener([this](bool) { list->FilterByScore(); });
        // The new value is ignored, so a toggle going off runs its filter too. Pressing ByPerf
        // therefore calls both FilterByPerf and FilterByScore, and the list itself must work out
        // that this is one switch.
        perfToggle->onValueChanged.AddListener([this](bool) { list->FilterByPerf(); });
    }
    // Members are destroyed after this body, so the statics are reset while the runtime and its
    // scene still exist.
    ~RankListTest() override {
        dl::testing::ResetGlobals();
        CloudSaveSignIn::ResetIdentity();
    }

    void Open() { screen->SetActive(true); }
    // Until every request has been answered and the rows destroyed on the way are gone.
    void Settle() { driver.Run(12); }

    [[nodiscard]] std::vector<RankListPlayerRow*> Rows() const {
        std::vector<RankListPlayerRow*> rows;
        // Child order is the order on screen. Rows waiting to be destroyed are still children for
        // a while after a rebuild, and counting them would mix the old list with the new one.
        for (SceneObject* o : list->listTransform->Children())
            if (!o->IsDestroyPending())
                rows.push_back(o->GetComponent<RankListPlayerRow>());
        return rows;
    }
    [[nodiscard]] std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (RankListPlayerRow* r : Rows())
            names.push_back(r->nameText->Text());
        return names;
    }
    [[nodiscard]] Sync Indicator() const {
        const bool failed = list->syncFailedImageGO->ActiveSelf();
        const bool syncing = list->syncingImageGO->ActiveSelf();
        const bool done = list->syncedImageGO->ActiveSelf();
        // The bools add up as integers. Without this check the chain below would report the first
        // image found and hide that two were showing. It is an EXPECT because an ASSERT cannot be
        // used in a function that returns a value.
        EXPECT_LE(failed + syncing + done, 1);
        return failed ? Sync::Failed : syncing ? Sync::Syncing : done ? Sync::Done : Sync::None;
    }
    // Turns each recorded request into a short text, in the order they were made: a list read with
    // a lower bound becomes "leaderboard by highscore from", an upload "leaderboard/me write". The
    // values of the bounds are not part of the text.
    [[nodiscard]] std::vector<std::string> Orders() const {
        std::vector<std::string> out;
        for (const auto& r : db.requests)
            out.push_back(r.path +
                          (r.query.orderByChild.empty() ? "" : " by " + r.query.orderByChild) +
                          (r.query.startAt ? " from" : "") + (r.query.endAt ? " to" : "") +
                          (r.written ? " write" : ""));
        return out;
    }

    // The driver keeps hold of the runtime, so the runtime has to be declared, and with that
    // constructed, before it.
    Runtime runtime;
    HeadlessDriver driver{runtime};
    FakeCloudDatabase db;
    LogCapture log;
    SceneObject* screen = nullptr;
    RankList* list = nullptr;
    Toggle* scoreToggle = nullptr;
    Toggle* perfToggle = nullptr;
};

TEST_F(RankListTest, SignedOutScreenShowsOnlyTheSignedOutContent) {
    // No user ID means signed out; it has to be cleared before the screen opens.
    CloudSaveSignIn::userID.reset();
    Open();
    EXPECT_EQ(list->yourScoreText->Text(), "100");
    EXPECT_EQ(list->yourPerfText->Text(), "7");
    EXPECT_FALSE(list->userLoggedInGO->ActiveSelf());
    EXPECT_TRUE(list->userLoggedOutGO->ActiveSelf());
    // The controls only switch to the signed-out content.
    list->userLoggedOutGO->SetActive(false);
    // The signed-out content was hidden by hand just above, so the check after these three calls
    // can pass only if the controls bring it back. None of them may send a request or change the
    // static filters.
    list->ChangeRange(false);
    list->SubmitScore();
    perfToggle->SetIsOn(true);
    Settle();
    EXPECT_TRUE(list->userLoggedOutGO->ActiveSelf());
    EXPECT_TRUE(db.requests.empty());
    EXPECT_EQ(RankList::rangeFilter, 0);
    EXPECT_FALSE(RankList::filterByPerformance);
}

TEST_F(RankListTest, OpeningListsTheTopRowsAndHighlightsOnlyThePlayer) {
    // The answer runs from the lowest score to the highest and the screen shows it the other way
    // round: 50, 80, 120 becomes Nb, Nme, Na.
    db.AnswerChildren({Entry("a", 50), Entry("me", 80), Entry("b", 120, 880)}, 3);
    db.AnswerValue(std::nullopt);
    Open();
    EXPECT_TRUE(list->userLoggedInGO->ActiveSelf());
    EXPECT_FALSE(list->userLoggedOutGO->ActiveSelf());
    EXPECT_EQ(Indicator(), Sync::Syncing);
    Settle();
    EXPECT_EQ(Orders(), (std::vector<std::string>{"leaderboard by highscore", "leaderboard/me"}));
    // "Nme" is the nickname stored in the entry. The global list shows the player's row as
    // downloaded, not with the local display name "Me".
    EXPECT_EQ(Names(), (std::vector<std::string>{"Nb", "Nme", "Na"}));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->scoreText->Text(), "120");
    EXPECT_EQ(rows[0]->perfText->Text(), "880");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->Highlighted(), i == 1);
        EXPECT_EQ(rows[i]->scoreText->color, i == 1 ? kHighlight : kPlain);
        EXPECT_EQ(rows[i]->nameText->color, i == 1 ? kHighlight : kPlain);
    }
    EXPECT_EQ(Indicator(), Sync::Done);
    // Nothing stored under the player yet.
    EXPECT_TRUE(list->submitButtonGO->ActiveSelf());
    EXPECT_EQ(list->submitButtonText->Text(), "SUBMIT SCORE");

    // Closing removes the rows and hides the indicator.
    screen->SetActive(false);
    driver.Step();
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Indicator(), Sync::None);
}

TEST_F(RankListTest, NicknamesReachTheRowsAsPlainText) {
    db.AnswerChildren(
        {{"x", R"({"highscore":1,"performance":1,"nickname":"Evil\nName\u202e\u0007"})"},
         {"y", R"({"highscore":2,"performance":1,"nickname":"ABCDEFGHIJKLMNOPQRSTUVWXYZ"})"},
         {"z", R"({"highscore":3,"performance":1,"nickname":"Zoë"})"}});
    Open();
    Settle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Zoë", "ABCDEFGHIJKLMNOPQRSTUVWX", "EvilName"}));
}

TEST_F(RankListTest, SimilarRankingShowsThePlayerWithLocalValuesHighlighted) {
    // Range 1 asks for the entries around the player in two reads, one upward from the player's
    // score and one downward. The first answer also holds the player's own stored entry, which
    // must not appear as a second row.
    RankList::rangeFilter = 1;
    CloudSaveSignIn::displayName = "New Name";
    db.AnswerChildren({Entry("me", 90), Entry("b", 120)});
    db.AnswerValue(R"({"highscore":90,"performance":7,"nickname":"Me"})");
    db.AnswerChildren({Entry("c", 40)});
    Open();
    Settle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Nb", "New Name", "Nc"}));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[1]->Highlighted());
    EXPECT_FALSE(rows[0]->Highlighted() || rows[2]->Highlighted());
    // The local score of 100 is shown, not the stored 90, just as the name is the new one and not
    // "Me".
    EXPECT_EQ(rows[1]->scoreText->Text(), "100");
    EXPECT_EQ(Indicator(), Sync::Done);
}

// The local values are 100 and 7 under the name "Me". The button is offered when there is no
// entry, when either local value beats the stored one, or when both are equal and just the name
// differs. Another name beside a higher stored score is not enough.
TEST_F(RankListTest, SubmitButtonOffersWhatTheStoredEntryLacks) {
    Open();
    Settle();
    struct Case {
        const char* name;
        std::optional<std::string> stored; // absent: no entry; "fail": the read fails
        const char* caption;               // nullptr: the button is hidden
    };
    // The order matters: the failed read at the end falls back on the case before it, where 500
    // and 7 were stored and the button was hidden. After a case with a lower stored value it would
    // expect "UPDATE SCORE".
    const Case cases[] = {
        {"nothing stored", std::nullopt, "SUBMIT SCORE"},
        {"same values, same name", R"({"highscore":100,"performance":7,"nickname":"Me"})", nullptr},
        {"same values, another name", R"({"highscore":100,"performance":7,"nickname":"Old"})",
         "UPDATE SCORE"},
        {"lower score stored", R"({"highscore":99,"performance":7,"nickname":"Me"})",
         "UPDATE SCORE"},
        {"lower performance stored", R"({"highscore":500,"performance":6,"nickname":"Me"})",
         "UPDATE SCORE"},
        {"higher score stored (local data reset)",
         R"({"highscore":500,"performance":7,"nickname":"Other"})", nullptr},
        {"failed read: the last successful read decides", "fail", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the opposite of the expected state, so a case passes only if the update
        // really switches the button.
        list->submitButtonGO->SetActive(c.caption == nullptr);
        list->submitButtonText->SetText("");
        // An empty optional compares unequal to any text, so the case without an entry goes to the
        // else branch.
        if (c.stored == "fail")
            db.AnswerFailure(DbOutcome::Failed, "unavailable");
        else
            db.AnswerValue(c.stored);
        list->UpdateSubmitButton();
        Settle();
        EXPECT_EQ(list->submitButtonGO->ActiveSelf(), c.caption != nullptr);
        if (c.caption) {
            EXPECT_EQ(list->submitButtonText->Text(), c.caption);
        }
    }
}

TEST_F(RankListTest, FiltersSwitchTheRankingOnceAndOnlyOnChange) {
    Open();
    Settle();
    db.requests.clear();
    // Both toggles of the pair report the switch; the list is fetched once.
    perfToggle->Press();
    Settle();
    EXPECT_TRUE(RankList::filterByPerformance);
    // A switch of filter fetches the list again but does not read the player's own entry again.
    EXPECT_EQ(Orders(), (std::vector<std::string>{"leaderboard by performance"}));
    perfToggle->Press(); // already on: stays on
    list->FilterByPerf();
    Settle();
    EXPECT_EQ(db.requests.size(), 1u);

    scoreToggle->Press();
    Settle();
    EXPECT_FALSE(RankList::filterByPerformance);
    EXPECT_EQ(db.requests.size(), 2u);
    // Index 0 is the fetch by performance made earlier in this test, index 1 the one this press
    // caused.
    EXPECT_EQ(db.requests[1].query.orderByChild, "highscore");
    list->FilterByScore(); // ranking by score already: nothing
    Settle();
    EXPECT_EQ(db.requests.size(), 2u);
}

// There are just two ranges, so stepping forward and stepping back have the same effect, and two
// steps either way return to the start.
TEST_F(RankListTest, EitherArrowFlipsTheRange) {
    Open();
    Settle();
    struct Step {
        bool back;
        const char* label;
        std::vector<std::string> queries;
    };
    const Step steps[] = {
        {false,
         "SIMILAR RANKING",
         {"leaderboard by highscore from", "leaderboard by highscore to"}},
        {false, "GLOBAL", {"leaderboard by highscore"}},
        {true, "SIMILAR RANKING", {"leaderboard by highscore from", "leaderboard by highscore to"}},
        {true, "GLOBAL", {"leaderboard by highscore"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        db.requests.clear();
        list->ChangeRange(s.back);
        // The label and the filter change within the call; the new rows come later.
        EXPECT_EQ(list->rangeText->Text(), s.label);
        // The expected filter follows from the number of queries: two bounded reads mean range 1,
        // a single read means range 0.
        EXPECT_EQ(RankList::rangeFilter, s.queries.size() == 2 ? 1 : 0);
        Settle();
        EXPECT_EQ(Orders(), s.queries);
    }
}

TEST_F(RankListTest, FailedOrEmptyDownloadShowsTheFailureOverTheLastList) {
    db.AnswerChildren({Entry("a", 50), Entry("b", 60)});
    Open();
    Settle();
    EXPECT_EQ(Indicator(), Sync::Done);
    // The rows are rebuilt from the lists published last.
    db.AnswerFailure(DbOutcome::Failed, "unavailable");
    list->UpdateList();
    Settle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Nb", "Na"}));
    EXPECT_EQ(Indicator(), Sync::Failed);
    // An empty board is shown as a failure as well.
    db.AnswerChildren({});
    list->UpdateList();
    Settle();
    // An empty answer does replace the last list, unlike the failed request above, which left Nb
    // and Na standing.
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Indicator(), Sync::Failed);
}

TEST_F(RankListTest, SubmitUploadsThenRefreshesListAndButton) {
    Open();
    Settle();
    db.requests.clear();
    db.AnswerValue(std::nullopt, 3); // the write
    list->SubmitScore();
    EXPECT_EQ(Indicator(), Sync::Syncing);
    Settle();
    // The list and the player's entry are read after the write has been answered, so both
    // refreshes can see the new score.
    EXPECT_EQ(Orders(), (std::vector<std::string>{"leaderboard/me write",
                                                  "leaderboard by highscore", "leaderboard/me"}));
    // Compared as text, so the order of the fields and the lack of spaces count too.
    EXPECT_EQ(db.requests[0].written,
              R"({"highscore":100,"performance":7,"nickname":"Me","platform":"Android"})");
}

} // namespace
} // namespace dl::test
