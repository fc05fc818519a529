// Score sharing: the shared text, which outcomes of the share sheet pay the bonus, and the
// once-a-day rule on the local calendar (in a fixed time zone two hours east of UTC, so a local
// day and a UTC day differ).
#include "social/ShareButton.h"

#include <cstdlib>
#include <ctime>

#include "BonusFixture.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Clock.h"
#include "services/ShareSheetSimulator.h"

namespace dl::test {
namespace {

constexpr std::int64_t kHour = 3600 * clock::kTicksPerSecond;
constexpr std::int64_t kMinute = 60 * clock::kTicksPerSecond;
// 2024-05-06 00:00 UTC.
constexpr std::int64_t kMay6 = clock::kUnixEpochTicks + 1714953600LL * clock::kTicksPerSecond;
constexpr const char* kLink = "https://store.example/driftlane";
constexpr const char* kDiscord = "com.hammerandchisel.discord.Share";

// Sets the process's time zone for the life of a test, then puts the previous one back.
class FixedTimeZone {
public:
    explicit FixedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~FixedTimeZone() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

class ShareButtonTest : public BonusTest {
protected:
    ShareButtonTest() {
        ShareSheet::SetCurrent(&sheet);
        clock::SetNowSource([this] { return now; });
        Runtime::Construction build(runtime);
        SceneObject& object = runtime.CreateObject("Share");
        object.SetActive(false);
        button = &object.AddComponent<Button>();
        share = &object.AddComponent<ShareButton>();
        share->gameFlow = flow;
        share->shareButton = button;
        share->link = kLink;
        button->onClick.AddListener([this] { share->Share(); });
    }
    ~ShareButtonTest() override {
        clock::SetNowSource({});
        Application::SetClipboard("");
    }

    void Open() { share->Owner().SetActive(true); }
    void Close() { share->Owner().SetActive(false); }
    // Utc hours and minutes on 6 May (hours past 24 run into the next days).
    static std::int64_t At(int hours, int minutes = 0) {
        return kMay6 + hours * kHour + minutes * kMinute;
    }

    FixedTimeZone zone{"XST-02"};
    std::int64_t now = At(12);
    ShareSheetSimulator sheet;
    Button* button = nullptr;
    ShareButton* share = nullptr;
};

TEST_F(ShareButtonTest, SharesTheBestScoreWithTheLink) {
    Open();
    ASSERT_TRUE(button->Press());
    EXPECT_TRUE(sheet.IsOpen());
    EXPECT_EQ(sheet.OpenText(), std::string("Beat my score: 1520! ") + kLink);
    // "copy to clipboard" counts as shared.
    sheet.CopyToClipboard();
    EXPECT_EQ(Application::Clipboard(), std::string("Beat my score: 1520! ") + kLink);
    driver.Step();
    EXPECT_EQ(log.Count("Share result: Shared, selected app: "), 1);
    EXPECT_EQ(Variables::Globals::lastSharedTime.ticks, now);
    EXPECT_EQ(Variables::Globals::lastSharedTime.kind, Timestamp::Kind::Utc);
}

TEST_F(ShareButtonTest, SharedOrTheAlwaysSharedAppPaysTheBankedRunAgain) {
    struct Case {
        ShareResult result;
        const char* target;
        bool pays;
    };
    const Case cases[] = {
        {ShareResult::Shared, "", true},
        {ShareResult::Shared, "com.whatsapp", true},
        {ShareResult::NotShared, "", false},
        {ShareResult::Unknown, "", false},
        {ShareResult::Unknown, "com.other.app", false},
        {ShareResult::NotShared, kDiscord, true},
        {ShareResult::Unknown, kDiscord, true},
    };
    for (const Case& c : cases) {
        const std::string line =
            "Share result: " + std::string(ToString(c.result)) + ", selected app: " + c.target;
        SCOPED_TRACE(line);
        Variables::Globals::lastSharedTime = Timestamp::Never();
        Variables::Globals::premiumCurrency = 3;
        Variables::Globals::commonCurrency = 500;
        EndRunInDeadMenu();
        Open();
        ASSERT_TRUE(button->interactable);
        log.Clear();
        sheet.ScriptNextResult(c.result, c.target);
        ASSERT_TRUE(button->Press());
        driver.Step();
        EXPECT_EQ(log.Count(line), 1);
        if (c.pays) {
            ExpectWallet(3 + 40, 500 + 1200);
            EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Menu);
            EXPECT_TRUE(SaveFileExists());
            EXPECT_EQ(Variables::Globals::lastSharedTime.ticks, now);
            EXPECT_FALSE(button->interactable);
        } else {
            ExpectWallet(3, 500);
            EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Dead);
            EXPECT_TRUE(Variables::Globals::lastSharedTime.IsNever());
            EXPECT_TRUE(button->interactable);
        }
        Close();
        GameFlow::Globals::Reset();
    }
}

TEST_F(ShareButtonTest, ShareWithoutAStoppedRunStillUsesTheDay) {
    Open();
    sheet.ScriptNextResult(ShareResult::Shared, "");
    button->Press();
    driver.Step();
    // The last stop zeroed the run values: nothing to pay, but today's share is spent.
    ExpectWallet(3, 500);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Menu);
    EXPECT_EQ(Variables::Globals::lastSharedTime.ticks, now);
    EXPECT_FALSE(button->interactable);
}

TEST_F(ShareButtonTest, OneShareAPerLocalCalendarDay) {
    Open();
    EXPECT_TRUE(button->interactable); // never shared

    // 23:50 local (21:50 UTC).
    now = At(21, 50);
    sheet.ScriptNextResult(ShareResult::Shared, "");
    button->Press();
    driver.Step();
    EXPECT_FALSE(button->interactable);
    // Past local midnight (still 6 May in UTC): a button left on screen is not rechecked...
    now = At(22, 10);
    driver.Step();
    EXPECT_FALSE(button->interactable);
    // ...the next opening is.
    Close();
    Open();
    EXPECT_TRUE(button->interactable);

    // 00:30 local on 7 May is 22:30 UTC on 6 May: until local midnight of 8 May it stays spent,
    // though the UTC date changes at 02:00 local.
    now = At(22, 30);
    sheet.ScriptNextResult(ShareResult::Shared, "");
    button->Press();
    driver.Step();
    for (const std::int64_t later : {At(24, 0), At(45, 59)}) {
        now = later;
        Close();
        Open();
        EXPECT_FALSE(button->interactable);
    }
    now = At(46, 0); // 00:00 local on 8 May
    Close();
    Open();
    EXPECT_TRUE(button->interactable);
}

} // namespace
} // namespace dl::test
