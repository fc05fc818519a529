#include "app/common/AutopilotPlan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/BoxTrigger.h"
#include "platform/Math.h"

namespace dl::app {

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Frames between two choices of lane: every few frames over the next moments, less often
// further ahead, where the plan is only a sketch that the next ones refine.
constexpr int kNearDecision = kPlanFrames;
constexpr int kFarDecision = 6;
constexpr int kNearFrames = 36;
constexpr std::size_t kBeam = 24; // ways kept after each choice, the best first
constexpr float kHit = 1000;
// A player keeps a little room: obstacles are read this much larger than they are.
constexpr float kRoomX = 0.0f;
constexpr float kRoomZ = 0.0f;

using WorldBox = BoxTrigger::WorldBox;

// What the ship meets in one frame of the plan: an obstacle, or a token worth `value`.
struct Met {
    WorldBox box;
    float reach = 0;       // how far from its centre it reaches along x, at its turn
    std::uint64_t bit = 0; // the volume's: each counts once (it switches off when touched)
    bool obstacle = true;
    float value = 0;
};

struct Way {
    float x = 0, v = 0;
    float value = 0;
    std::uint64_t touched = 0; // volumes met on the way
    int target = 0;            // the lane it steers for
    int first = 0;             // the lane it steered for first: what the plan does now
    int hits = 0;
    int firstHit = -1; // frame
    long long key = 0; // place, speed and lane, rounded: ways with the same key are one
};

// A player wants coins and slow-down charges, and a speed token only to mend the shields (it
// also makes the run faster).
float TokenValue(const TrackBox& b, const ShipView& ship) {
    switch (b.glyph) {
    case glyphs::kCoin:
        return 3;
    case glyphs::kSlow:
        return 4;
    case glyphs::kSpeed:
        return ship.shields < ship.maxShield ? 12.0f : -2.0f;
    default:
        return 0;
    }
}

// How the ship steers: fast toward the target while far, easing in over the last part, still
// inside a small band; the velocity closes on that at the ship's smoothing rate. The easing
// curve is tabled over the distances where it is below the ship's top speed.
class Steering {
public:
    explicit Steering(const ShipView& ship)
        : maxSpeed_(std::max(ship.maxSpeed, 0.0f)), rate_(std::min(kFrame * ship.smoothing, 1.0f)),
          capAt_(maxSpeed_ > 0.8f ? std::pow(maxSpeed_ - 0.8f, 1.0f / 1.6f) / 5.0f : 0.0f) {
        for (int i = 0; i <= kSteps; ++i) {
            const float d = capAt_ * static_cast<float>(i) / kSteps;
            ease_[static_cast<std::size_t>(i)] =
                std::min(std::pow(5.0f * d, 1.6f) + 0.8f, maxSpeed_);
        }
    }
    void Step(float& x, float& v, float target) const {
        const float e = x - target;
        const float d = std::fabs(e);
        float a = maxSpeed_;
        if (d < capAt_) {
            const float at = d / capAt_ * kSteps;
            const auto i = static_cast<std::size_t>(at);
            const float f = at - static_cast<float>(i);
            a = ease_[i] + (ease_[std::min(i + 1, ease_.size() - 1)] - ease_[i]) * f;
        }
        const float desired = e > 0.015f ? -a : e < -0.015f ? a : 0.0f;
        v += (desired - v) * rate_;
        x += v * kFrame;
    }

private:
    static constexpr int kSteps = 256;
    float maxSpeed_, rate_, capAt_;
    std::array<float, kSteps + 1> ease_{};
};

// The ship banks with its sideways velocity (less at a higher run speed), which turns its
// volume about z: the turn for each velocity, in steps of 1/kPerUnit units/s.
class Banking {
public:
    Banking(const ShipView& ship, float speed) : ship_(ship) {
        const float most = std::max(ship.maxSpeed, 0.0f) + 1.0f;
        half_ = static_cast<int>(std::ceil(most * kPerUnit));
        turns_.reserve(static_cast<std::size_t>(2 * half_ + 1));
        for (int i = -half_; i <= half_; ++i)
            turns_.push_back(Turn(static_cast<float>(i) / kPerUnit, speed));
    }
    [[nodiscard]] WorldBox At(float x, float v) const {
        const int i = std::clamp(static_cast<int>(std::lround(v * kPerUnit)), -half_, half_);
        const auto [cosA, sinA] = turns_[static_cast<std::size_t>(i + half_)];
        return {{x, ship_.y, ship_.z}, ship_.halfX, ship_.halfY, ship_.halfZ, cosA, sinA};
    }

private:
    static constexpr float kPerUnit = 20;
    static std::pair<float, float> Turn(float v, float speed) {
        const float c = v > 0   ? std::max(v - 0.75f, 0.0f)
                        : v < 0 ? std::min(v + 0.75f, 0.0f)
                                : 0.0f;
        if (c == 0 || speed <= 0)
            return {1.0f, 0.0f};
        const float yaw = std::clamp(c * 100.0f / speed, -50.0f, 50.0f);
        const float roll = -std::clamp(c * 50.0f / speed, -25.0f, 25.0f);
        const Vec3 axis = Quat::FromEuler({0, yaw, roll}).Rotate({1, 0, 0});
        const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y);
        return len > 1e-6f ? std::pair{axis.x / len, axis.y / len} : std::pair{1.0f, 0.0f};
    }
    const ShipView& ship_;
    int half_ = 0;
    std::vector<std::pair<float, float>> turns_;
};

