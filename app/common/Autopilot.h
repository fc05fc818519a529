#pragma once
// Plays the game without a person. On the track it reads the rows ahead (where each one will be
// as it passes, turning bars and sliding blocks included), plans the lane changes that keep the
// ship clear for the next seconds and reaches for tokens on the way when that costs no safety.
// Around the run it acts as a player would, only through the scene's buttons: it starts runs
// from the main menu, spends slow-down charges when the run gets fast or no way ahead is clear,
// pays for a resume when asked to and able, ends a run that reached its time cap, and between runs
// buys the cheapest upgrade it can afford in the ship menu. The window and the terminal both let it
// play.
#include <limits>

#include "app/common/AutopilotCourse.h"
#include "app/common/TrackPicture.h"

namespace dl {
class Button;
}

namespace dl::scene {
struct MainScene;
struct RunScene;
} // namespace dl::scene

namespace dl::app {

struct AutopilotOptions {
    bool resume = false; // pay for a resume in the dead menu when the wallet allows
    bool shop = false;   // buy the cheapest affordable upgrade between runs
    // A run that has played this long (game seconds) is ended from the pause menu.
    double maxRunSeconds = std::numeric_limits<double>::infinity();
    float slowDownAbove = 9.5f; // m/s: spend a charge when the run is faster than this
};

class Autopilot {
public:
    Autopilot() = default;
    explicit Autopilot(AutopilotOptions options) : options_(options) {}

    // The lane (-1, 0, 1) to steer for, given what is ahead.
    [[nodiscard]] float ChooseLane(const TrackAhead& ahead) const;
    // The same, read off the scene (what a player at the wheel sees coming), once a frame: it
    // follows its plan and plans anew when there is something new to see.
    [[nodiscard]] float Steer(const scene::RunScene& scene);
    // Run-state decisions on a scene without its screens: starts, resumes and stops through
    // the shared actions, at most one every so often.
    void Drive(scene::RunScene& scene, double realTime);

    // One frame of play on the whole scene: presses the buttons a player would now (at most
    // one every so often, never while the menu changes screens) and returns the lane to steer
    // for. `runSeconds` is the game time the current run has played; `startRuns` false keeps
    // it in the main menu (the runs asked for are done).
    float Play(scene::MainScene& scene, double realTime, double runSeconds, bool startRuns);

    // Upgrades bought so far.
    [[nodiscard]] int Purchases() const { return purchases_; }
    // Plans of the track made so far.
    [[nodiscard]] long Plans() const { return course_.Plans(); }

private:
    // Selects the button and submits it, as the keys do; false when it cannot be pressed.
    bool Press(scene::MainScene& scene, Button* button, double realTime);
    void Menus(scene::MainScene& scene, double realTime, double runSeconds, bool startRuns);
    // The shop trip between runs; true while it is under way.
    bool Shop(scene::MainScene& scene, double realTime);

    AutopilotOptions options_;
    double nextDecision_ = 1.0;
    double nextPress_ = 0;
    bool shopped_ = false; // since the last run
    int shopRow_ = -1;     // the upgrade row being bought
    int purchases_ = 0;
    Course course_;
};

} // namespace dl::app
