// The rank list: the player's best values, ten rows of the board, the ranking filters, the
// range arrows and the submit button.
#include <memory>
#include <string>

#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/Image.h"
#include "platform/Material.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "platform/ToggleGroup.h"
#include "scene/SceneContext.h"
#include "scene/Screens.h"
#include "scene/VerticalList.h"
#include "social/RankList.h"
#include "social/RankListPlayerRow.h"

namespace dl::scene {

namespace N = MenuNames;

namespace {

// Used for the row stack as well as for the height of the list area, so the two stay in step.
constexpr float kRowHeight = 110, kRowGap = 10;

// One row: name, score and performance, in the colours of an ordinary row.
TemplateRef RowTemplate() {
    // The builder creates the labels with empty text and hands them to the row component by
    // reference, so filling a row does not depend on the object names.
    return MakeTemplate("RankListPlayerRow", [](SceneObject& root) {
        auto& image = root.AddComponent<Image>();
        image.color = {0.14f, 0.16f, 0.24f, 1};
        auto& row = root.AddComponent<RankListPlayerRow>();
        row.nameText = Label(root, "Name", "", TopLeft(20, 5, 680, 100), 44);
        row.scoreText = Label(root, "Score", "", TopLeft(720, 5, 260, 100), 44);
        row.perfText = Label(root, "Perf", "", TopRight(20, 5, 260, 100), 44);
        row.highlightMaterial = MakeMaterial("RankListHighlight", palette::kAccent);
    });
}

// The caption is inset from the toggle by 24 across and 20 down: a 640 by 120 toggle gets a 616 by
// 100 label. Both filters are put in the one group passed in.
Toggle& FilterToggle(SceneObject& parent, const char* name, const char* caption, const Place& place,
                     ToggleGroup& group) {
    Toggle& toggle = MakeToggle(parent, name, place);
    Label(toggle.Owner(), "Label", caption, Center(0, 0, place.size.x - 24, place.size.y - 20), 48);
    toggle.SetGroup(&group);
    return toggle;
}

} // namespace

RankListScreen BuildRankListScreen(SceneContext& ctx) {
    RankListScreen r;
    r.root = &ctx.Screen("RankListScreen", {std::string(N::RankListMenuState)});
    SceneObject& root = *r.root;
    Label(root, "Title", "RANK LIST", Top(0, 160, 1000, 140), 100, palette::kAccent);
    Label(root, "YourBestCaption", "YOUR BEST", TopLeft(60, 340, 400, 80), 44, palette::kDim);
    Label(root, "YourScoreCaption", "SCORE", TopLeft(480, 340, 200, 80), 40, palette::kDim);
    r.yourScore = &Label(root, "YourScore", "0", TopLeft(690, 340, 260, 80), 52);
    Label(root, "YourPerfCaption", "PERF", TopLeft(970, 340, 160, 80), 40, palette::kDim);
    r.yourPerformance = &Label(root, "YourPerf", "0", TopRight(60, 340, 240, 80), 52);

    // The signed-out hint and the signed-in content are separate objects under the root, so either
    // can be switched as a whole. The title, the best values and the back button hang on the root
    // itself and belong to neither.
    r.signedOut = &ctx.rt.CreateObject("SignedOut", &root);
    Stretch(*r.signedOut);
    Label(*r.signedOut, "Hint",
          "Sign in on the account screen\nto see the rank list and submit your score.",
          Top(0, 700, 1300, 160), 44, palette::kDim);

    r.signedIn = &ctx.rt.CreateObject("SignedIn", &root);
    Stretch(*r.signedIn);
    SceneObject& in = *r.signedIn;
    // The component sits on the root, not under the signed-in object, so switching that object off
    // does not take the RankList with it.
    r.rankList = &root.AddComponent<RankList>();
    RankList& list = *r.rankList;

    r.filters = &in.AddComponent<ToggleGroup>();
    r.byScore =
        &FilterToggle(in, "ScoreFilter", "BY SCORE", TopLeft(60, 460, 640, 120), *r.filters);
    r.byPerformance =
        &FilterToggle(in, "PerfFilter", "BY PERFORMANCE", TopRight(60, 460, 640, 120), *r.filters);
    // Set without notifying, and before the listeners exist, so the initial choice cannot call
    // into a RankList whose fields are filled only at the end of this function.
    r.byScore->SetIsOnWithoutNotify(true);
    MarkDefault(r.byScore->Owner());
    // The handlers capture this reference and test it on every call, so an event that comes after
    // the RankList is gone does nothing.
    Ref<RankList> ref(list);
    // The new value is not passed on: the handler runs when the toggle goes off as well as on.
    // RankList is given both toggles further down.
    r.byScore->onValueChanged.AddListener([ref](bool) {
        if (RankList* l = ref.Get())
            l->FilterByScore();
    });
    r.byPerformance->onValueChanged.AddListener([ref](bool) {
        if (RankList* l = ref.Get())
            l->FilterByPerf();
    });

    // A factory for click handlers: the outer call fixes the direction and returns the function
    // for the button, so range(true) steps back and range(false) steps forward.
    auto range = [ref](bool back) {
        return [ref, back] {
            if (RankList* l = ref.Get())
                l->ChangeRange(back);
        };
    };
    r.rangeBack = &MakeButton(in, "RangeBack", "<", TopLeft(60, 620, 160, 120), range(true), 64);
    r.range = &Label(in, "Range", "GLOBAL", Top(0, 620, 900, 120), 56);
    r.rangeNext = &MakeButton(in, "RangeNext", ">", TopRight(60, 620, 160, 120), range(false), 64);

    Label(in, "NameHeader", "NAME", TopLeft(80, 780, 700, 70), 40, palette::kDim);
    Label(in, "ScoreHeader", "SCORE", TopLeft(800, 780, 260, 70), 40, palette::kDim);
    Label(in, "PerfHeader", "PERF", TopRight(80, 780, 260, 70), 40, palette::kDim);
    r.rows = &ctx.rt.CreateObject("List", &in);
    // Gaps lie between rows, not after the last one, hence the final subtraction. Ten rows give 10
    // * (110 + 10) - 10 = 1190, so the list ends at 860 + 1190 = 2050, just above the status texts
    // at 2070.
    Layout(*r.rows, Top(0, 860, 1320, RankList::kRowCount * (kRowHeight + kRowGap) - kRowGap));
    auto& stack = r.rows->AddComponent<VerticalList>();
    stack.rowHeight = kRowHeight;
    stack.gap = kRowGap;

    // The three status texts share one position and would overlap, so each starts inactive.
    // RankList receives the objects to switch rather than the labels.
    auto mark = [&](const char* name, const char* text, Color color) {
        SceneObject& o = Label(in, name, text, Top(0, 2070, 1000, 70), 40, color).Owner();
        o.SetActive(false);
        return &o;
    };
    r.syncFailed = mark("LoadFailed", "COULD NOT LOAD THE LIST", {1, 0.35f, 0.3f, 1});
    r.syncing = mark("Loading", "LOADING...", palette::kDim);
    r.synced = mark("Loaded", "UP TO DATE", {0.4f, 0.9f, 0.5f, 1});

    // Created without a caption because its text is a separate label: RankList gets a reference to
    // it and can change the wording.
    r.submit = &MakeButton(
        in, "SubmitButton", "", Top(0, 2160, 900, 160),
        [ref] {
            if (RankList* l = ref.Get())
                l->SubmitScore();
        },
        60);
    r.submitText = &Label(r.submit->Owner(), "Label", "SUBMIT SCORE", Center(0, 0, 876, 140), 60);
    r.back = &ctx.TriggerButton(root, "BackButton", "BACK", Bottom(0, 40, 600, 150), N::Back);
    // The second default on this screen. The first, the score filter, lies under the signed-in
    // object, so when that is hidden this one is still there.
    MarkDefault(r.back->Owner());

    // Wiring comes last because the fields refer to objects made all the way through the function.
    // A new widget that RankList must drive needs a line here as well as its place in the returned
    // struct.
    list.userLoggedInGO = r.signedIn;
    list.userLoggedOutGO = r.signedOut;
    list.syncFailedImageGO = r.syncFailed;
    list.syncingImageGO = r.syncing;
    list.syncedImageGO = r.synced;
    list.submitButtonGO = r.submit->Owner();
    list.listTransform = r.rows;
    list.playerRowTemplate = RowTemplate();
    list.yourScoreText = r.yourScore;
    list.yourPerfText = r.yourPerformance;
    list.rangeText = r.range;
    list.submitButtonText = r.submitText;
    list.scoreFilterToggle = r.byScore;
    list.perfFilterToggle = r.byPerformance;
    return r;
}

} // namespace dl::scene