// Every volume where it will be in each frame it overlaps the ship's depth.
std::vector<std::vector<Met>> Foresee(const TrackAhead& ahead, int frames) {
    std::vector<std::vector<Met>> met(static_cast<std::size_t>(frames) + 1);
    const float perFrame = std::max(ahead.speed, 0.5f) * kFrame;
    const ShipView& ship = ahead.ship;
    int bit = 0;
    for (const TrackBox& b : ahead.boxes) {
        const float value = b.obstacle ? 0 : TokenValue(b, ship);
        if (!b.obstacle && value == 0)
            continue; // a checkpoint
        const float room = b.obstacle ? kRoomX : 0.0f;
        const float halfZ = b.halfZ + (b.obstacle ? kRoomZ : 0.0f);
        const float reach = halfZ + ship.halfZ;
        const int from =
            std::max(1, static_cast<int>(std::ceil((b.z - ship.z - reach) / perFrame)));
        const int to =
            std::min(frames, static_cast<int>(std::floor((b.z - ship.z + reach) / perFrame)));
        if (from > to || bit >= 64)
            continue; // out of reach, or more than a plan can tell apart
        const std::uint64_t mask = std::uint64_t{1} << bit++;
        // A sliding row goes the way it goes and turns once past an outer lane, frame by frame.
        float rowX = b.rowX;
        float slide = b.slide;
        for (int n = 1; n <= to; ++n) {
            if (slide != 0) {
                rowX += slide * kFrame;
                if ((slide < 0 && rowX < -1.0f) || (slide > 0 && rowX > 1.0f))
                    slide = -slide;
            }
            if (n < from)
                continue;
            const float angle = b.angle + b.spin * kFrame * static_cast<float>(n);
            Met m;
            m.box = {{b.x + (rowX - b.rowX), b.y, b.z - perFrame * static_cast<float>(n)},
                     b.halfX + room,
                     b.halfY + room,
                     halfZ,
                     std::cos(angle),
                     std::sin(angle)};
            m.reach = std::fabs(m.box.cosA) * m.box.halfX + std::fabs(m.box.sinA) * m.box.halfY;
            m.bit = mask;
            m.obstacle = b.obstacle;
            m.value = value;
            met[static_cast<std::size_t>(n)].push_back(m);
        }
    }
    return met;
}

