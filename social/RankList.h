#pragma once
// The leaderboard screen: the player's best values, up to ten rows of the board, a download
// indicator, the submit button and two selectors, the ranking key (score or performance) and
// the range ("GLOBAL" top list or "SIMILAR RANKING" around the player). The menus enable and
// disable it; the operations below are bound to its controls in the scene.
#include <cstdint>

#include "core/GlobalsRegistry.h"
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/Template.h"

namespace dl {

class SceneObject;
class TextLabel;
class Toggle;

class RankList : public Component {
public:
    enum class CloudSycingSate : std::int32_t { None = 0, Failed = 1, Syncing = 2, Done = 3 };

    // The rows the screen asks the leaderboard for.
    static constexpr int kRowCount = 10;

    // --- the choices, kept across openings of the screen ---
    static inline bool filterByPerformance = false;
    static inline int rangeFilter = 0; // 0 the global top list, 1 the similar ranking
    // Back to the process-start choices. For tests.
    static void Reset();
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);

    // --- configured in the scene ---
    Ref<SceneObject> userLoggedInGO;
    Ref<SceneObject> userLoggedOutGO;
    Ref<SceneObject> syncFailedImageGO;
    Ref<SceneObject> syncingImageGO;
    Ref<SceneObject> syncedImageGO;
    Ref<SceneObject> submitButtonGO;
    Ref<SceneObject> listTransform;
    TemplateRef playerRowTemplate; // carries a RankListPlayerRow
    Ref<TextLabel> yourScoreText;
    Ref<TextLabel> yourPerfText;
    Ref<TextLabel> rangeText;
    Ref<TextLabel> submitButtonText;
    Ref<Toggle> scoreFilterToggle;
    Ref<Toggle> perfFilterToggle;

    // --- bound to controls ---
    void FilterByScore();        // the score toggle's value change
    void FilterByPerf();         // the performance toggle's value change
    void ChangeRange(bool back); // the range arrows (back: the left one)
    // The submit button. Like UpdateList and UpdateSubmitButton it starts its work and returns
    // at once; the screen does not wait for the leaderboard.
    void SubmitScore();

    // Downloads the range and ranking chosen, then rebuilds the rows and sets the indicator.
    void UpdateList();
    // Reads the player's stored entry, then captions, shows or hides the submit button.
    void UpdateSubmitButton();
    // One row per row of the published list; only the signed-in player's row is highlighted.
    void GenerateList();
    // Removes every row (at the end of the frame).
    void CleanList();
    void SetSyncingState(CloudSycingSate syncState);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    [[nodiscard]] static bool SignedIn();
    void ShowSignedIn(bool signedIn);
    Routine UpdatingList();
    Routine UpdatingSubmitButton();
    Routine SubmittingScore();
};

} // namespace dl
