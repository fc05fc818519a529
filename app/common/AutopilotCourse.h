#pragma once
// The autopilot's hands on the wheel during a run: it plans, then steers the way the plan
// chose frame by frame, and plans again only when there is something new to see: a volume
// coming into view that the chosen way would meet (or a token worth reaching for), the ship or
// the rows off where the plan had them, a hit, or the plan growing old. For something new far
// ahead it keeps the chosen way as far as it stays clear and plans only the rest. While the
// best way still meets an obstacle it looks for a way out every few frames, and plans in full
// now and then.
#include <cstddef>
#include <vector>

#include "app/common/AutopilotPlan.h"
#include "app/common/TrackPicture.h"
#include "platform/Ref.h"

namespace dl {
class SceneObject;
}

namespace dl::scene {
struct RunScene;
}

namespace dl::app {

class Course {
public:
    // The lane (-1, 0, 1) to steer for in the coming frame; called once a frame. Outside play
    // it holds the last lane and forgets the plan.
    [[nodiscard]] float Steer(const scene::RunScene& scene);

    // The way planned meets an obstacle that no way seen avoids.
    [[nodiscard]] bool Blocked() const { return planned_ && !clear_; }
    // Plans made so far.
    [[nodiscard]] long Plans() const { return plans_; }

private:
    enum class Need { Nothing, WayOut, Amend, Plan };
    [[nodiscard]] Need Due(const scene::RunScene& scene);
    // New rows at the far end of the track since the last look: true when one needs a plan.
    [[nodiscard]] bool SeeNewRows(const scene::RunScene& scene);
    void Replan(const scene::RunScene& scene, Need need);

    Planner planner_;
    TrackAhead ahead_;
    std::vector<TrackBox> fresh_;
    bool planned_ = false;
    bool clear_ = true;
    int age_ = 0;       // frames since the plan
    int sinceHard_ = 0; // frames since the last plan in full
    int dueAt_ = 0;     // the age at which a plan is due for what lies beyond its horizon
    float lane_ = 0;    // steered for last
    float health_ = 0, shields_ = 0;
    Ref<SceneObject> anchor_; // a row far ahead: how far the rows have come since the plan
    float anchorZ_ = 0;
    bool anchored_ = false;
    Ref<SceneObject> lastRow_; // the newest row already read
    long plans_ = 0;
};

} // namespace dl::app