long long KeyOf(const Way& w) {
    const auto x = static_cast<long long>(std::floor(w.x * 20.0f)) + 1000;
    const auto v = static_cast<long long>(std::floor(w.v * 4.0f)) + 1000;
    return ((static_cast<long long>(w.target) + 1) * 4096 + x) * 4096 + v;
}

} // namespace

PlanResult PlanLane(const TrackAhead& ahead, float horizon) {
    const int wanted = std::max(kNearDecision, static_cast<int>(horizon / kFrame));
    std::vector<int> ends; // the last frame of each step
    for (int f = 0; f < wanted;)
        ends.push_back(f += f < kNearFrames ? kNearDecision : kFarDecision);
    const int frames = ends.back();
    const int steps = static_cast<int>(ends.size());
    const auto met = Foresee(ahead, frames);
    const Steering steering(ahead.ship);
    const Banking banking(ahead.ship, std::max(ahead.speed, 0.5f));
    // Beyond this the ship's volume cannot reach along x, however it banks.
    const float shipReach = (ahead.ship.halfX + ahead.ship.halfY) * 1.01f;

    Way root;
    root.x = ahead.ship.x;
    root.v = ahead.ship.velocity;
    root.target = std::clamp(static_cast<int>(std::lround(ahead.ship.target)), -1, 1);
    root.first = root.target;
    std::vector<Way> ways{root}, next;

    for (int step = 0; step < steps; ++step) {
        next.clear();
        for (const Way& way : ways) {
            for (int lane = -1; lane <= 1; ++lane) {
                Way w = way;
                if (lane != way.target) {
                    // A move costs a little, and more the later it comes: of two ways as
                    // safe, the one that moves early leaves room for what comes next.
                    w.value -= 0.05f + 0.004f * static_cast<float>(step);
                    w.target = lane;
                }
                if (step == 0)
                    w.first = lane;
                const int from = step == 0 ? 1 : ends[static_cast<std::size_t>(step - 1)] + 1;
                for (int n = from; n <= ends[static_cast<std::size_t>(step)]; ++n) {
                    steering.Step(w.x, w.v, static_cast<float>(w.target));
                    const auto& here = met[static_cast<std::size_t>(n)];
                    if (here.empty())
                        continue;
                    const WorldBox ship = banking.At(w.x, w.v);
                    for (const Met& m : here) {
                        if ((w.touched & m.bit) ||
                            std::fabs(m.box.center.x - w.x) > m.reach + shipReach ||
                            !BoxTrigger::Overlap(ship, m.box))
                            continue;
                        w.touched |= m.bit;
                        if (!m.obstacle) {
                            w.value += m.value;
                            continue;
                        }
                        // Every hit counts (a row of two volumes can hit twice); one that
                        // cannot be helped is better late (there is time to see more), but
                        // one early hit is still better than two late ones.
                        w.value -= kHit * (1.5f - 0.5f * static_cast<float>(n) / frames);
                        if (w.hits++ == 0)
                            w.firstHit = n;
                    }
                }
                w.key = KeyOf(w);
                next.push_back(w);
            }
        }
        // The same place, speed and lane by another way: keep the better of the two.
        std::sort(next.begin(), next.end(), [](const Way& a, const Way& b) {
            return a.key != b.key ? a.key < b.key : a.value > b.value;
        });
        ways.clear();
        for (std::size_t i = 0; i < next.size(); ++i)
            if (i == 0 || next[i].key != next[i - 1].key)
                ways.push_back(next[i]);
        if (ways.size() > kBeam) {
            std::partial_sort(ways.begin(), ways.begin() + kBeam, ways.end(),
                              [](const Way& a, const Way& b) { return a.value > b.value; });
            ways.resize(kBeam);
        }
    }

    const Way& best = *std::max_element(
        ways.begin(), ways.end(), [](const Way& a, const Way& b) { return a.value < b.value; });
    PlanResult result;
    result.lane = static_cast<float>(best.first);
    result.clear = best.hits == 0;
    result.firstHitTime = best.hits > 0 ? static_cast<float>(best.firstHit) * kFrame : -1.0f;
    return result;
}

} // namespace dl::app
