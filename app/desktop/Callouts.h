#pragma once
// What the in-run labels just said, said again where the player looks: when the banked
// credits or coins of the run rise (a checkpoint banked them), when the unbanked coins, the
// slow-down charges or the shield rise (a pickup gave them), the rise floats over the track in
// the feedback words. The numbers are the labels' own, as the game wrote them; nothing is
// worked out again here. On the dead menu a run whose best score beat the one it started with
// is celebrated over the panel.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Math.h"

namespace dl {
class TextLabel;
class SceneObject;
} // namespace dl

namespace dl::desktop {

class Feedback;

// The labels read, any of them missing (a scene without that screen).
struct CalloutLabels {
    const TextLabel* bankedCredits = nullptr;
    const TextLabel* bankedCoins = nullptr;
    const TextLabel* unbankedCoins = nullptr;
    const TextLabel* slowCharges = nullptr;
    const TextLabel* shields = nullptr;
    const SceneObject* deadPanel = nullptr; // the banner sits above it
};

// The first whole number in a label's text ("+12" 12, "1,250" 1250, "40/50" 40, "8X" 8);
// nothing when there is none.
[[nodiscard]] std::optional<std::int64_t> LabelNumber(const std::string& text);

class Callouts {
public:
    explicit Callouts(CalloutLabels labels) : labels_(labels) {}

    // Once a frame, after the game's step. `inRun`: a run is on (playing, paused, resuming or
    // dead); `dead`: the dead menu shows; `best`: the player state's best score now.
    void Watch(bool inRun, bool dead, std::int64_t best, double realTime, Feedback& feedback);

    struct Banner {
        std::string text;
        Rect above; // the rectangle it sits on top of
    };
    // The new-best banner while the dead menu shows one.
    [[nodiscard]] std::optional<Banner> BannerNow() const;

private:
    struct Seen {
        std::optional<std::int64_t> value;
    };
    void Rise(const TextLabel* label, Seen& seen, const char* one, const char* many, Color color,
              double realTime, Feedback& feedback, bool report);

    CalloutLabels labels_;
    Seen credits_, coins_, unbankedCoins_, slow_, shields_;
    bool wasInRun_ = false;
    std::int64_t bestAtStart_ = 0;
    std::optional<std::int64_t> newBest_;
    bool dead_ = false;
};

} // namespace dl::desktop
