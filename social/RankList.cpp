/*
 * Fills the leaderboard screen from static data that Leaderboard's downloads leave behind. Opening
 * the screen while signed in starts two independent routines, one for the rows and one for the
 * submit button, and the filter and range controls start the first again. Each of them waits for
 * its download, checks that the screen still exists and then reads the published lists or the
 * stored local entry. A submit uploads first and then starts both.
 */
#include "social/RankList.h"

#include <algorithm>
#include <string>

#include "account/CloudSaveSignIn.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "progression/Variables.h"
#include "social/Leaderboard.h"
#include "social/RankListPlayerRow.h"

namespace dl {
namespace {

void SetActive(const Ref<SceneObject>& object, bool active) {
    if (SceneObject* o = object.Get())
        o->SetActive(active);
}

void SetText(const Ref<TextLabel>& label, std::string_view text) {
    if (TextLabel* l = label.Get())
        l->SetText(text);
}

void SetInteger(const Ref<TextLabel>& label, std::int64_t value) {
    if (TextLabel* l = label.Get())
        l->SetInteger(value);
}

bool ToggleIsOn(const Ref<Toggle>& toggle) {
    const Toggle* t = toggle.Get();
    return t && t->IsOn();
}

} // namespace

void RankList::Reset() {
    filterByPerformance = false;
    rangeFilter = 0;
}

bool RankList::SignedIn() {
    return CloudSaveSignIn::userID.has_value();
}

void RankList::ShowSignedIn(bool signedIn) {
    SetActive(userLoggedInGO, signedIn);
    SetActive(userLoggedOutGO, !signedIn);
}

void RankList::OnEnable() {
    SetInteger(yourScoreText, Variables::Globals::highscore);
    SetInteger(yourPerfText, Variables::Globals::performance);
    if (!SignedIn()) {
        ShowSignedIn(false);
        return;
    }
    ShowSignedIn(true);
    // Side by side: the list download and the read of the player's own entry.
    UpdateList();
    UpdateSubmitButton();
}

void RankList::OnDisable() {
    CleanList();
    SetSyncingState(CloudSycingSate::None);
}

void RankList::UpdateList() {
    StartRoutine(UpdatingList());
}

Routine RankList::UpdatingList() {
    // The object can be destroyed while the routine waits; self turns empty then, so it must be
    // tested after the co_await before a member is touched.
    const Ref<RankList> self = this;
    SetSyncingState(CloudSycingSate::Syncing);
    if (rangeFilter == 1)
        co_await Leaderboard::DownloadNearLeaderboard(kRowCount, filterByPerformance);
    else
        co_await Leaderboard::DownloadTopLeaderboard(kRowCount, filterByPerformance);
    if (!self)
        co_return;
    // Old rows go before new ones are made: both share one container, and CleanList destroys
    // whatever it finds there.
    CleanList();
    GenerateList();
    // An empty global list counts as a failure too: there is nothing to show.
    const bool shown = Leaderboard::lastLoadOK && !Leaderboard::nicknameTopList.empty();
    SetSyncingState(shown ? CloudSycingSate::Done : CloudSycingSate::Failed);
}

void RankList::GenerateList() {
    SceneObject* parent = listTransform.Get();
    if (!parent || !playerRowTemplate) {
        Log("RankList: no list container or row template configured");
        return;
    }
    // The four lists are parallel by index. The shortest bounds the loop, so sizes 10, 10, 9 and
    // 10 give 9 rows and no index runs past an end.
    const std::size_t rows =
        std::min({Leaderboard::nicknameTopList.size(), Leaderboard::highscoreTopList.size(),
                  Leaderboard::performanceTopList.size(), Leaderboard::userIDList.size()});
    Runtime& runtime = Owner().GetRuntime();
    for (std::size_t i = 0; i < rows; ++i) {
        SceneObject& object = runtime.Instantiate(playerRowTemplate, parent);
        auto* row = object.GetComponentInChildren<RankListPlayerRow>(true);
        if (!row)
            continue;
        // The optional is tested first because the player may have signed out during the download;
        // no row is highlighted then.
        const bool own =
            CloudSaveSignIn::userID && Leaderboard::userIDList[i] == *CloudSaveSignIn::userID;
        row->SetTexts(Leaderboard::nicknameTopList[i],
                      std::to_string(Leaderboard::highscoreTopList[i]),
                      std::to_string(Leaderboard::performanceTopList[i]), own);
    }
}

void RankList::CleanList() {
    SceneObject* parent = listTransform.Get();
    if (!parent)
        return;
    Runtime& runtime = Owner().GetRuntime();
    const auto& children = parent->Children();
    // Going from the last child down keeps the remaining indexes valid whenever a child leaves the
    // list. The decrement sits in the condition, so an empty list runs no pass and index 0 is
    // still reached.
    for (std::size_t i = children.size(); i-- > 0;)
        runtime.Destroy(*children[i]);
}

// None matches none of the three tests and so hides every mark; each other state shows exactly
// one.
void RankList::SetSyncingState(CloudSycingSate syncState) {
    SetActive(syncFailedImageGO, syncState == CloudSycingSate::Failed);
    SetActive(syncingImageGO, syncState == CloudSycingSate::Syncing);
    SetActive(syncedImageGO, syncState == CloudSycingSate::Done);
}

void RankList::FilterByScore() {
    if (!SignedIn()) {
        ShowSignedIn(false);
        return;
    }
    // Both toggles of the pair report a switch; only the one turned on refreshes the list.
    if (filterByPerformance && ToggleIsOn(scoreFilterToggle)) {
        filterByPerformance = false;
        UpdateList();
    }
}

void RankList::FilterByPerf() {
    if (!SignedIn()) {
        ShowSignedIn(false);
        return;
    }
    if (!filterByPerformance && ToggleIsOn(perfFilterToggle)) {
        filterByPerformance = true;
        UpdateList();
    }
}

void RankList::ChangeRange(bool back) {
    if (!SignedIn()) {
        ShowSignedIn(false);
        return;
    }
    // Two ranges: either arrow flips between them.
    rangeFilter += back ? -1 : 1;
    // Wraps the index: 1 + 1 = 2 becomes 0, and 0 - 1 = -1 becomes 1.
    if (rangeFilter > 1)
        rangeFilter = 0;
    if (rangeFilter < 0)
        rangeFilter = 1;
    SetText(rangeText, rangeFilter == 1 ? "SIMILAR RANKING" : "GLOBAL");
    UpdateList();
}

void RankList::SubmitScore() {
    if (!SignedIn()) {
        ShowSignedIn(false);
        return;
    }
    StartRoutine(SubmittingScore());
}

Routine RankList::SubmittingScore() {
    const Ref<RankList> self = this;
    SetSyncingState(CloudSycingSate::Syncing);
    // The upload has to finish before the two reads start, or they could bring back the entry it
    // replaces.
    co_await Leaderboard::UploadScore();
    if (!self)
        co_return;
    // A failed upload is only logged: the screen refreshes as after a success.
    UpdateList();
    UpdateSubmitButton();
}

void RankList::UpdateSubmitButton() {
    StartRoutine(UpdatingSubmitButton());
}

Routine RankList::UpdatingSubmitButton() {
    const Ref<RankList> self = this;
    co_await Leaderboard::DownloadLocalUser();
    if (!self)
        co_return;
    // A failed read leaves the last successful one to decide.
    using G = Variables::Globals;
    // An empty nickname is the sign that no entry is stored.
    const bool nothingStored = Leaderboard::nicknameLocalFromCloud.empty();
    const bool sameValues = Leaderboard::highscoreLocalFromCloud == G::highscore &&
                            Leaderboard::performanceLocalFromCloud == G::performance;
    const bool renamed =
        Leaderboard::nicknameLocalFromCloud != CloudSaveSignIn::displayName.value_or("");
    // One improved value is enough: stored 900 and 44 against local 900 and 50 offers an update.
    // Stored 950 and 44 against local 900 and 44 is neither better nor the same, so the button
    // hides even after a rename.
    const bool better = Leaderboard::highscoreLocalFromCloud < G::highscore ||
                        Leaderboard::performanceLocalFromCloud < G::performance;
    if (nothingStored) {
        SetText(submitButtonText, "SUBMIT SCORE");
        SetActive(submitButtonGO, true);
    } else if (better || (sameValues && renamed)) {
        SetText(submitButtonText, "UPDATE SCORE");
        SetActive(submitButtonGO, true);
    } else {
        SetActive(submitButtonGO, false);
    }
}

} // namespace dl
