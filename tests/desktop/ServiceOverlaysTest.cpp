// The ad showing and the share sheet as the window draws them: modal while up, their buttons
// doing what the player means, the clipboard written before the share counts as done.
#include "app/desktop/ServiceOverlays.h"

#include <gtest/gtest.h>

#include "app/desktop/FontFinder.h"
#include "app/desktop/GlyphAtlas.h"
#include "platform/Application.h"
#include "platform/Component.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "services/AdsSimulator.h"
#include "services/ShareSheetSimulator.h"

namespace dl::desktop {
namespace {

// Of everything the ad service reports, only the state of a finished showing is kept, as text and
// in order of arrival. The other callbacks are empty, so a failed initialisation, load or show
// adds nothing to heard and surfaces only when a later expectation finds no showing or no entry.
struct Ear : Component, AdsInitializationListener, AdsLoadListener, AdsShowListener {
    std::vector<std::string> heard;
    void OnInitializationComplete() override {}
    void OnInitializationFailed(AdsInitializationError, std::string_view) override {}
    void OnAdLoaded(std::string_view) override {}
    void OnAdFailedToLoad(std::string_view, AdsLoadError, std::string_view) override {}
    void OnShowFailure(std::string_view, AdsShowError, std::string_view) override {}
    void OnShowStart(std::string_view) override {}
    void OnShowClick(std::string_view) override {}
    void OnShowComplete(std::string_view, AdsShowCompletionState s) override {
        heard.push_back(std::string(ToString(s)));
    }
};

class ServiceOverlaysTest : public ::testing::Test {
protected:
    // ASSERT macros cannot be used in a constructor, so the result of opening the font is stored
    // and each test asserts fontOk first.
    ServiceOverlaysTest() {
        std::string error;
        fontOk = atlas.Open(FindInterfaceFont(), error);
        ear = &runtime.CreateObject("Ear").AddComponent<Ear>();
    }
    // The clipboard is reached through a static call and outlives the fixture, so it is emptied
    // here to keep one test's text from the next.
    ~ServiceOverlaysTest() override { Application::SetClipboard(""); }
    // Lays the overlays out from the present state of both services. The tests call it again after
    // an ad or sheet has changed and before they look at Open() or Buttons().
    void Build() { overlays.Build(&ads, &sheet, 720, 1280); }
    // Matches the exact caption among the buttons of the last Build. A missing one records a
    // failure but does not stop the test, and the caller goes on to press at (-1, -1).
    Vec2 CentreOf(const std::string& caption) const {
        for (const auto& b : overlays.Buttons())
            if (b.caption == caption)
                return {b.rect.x + b.rect.width / 2, b.rect.y + b.rect.height / 2};
        ADD_FAILURE() << "no button " << caption;
        return {-1, -1};
    }

    // Declaration order matters: driver refers to runtime, and overlays takes atlas and a callback
    // that uses the two clipboard members, so each is declared after what it needs and destroyed
    // before it.
    Runtime runtime;
    HeadlessDriver driver{runtime, 0.5f};
    LogCapture log;
    GlyphAtlas atlas;
    bool fontOk = false;
    std::vector<std::string> clipboard; // what the window's clipboard was given
    bool clipboardWorks = true;
    // Every attempt is recorded, even one that is then refused, so the size of clipboard counts
    // attempts and not successes.
    ServiceOverlays overlays{atlas, [this](const std::string& text) {
                                 clipboard.push_back(text);
                                 return clipboardWorks;
                             }};
    AdsSimulator ads;
    ShareSheetSimulator sheet;
    Ear* ear = nullptr;
};

TEST_F(ServiceOverlaysTest, AnAdTakesEveryPressAndOffersSkipOnlyWhenTheServiceDoes) {
    ASSERT_TRUE(fontOk);
    Build();
    EXPECT_FALSE(overlays.Open());
    EXPECT_FALSE(overlays.Press({10, 10})); // nothing up: the press goes to the game
    // The ad must be long enough to still be running once skipping is offered: the first look
    // comes before that moment, the second after it but before the end.
    ads.SetAdLength(4, 2);
    ads.Initialize("game", true, true, *ear);
    driver.Run(2);
    ads.Load("Rewarded", *ear);
    driver.Run(2);
    ads.Show("Rewarded", *ear);
    driver.Run(2);
    Build();
    EXPECT_TRUE(overlays.Open());
    EXPECT_TRUE(overlays.Buttons().empty()); // no skip yet
    EXPECT_TRUE(overlays.Press({360, 640}));
    EXPECT_TRUE(overlays.Back()); // nor through the back key
    driver.Run(4); // past the two seconds before skipping is offered
    // This has to be an ASSERT, because the next line dereferences the showing.
    ASSERT_TRUE(ads.CurrentShowing());
    EXPECT_TRUE(ads.CurrentShowing()->skipAvailable);
    Build();
    ASSERT_EQ(overlays.Buttons().size(), 1u);
    EXPECT_TRUE(overlays.Press(CentreOf("SKIP AD")));
    driver.Run(2);
    EXPECT_FALSE(ads.CurrentShowing());
    // A single entry also shows that neither the earlier press on the ad nor the back key had
    // ended the showing.
    EXPECT_EQ(ear->heard, std::vector<std::string>{"Skipped"});
    Build();
    EXPECT_FALSE(overlays.Open());
}

TEST_F(ServiceOverlaysTest, CopyWritesTheClipboardFirstAndCancelSharesNothing) {
    ASSERT_TRUE(fontOk);
    std::vector<std::string> results;
    const auto record = [&](ShareResult r, const std::string&) {
        results.push_back(std::string(ToString(r)));
    };
    sheet.Share("Beat my score: 42! https://example.test/driftlane", record);
    Build();
    ASSERT_TRUE(overlays.Open());
    // A clipboard that refuses the text: still open, nothing counted.
    clipboardWorks = false;
    EXPECT_TRUE(overlays.Press(CentreOf("COPY TO CLIPBOARD")));
    EXPECT_TRUE(sheet.IsOpen());
    clipboardWorks = true;
    // No Build comes between the refused copy and this one: the sheet has not changed, so the
    // buttons laid out above still serve.
    EXPECT_TRUE(overlays.Submit()); // Enter: the first button, copy
    EXPECT_FALSE(sheet.IsOpen());
    EXPECT_EQ(clipboard.back(), "Beat my score: 42! https://example.test/driftlane");
    driver.Step();
    EXPECT_EQ(results, std::vector<std::string>{"Shared"});

    sheet.Share("again", record);
    Build();
    EXPECT_TRUE(overlays.Press({5, 1275})); // beside the sheet: taken, nothing happens
    EXPECT_TRUE(sheet.IsOpen());
    EXPECT_TRUE(overlays.Press(CentreOf("CANCEL")));
    driver.Step();
    EXPECT_EQ(results, (std::vector<std::string>{"Shared", "NotShared"}));
    // The two entries are the refused copy and the accepted one; cancelling added none.
    EXPECT_EQ(clipboard.size(), 2u);
}

} // namespace
} // namespace dl::desktop
