#include "app/common/AutopilotPlan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Math.h"

namespace dl::app {

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Frames between two choices of lane: every few frames over the next moments, less often
// further ahead, where the plan is only a sketch that the next ones refine.
constexpr int kNearDecision = kPlanFrames;
constexpr int kFarDecision = 6;
constexpr int kNearFrames = 36;
constexpr std::size_t kBeam = 28;     // ways kept after each choice, the best first
constexpr std::size_t kSmallBeam = 6; // the same, for a first try that usually finds a clear way
// The same when looking only for a clear way: the ways that meet an obstacle drop out as they
// do, so it can afford to look wider.
constexpr std::size_t kEscapeBeam = 56;
constexpr std::size_t kTailBeam = 6; // for the rest of a plan amended
constexpr float kHit = 1000;
// A player keeps a little room: obstacles are read this much larger than they are.
constexpr float kRoomX = 0.0f;
constexpr float kRoomZ = 0.0f;
// The chosen way is played on in its last lane this many frames past the horizon: the ship
// has settled in it by then.
constexpr int kTail = 120;
// A plan amended keeps the last one's way up to this many frames before what it would meet.
constexpr int kTurnRoom = 60;
// A volume beyond the horizon is planned for once it is this many frames inside it: the ones
// that come into view close together make one plan, and it is still more than two seconds off.
constexpr int kGather = 30;
// How far the rows come is tabled this many frames ahead, at the last frame's pace beyond.
constexpr std::size_t kDistFrames = 512;
// The ship banks with its sideways velocity: its turn is tabled in steps of 1/kPerUnit units/s,
// for the run's speed in steps of 1/kBankSteps m/s.
constexpr float kPerUnit = 20;
constexpr float kBankSteps = 4;

using WorldBox = BoxTrigger::WorldBox;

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

// The turn of the ship's volume about z at sideways velocity `v` (less at a higher run speed).
std::pair<float, float> Turn(float v, float speed) {
    const float c = v > 0 ? std::max(v - 0.75f, 0.0f) : v < 0 ? std::min(v + 0.75f, 0.0f) : 0.0f;
    if (c == 0 || speed <= 0)
        return {1.0f, 0.0f};
    const float yaw = std::clamp(c * 100.0f / speed, -50.0f, 50.0f);
    const float roll = -std::clamp(c * 50.0f / speed, -25.0f, 25.0f);
    const Vec3 axis = Quat::FromEuler({0, yaw, roll}).Rotate({1, 0, 0});
    const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    return len > 1e-6f ? std::pair{axis.x / len, axis.y / len} : std::pair{1.0f, 0.0f};
}

// The whole number at or below `f`, without the library call a machine without a rounding
// instruction makes; far out (or not a number) it is only far out, which the keys clamp.
long long Floor(float f) {
    if (!(std::fabs(f) < 1e6f))
        return f > 0 ? 1000000 : -1000000;
    const auto t = static_cast<int>(f); // toward zero
    return t - (static_cast<float>(t) > f ? 1 : 0);
}

// Orders ways the better first: the higher value, then the lower key.
std::uint64_t RankOf(float value, long long key) {
    std::uint32_t bits = 0;
    const float v = value + 0.0f; // no negative zero
    std::memcpy(&bits, &v, sizeof bits);
    // Floats as unsigned integers in their order, then turned round: the highest first.
    bits = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    return (static_cast<std::uint64_t>(~bits) << 32) | static_cast<std::uint64_t>(key);
}

std::size_t SlotOf(long long key) {
    return static_cast<std::size_t>(
        (static_cast<unsigned long long>(key) * 0x9E3779B97F4A7C15ull) >> 56);
}

struct Turned {
    float cosA, sinA;
};
Turned TurnedBy(float angle) {
    return {std::cos(angle), std::sin(angle)};
}

// Rounds half away from zero, as lround does, without the library call.
int Round(float f) {
    if (!(std::fabs(f) < 1e6f))
        return f > 0 ? 1000000 : f < 0 ? -1000000 : 0; // far out, or not a number
    return static_cast<int>(f + (f < 0 ? -0.5f : 0.5f));
}

} // namespace

void Planner::Prepare(const TrackAhead& ahead, float horizon) {
    ship_ = ahead.ship;
    const float speed = std::max(ahead.speed, 0.5f);

    // How the ship steers: fast toward the target while far, easing in over the last part,
    // still inside a small band; the velocity closes on that at the ship's smoothing rate. The
    // easing curve is tabled over the distances where it is below the ship's top speed.
    // Both change with the upgrades only: the table is made again when they do.
    const float maxSpeed = std::max(ship_.maxSpeed, 0.0f);
    rate_ = std::min(kFrame * ship_.smoothing, 1.0f);
    if (!(maxSpeed == maxSpeed_)) {
        maxSpeed_ = maxSpeed;
        capAt_ = maxSpeed_ > 0.8f ? std::pow(maxSpeed_ - 0.8f, 1.0f / 1.6f) / 5.0f : 0.0f;
        perCap_ = capAt_ > 0 ? static_cast<float>(kEaseSteps) / capAt_ : 0.0f;
        for (int i = 0; i <= kEaseSteps; ++i) {
            const float d = capAt_ * static_cast<float>(i) / kEaseSteps;
            ease_[static_cast<std::size_t>(i)] =
                std::min(std::pow(5.0f * d, 1.6f) + 0.8f, maxSpeed_);
        }
        // From the cap on the ship moves at its top speed: the table's last step says so.
        ease_[kEaseSteps] = ease_[kEaseSteps + 1] = maxSpeed_;
        for (std::size_t i = 0; i <= kEaseSteps; ++i)
            easePairs_[i] = {ease_[i], ease_[i + 1]};
    }
    // The ship's turn for each sideways speed, worked out as the search first needs it.
    // The turn is read at the run's speed in steps of 1/kBankSteps m/s (a step turns the ship's
    // volume by less than a thousandth of a unit at its corners), so the table outlasts a plan.
    const int bankHalf = static_cast<int>(std::ceil((maxSpeed_ + 1.0f) * kPerUnit));
    const float bankSpeed = std::max(std::round(speed * kBankSteps), 1.0f) / kBankSteps;
    if (bankHalf != bankHalf_ || bankSpeed != bankSpeed_ || ship_.halfX != turnHalfX_ ||
        ship_.halfY != turnHalfY_) {
        bankHalf_ = bankHalf;
        bankSpeed_ = bankSpeed;
        turnHalfX_ = ship_.halfX;
        turnHalfY_ = ship_.halfY;
        turns_.assign(static_cast<std::size_t>(2 * bankHalf_ + 1), {});
    }
    shipReach_ = (ship_.halfX + ship_.halfY) * 1.01f;

    // How far the rows come, frame by frame, as the run's speed closes on its target and (in
    // play) the target creeps up, the way the game moves them.
    dist_.resize(kDistFrames + 1);
    dist_[0] = 0;
    float goal = ahead.goal > 0 ? ahead.goal : ahead.speed;
    float now = ahead.speed;
    for (std::size_t n = 1; n <= kDistFrames; ++n) {
        if (ahead.ramps && goal > 0)
            goal += kFrame * 0.4f / goal;
        now += (goal - now) * kFrame * 5.0f;
        dist_[n] = dist_[n - 1] + std::max(now, 0.0f) * kFrame;
    }
    if (!(dist_[kDistFrames] > 0.5f * kFrame * static_cast<float>(kDistFrames)))
        for (std::size_t n = 0; n <= kDistFrames; ++n) // a track all but standing still
            dist_[n] = 0.5f * kFrame * static_cast<float>(n);
    perFrame_ = std::max(dist_[kDistFrames] - dist_[kDistFrames - 1], 0.5f * kFrame);

    const int wanted = std::max(kNearDecision, static_cast<int>(horizon / kFrame));
    ends_.clear();
    for (int f = 0; f < wanted;)
        ends_.push_back(f += f < kNearFrames ? kNearDecision : kFarDecision);
    frames_ = ends_.back();

    Foresee(ahead);
}

PlanResult Planner::Plan(const TrackAhead& ahead, Effort effort, float horizon) {
    Prepare(ahead, horizon);
    return Choose(ahead, effort);
}

PlanResult Planner::Choose(const TrackAhead& ahead, Effort effort) {
    Way best = Search(effort == Effort::Hard ? kBeam : kSmallBeam, false);
    if (best.hits > 0 && effort == Effort::Quick)
        best = Search(kBeam, false);
    Follow(best);
    LookBeyond(ahead);
    return ResultOf(best);
}

PlanResult Planner::Escape(const TrackAhead& ahead, int age, float horizon) {
    Prepare(ahead, horizon);
    const Way best = Search(kEscapeBeam, true);
    if (best.hits == 0) {
        Follow(best);
        LookBeyond(ahead);
        return ResultOf(best);
    }
    // No way out: on along the last plan, as it is now.
    for (int n = 0; n < static_cast<int>(lanes_.size()); ++n)
        lanes_[static_cast<std::size_t>(n)] = static_cast<std::int8_t>(LaneAt(n + age));
    lanes_.resize(static_cast<std::size_t>(frames_), lanes_.empty() ? 0 : lanes_.back());
    Simulate();
    LookBeyond(ahead);
    PlanResult result;
    result.lane = static_cast<float>(LaneAt(0));
    result.clear = false;
    return result;
}

PlanResult Planner::Amend(const TrackAhead& ahead, int age, float horizon) {
    const bool had = !lanes_.empty();
    kept_.resize(static_cast<std::size_t>(std::max(frames_, 1)));
    for (std::size_t n = 0; n < kept_.size(); ++n)
        kept_[n] = static_cast<std::int8_t>(LaneAt(age + static_cast<int>(n)));
    Prepare(ahead, horizon);
    if (!had)
        return Choose(ahead, Effort::Quick);
    kept_.resize(static_cast<std::size_t>(frames_), kept_.back());

    // The last plan's way played on, to its first hit.
    const int steps = static_cast<int>(ends_.size());
    marks_.resize(ends_.size());
    Kids& k = kids_;
    const Way root = Root();
    k.size = 1;
    k.x[0] = root.x;
    k.v[0] = root.v;
    k.value[0] = 0;
    k.touched[0] = 0;
    k.hits[0] = 0;
    k.firstHit[0] = -1;
    int step = 0;
    for (int n = 1; step < steps && k.hits[0] == 0; ++step) {
        for (; n <= ends_[static_cast<std::size_t>(step)]; ++n) {
            k.target[0] = kept_[static_cast<std::size_t>(n) - 1];
            StepKids(n);
        }
        Way& mark = marks_[static_cast<std::size_t>(step)];
        mark = root;
        mark.x = k.x[0];
        mark.v = k.v[0];
        mark.value = k.value[0];
        mark.target = k.target[0];
        mark.touched = k.touched[0];
        mark.first = kept_[0];
        mark.hits = k.hits[0];
        mark.firstHit = k.firstHit[0];
        mark.node = -1;
    }
    // Kept up to the last choice that leaves room to turn before the hit (or to reach for a
    // token at the far end), the rest searched again.
    const int until = (k.hits[0] > 0 ? k.firstHit[0] : frames_) - kTurnRoom;
    int keep = -1;
    for (int s = 0; s < step && ends_[static_cast<std::size_t>(s)] <= until; ++s)
        keep = s;
    if (keep >= 0 && keep + 1 < steps) {
        const Way best = Search(kTailBeam, true, marks_[static_cast<std::size_t>(keep)], keep + 1);
        if (best.hits == 0) {
            Follow(best, ends_[static_cast<std::size_t>(keep)]);
            LookBeyond(ahead);
            return ResultOf(best);
        }
    }
    return Choose(ahead, Effort::Quick);
}

void Planner::LookBeyond(const TrackAhead& ahead) {
    // What lies beyond the horizon: when a plan should look again.
    dueAt_ = kNever;
    for (const TrackBox& b : ahead.boxes)
        if (b.z - ship_.z + (b.halfZ + ship_.halfZ) > Came(frames_))
            dueAt_ = std::min(dueAt_, Matters(b, 0, frames_));
}

PlanResult Planner::ResultOf(const Way& best) const {
    PlanResult result;
    result.lane = static_cast<float>(best.first);
    result.clear = best.hits == 0;
    result.firstHitTime = best.hits > 0 ? static_cast<float>(best.firstHit) * kFrame : -1.0f;
    return result;
}

// One frame of the ship's steering (see Plan). Past the cap (or for a distance that is not a
// number) the table's last step holds: the top speed.
void Planner::Step(float& x, float& v, float target) const {
    const float e = x - target;
    const float at = std::min(static_cast<float>(kEaseSteps), std::fabs(e) * perCap_);
    const auto j = static_cast<int>(at);
    const float f = at - static_cast<float>(j);
    const float lo = ease_[static_cast<std::size_t>(j)];
    const float a = lo + (ease_[static_cast<std::size_t>(j) + 1] - lo) * f;
    const float up = e < -0.015f ? a : 0.0f;
    const float desired = e > 0.015f ? -a : up;
    v += (desired - v) * rate_;
    x += v * kFrame;
}

// Step for every kid, four to an instruction where the machine has them: the same arithmetic
// in the same order as Step, so a way played here and one played by Step end alike. The kids'
// arrays have room for a whole last group; what is past `size` is stepped and never read.
void Planner::StepAllKids() {
    Kids& k = kids_;
#if defined(__SSE2__)
    const __m128 perCap = _mm_set1_ps(perCap_);
    const __m128 rate = _mm_set1_ps(rate_);
    const __m128 cap = _mm_set1_ps(static_cast<float>(kEaseSteps));
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
    const __m128 band = _mm_set1_ps(0.015f);
    const __m128 bandBelow = _mm_set1_ps(-0.015f);
    const __m128 frame = _mm_set1_ps(kFrame);
    const float* pairs = easePairs_.front().data();
    for (std::size_t i = 0; i < k.size; i += 4) {
        const __m128 x = _mm_loadu_ps(&k.x[i]);
        const __m128 v = _mm_loadu_ps(&k.v[i]);
        const __m128 e = _mm_sub_ps(x, _mm_loadu_ps(&k.target[i]));
        // min(a, b) is b only when b < a: a distance that is not a number goes to the cap.
        const __m128 at = _mm_min_ps(_mm_mul_ps(_mm_and_ps(e, magnitude), perCap), cap);
        const __m128i j = _mm_cvttps_epi32(at);
        alignas(16) int js[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(js), j);
        // Each kid's step and the next, as one load of a pair.
        const auto pair = [&](int n) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + 2 * n));
        };
        const __m128 p01 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(js[0]), pair(js[1])));
        const __m128 p23 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(js[2]), pair(js[3])));
        const __m128 lo = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 hi = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 f = _mm_sub_ps(at, _mm_cvtepi32_ps(j));
        const __m128 a = _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), f));
        const __m128 up = _mm_and_ps(_mm_cmplt_ps(e, bandBelow), a);
        const __m128 down = _mm_cmpgt_ps(e, band);
        const __m128 desired =
            _mm_or_ps(_mm_and_ps(down, _mm_xor_ps(a, sign)), _mm_andnot_ps(down, up));
        const __m128 nv = _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(desired, v), rate));
        _mm_storeu_ps(&k.v[i], nv);
        _mm_storeu_ps(&k.x[i], _mm_add_ps(x, _mm_mul_ps(nv, frame)));
    }
#else
    for (std::size_t i = 0; i < k.size; ++i)
        Step(k.x[i], k.v[i], k.target[i]);
#endif
}

// Every volume where it will be in each frame it overlaps the ship's depth.
void Planner::Foresee(const TrackAhead& ahead) {
    // First the frames each volume is met in, then each frame's volumes in the order they were
    // read, straight into their place.
    reach_.clear();
    metStart_.assign(static_cast<std::size_t>(frames_) + 2, 0);
    int bit = 0;
    for (std::size_t at = 0; at < ahead.boxes.size(); ++at) {
        const TrackBox& b = ahead.boxes[at];
        const float value = b.obstacle ? 0 : TokenValue(b, ship_);
        if (!b.obstacle && value == 0)
            continue; // a checkpoint
        const float halfZ = b.halfZ + (b.obstacle ? kRoomZ : 0.0f);
        const float reach = halfZ + ship_.halfZ;
        const int from = FirstFrameAt(b.z - ship_.z - reach);
        const int to = std::min(frames_, LastFrameAt(b.z - ship_.z + reach));
        if (from > to || bit >= 64)
            continue; // out of reach, or more than a plan can tell apart
        reach_.push_back({static_cast<int>(at), from, to, std::uint64_t{1} << bit++, value});
        for (int n = from; n <= to; ++n)
            ++metStart_[static_cast<std::size_t>(n) + 1];
    }
    for (std::size_t n = 1; n < metStart_.size(); ++n)
        metStart_[n] += metStart_[n - 1];
    met_.resize(static_cast<std::size_t>(metStart_.back()));
    fill_.assign(metStart_.begin(), metStart_.end());
    for (const Reach& r : reach_) {
        const TrackBox& b = ahead.boxes[static_cast<std::size_t>(r.box)];
        const float room = b.obstacle ? kRoomX : 0.0f;
        const float halfZ = b.halfZ + (b.obstacle ? kRoomZ : 0.0f);
        const Turned still = TurnedBy(b.angle);
        // A sliding row goes the way it goes and turns once past an outer lane, frame by frame.
        float rowX = b.rowX;
        float slide = b.slide;
        for (int n = 1; n <= r.to; ++n) {
            if (slide != 0) {
                rowX += slide * kFrame;
                if ((slide < 0 && rowX < -1.0f) || (slide > 0 && rowX > 1.0f))
                    slide = -slide;
            }
            if (n < r.from)
                continue;
            Met& m = met_[static_cast<std::size_t>(fill_[static_cast<std::size_t>(n)]++)];
            m = Met{};
            m.box = {{b.x + (rowX - b.rowX), b.y, b.z - Came(n)},
                     b.halfX + room,
                     b.halfY + room,
                     halfZ,
                     still.cosA,
                     still.sinA};
            if (b.spin != 0) {
                const float angle = b.angle + b.spin * kFrame * static_cast<float>(n);
                m.box.cosA = std::cos(angle);
                m.box.sinA = std::sin(angle);
            }
            Measure(m);
            m.bit = r.bit;
            m.obstacle = b.obstacle;
            m.value = r.value;
            m.frame = n;
        }
    }
}

const Planner::ShipTurn& Planner::TurnAt(float v) const {
    const int i = std::clamp(Round(v * kPerUnit), -bankHalf_, bankHalf_);
    ShipTurn& t = turns_[static_cast<std::size_t>(i + bankHalf_)];
    if (!t.known) [[unlikely]]
        LearnTurn(t, i);
    return t;
}

void Planner::Measure(Met& m) const {
    const WorldBox& w = m.box;
    m.reach = std::fabs(w.cosA) * w.halfX + std::fabs(w.sinA) * w.halfY;
    m.near = m.reach + shipReach_;
    m.apart = std::fabs(ship_.z - w.center.z) > ship_.halfZ + w.halfZ;
    m.dy = w.center.y - ship_.y;
    m.dyAlong = m.dy * w.sinA;
    m.dyAcross = m.dy * w.cosA;
    m.ownX = w.halfX * std::fabs(w.cosA * w.cosA + w.sinA * w.sinA) +
             w.halfY * std::fabs(-w.sinA * w.cosA + w.cosA * w.sinA);
    m.ownY = w.halfX * std::fabs(w.cosA * -w.sinA + w.sinA * w.cosA) +
             w.halfY * std::fabs(-w.sinA * -w.sinA + w.cosA * w.cosA);
}

bool Planner::SearchMeets(const TrackAhead& ahead, float x, float v, const WorldBox& box) {
    Prepare(ahead, 2.5f);
    Met m;
    m.box = box;
    Measure(m);
    return std::fabs(box.center.x - x) <= m.near && Meets(x, TurnAt(v), m);
}

#if defined(__SSE2__)
namespace {

// a where it is within [lo, hi], else the bound it passed.
__m128i Clamp(__m128i a, __m128i lo, __m128i hi) {
    const __m128i below = _mm_cmplt_epi32(a, lo);
    a = _mm_or_si128(_mm_and_si128(below, lo), _mm_andnot_si128(below, a));
    const __m128i above = _mm_cmpgt_epi32(a, hi);
    return _mm_or_si128(_mm_and_si128(above, hi), _mm_andnot_si128(above, a));
}

// One part of a key, four at a time: Floor(f) + 1000 clamped to [0, 4095]. Far out it is the
// bound on its side, and 0 for what is not a number, as Floor and the clamp have it.
__m128i KeyPart(__m128 f) {
    const __m128i t = _mm_cvttps_epi32(f); // toward zero
    const __m128i whole = _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), f)));
    const __m128i part = Clamp(_mm_add_epi32(whole, _mm_set1_epi32(1000)), _mm_setzero_si128(),
                               _mm_set1_epi32(4095));
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 far = _mm_cmpnlt_ps(_mm_and_ps(f, magnitude), _mm_set1_ps(1e6f));
    const __m128 high = _mm_cmpge_ps(f, _mm_set1_ps(1e6f));
    return _mm_or_si128(_mm_andnot_si128(_mm_castps_si128(far), part),
                        _mm_and_si128(_mm_castps_si128(high), _mm_set1_epi32(4095)));
}

} // namespace
#endif

void Planner::KeyAllKids() {
    Kids& k = kids_;
    WayKeys(k.x.data(), k.v.data(), k.target.data(), k.key.data(), k.size);
}

void Planner::StepKids(int n) {
    Kids& k = kids_;
    StepAllKids();
    const int mFrom = metStart_[static_cast<std::size_t>(n)];
    const int mTo = metStart_[static_cast<std::size_t>(n) + 1];
    if (mFrom == mTo)
        return;
    const Met* const first = met_.data() + mFrom;
    const Met* const last = met_.data() + mTo;
#if defined(__SSE2__)
    // Four kids at a time: most are nowhere near any volume of the frame.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (std::size_t i = 0; i < k.size; i += 4) {
        const __m128 x = _mm_loadu_ps(&k.x[i]);
        __m128 near = _mm_setzero_ps();
        for (const Met* m = first; m != last; ++m)
            near = _mm_or_ps(
                near,
                _mm_cmple_ps(_mm_and_ps(_mm_sub_ps(_mm_set1_ps(m->box.center.x), x), magnitude),
                             _mm_set1_ps(m->near)));
        auto lanes = static_cast<unsigned>(_mm_movemask_ps(near));
        if (k.size - i < 4)
            lanes &= (1u << (k.size - i)) - 1;
        for (; lanes != 0; lanes &= lanes - 1)
            Touch(i + static_cast<std::size_t>(__builtin_ctz(lanes)), n, first, last);
    }
#else
    for (std::size_t i = 0; i < k.size; ++i) {
        const float x = k.x[i];
        bool near = false;
        for (const Met* m = first; m != last && !near; ++m)
            near = std::fabs(m->box.center.x - x) <= m->near;
        if (near)
            Touch(i, n, first, last);
    }
#endif
}

void Planner::Touch(std::size_t i, int n, const Met* first, const Met* last) {
    Kids& k = kids_;
    const float x = k.x[i];
    const ShipTurn* turn = nullptr; // looked up once a volume is near enough to need it
    for (const Met* mp = first; mp != last; ++mp) {
        const Met& m = *mp;
        if ((k.touched[i] & m.bit) || m.apart || std::fabs(m.box.center.x - x) > m.near)
            continue;
        if (!turn)
            turn = &TurnAt(k.v[i]);
        if (!Meets(x, *turn, m))
            continue;
        k.touched[i] |= m.bit;
        if (!m.obstacle) {
            k.value[i] += m.value;
            continue;
        }
        // Every hit counts (a row of two volumes can hit twice); one that cannot be helped is
        // better late (there is time to see more), but one early hit is still better than two
        // late ones.
        k.value[i] -= kHit * (1.5f - 0.5f * static_cast<float>(n) / static_cast<float>(frames_));
        if (k.hits[i]++ == 0)
            k.firstHit[i] = n;
    }
}

Planner::Way Planner::Root() const {
    Way root;
    root.x = ship_.x;
    root.v = ship_.velocity;
    root.target = static_cast<float>(std::clamp(Round(ship_.target), -1, 1));
    root.first = static_cast<int>(root.target);
    return root;
}

Planner::Way Planner::Search(std::size_t beam, bool clearOnly, const Way& root, int firstStep) {
    beam = std::min(beam, kMaxBeam);
    const int steps = static_cast<int>(ends_.size());
    history_.clear();
    ways_[0] = root;
    wayCount_ = 1;
    Kids& k = kids_;

    for (int step = firstStep; step < steps; ++step) {
        // Every way kept, on in each lane.
        // A move costs a little, and more the later it comes: of two ways as safe, the one that
        // moves early leaves room for what comes next.
        const float moveCost = 0.05f + 0.004f * static_cast<float>(step);
        k.size = 3 * wayCount_;
        for (std::size_t p = 0; p < wayCount_; ++p) {
            const Way& way = ways_[p];
            for (std::size_t l = 0; l < 3; ++l) {
                const std::size_t i = 3 * p + l;
                const auto lane = static_cast<int>(l) - 1;
                const auto target = static_cast<float>(lane);
                k.x[i] = way.x;
                k.v[i] = way.v;
                k.value[i] = target != way.target ? way.value - moveCost : way.value;
                k.target[i] = target;
                k.touched[i] = way.touched;
                k.first[i] = step == 0 ? lane : way.first;
                k.hits[i] = way.hits;
                k.firstHit[i] = way.firstHit;
                k.node[i] = way.node;
            }
        }
        const int from = step == 0 ? 1 : ends_[static_cast<std::size_t>(step - 1)] + 1;
        for (int n = from; n <= ends_[static_cast<std::size_t>(step)]; ++n)
            StepKids(n);

        // The same place, speed and lane by another way: keep the better of the two. A slot
        // of the merge table counts only when it was filled in this round.
        std::size_t uniqueCount = 0;
        if (++round_ == 0) {
            slots_.fill({});
            round_ = 1;
        }
        KeyAllKids();
        for (std::size_t i = 0; i < k.size; ++i) {
            if (clearOnly && k.hits[i] > 0)
                continue;
            for (std::size_t s = SlotOf(k.key[i]);; s = (s + 1) % slots_.size()) {
                Slot& slot = slots_[s];
                if (slot.round != round_) {
                    slot = {round_, static_cast<std::uint32_t>(uniqueCount)};
                    unique_[uniqueCount++] = static_cast<int>(i);
                    break;
                }
                int& held = unique_[slot.at];
                if (k.key[static_cast<std::size_t>(held)] == k.key[i]) {
                    if (k.value[i] > k.value[static_cast<std::size_t>(held)])
                        held = static_cast<int>(i);
                    break;
                }
            }
        }
        if (uniqueCount == 0) { // every way met an obstacle
            Way none;
            none.hits = 1;
            return none;
        }
        // The best `beam` by value; of equal values the lower key, so ties go the same way
        // every time.
        const auto kept = std::min(uniqueCount, beam);
        if (uniqueCount > beam) {
            for (std::size_t u = 0; u < uniqueCount; ++u) {
                const auto i = static_cast<std::size_t>(unique_[u]);
                ranked_[u] = {RankOf(k.value[i], k.key[i]), unique_[u]};
            }
            std::nth_element(ranked_.begin(), ranked_.begin() + static_cast<std::ptrdiff_t>(beam),
                             ranked_.begin() + static_cast<std::ptrdiff_t>(uniqueCount),
                             [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
            for (std::size_t w = 0; w < kept; ++w)
                unique_[w] = ranked_[w].at;
        }
        // Each way kept remembers the lane it chose here, for following it afterwards.
        for (std::size_t w = 0; w < kept; ++w) {
            const auto i = static_cast<std::size_t>(unique_[w]);
            history_.push_back({k.node[i], static_cast<int>(k.target[i])});
            ways_[w] = {k.x[i],        k.v[i],
                        k.value[i],    k.target[i],
                        k.touched[i],  k.key[i],
                        k.first[i],    k.hits[i],
                        k.firstHit[i], static_cast<int>(history_.size()) - 1};
        }
        wayCount_ = kept;
    }
    const Way* best = &ways_[0];
    for (std::size_t w = 1; w < wayCount_; ++w) {
        const Way& way = ways_[w];
        if (way.value > best->value || (way.value == best->value && way.key < best->key))
            best = &way;
    }
    return *best;
}

void Planner::Follow(const Way& best, int keptFrames) {
    const int steps = static_cast<int>(ends_.size());
    lanes_.assign(static_cast<std::size_t>(frames_), 0);
    std::copy_n(kept_.begin(), keptFrames, lanes_.begin());
    int node = best.node;
    for (int step = steps - 1; step >= 0 && node >= 0; --step) {
        const Choice& c = history_[static_cast<std::size_t>(node)];
        const int from = step == 0 ? 1 : ends_[static_cast<std::size_t>(step - 1)] + 1;
        for (int n = from; n <= ends_[static_cast<std::size_t>(step)]; ++n)
            lanes_[static_cast<std::size_t>(n - 1)] = static_cast<std::int8_t>(c.lane);
        node = c.parent;
    }
    Simulate();
}

void Planner::Simulate() {
    // The ship along the way, exactly as the search played it, then settling in its last lane.
    const std::size_t all = static_cast<std::size_t>(frames_ + kTail) + 1;
    xs_.resize(all);
    vs_.resize(all);
    float x = ship_.x, v = ship_.velocity;
    xs_[0] = x;
    vs_[0] = v;
    for (std::size_t n = 1; n < all; ++n) {
        Step(x, v, static_cast<float>(LaneAt(static_cast<int>(n) - 1)));
        xs_[n] = x;
        vs_[n] = v;
    }
}

int Planner::LaneAt(int age) const {
    if (lanes_.empty())
        return 0;
    return lanes_[static_cast<std::size_t>(std::clamp(age, 0, frames_ - 1))];
}

float Planner::XAt(int age) const {
    if (xs_.empty())
        return ship_.x;
    return xs_[static_cast<std::size_t>(std::clamp(age, 0, static_cast<int>(xs_.size()) - 1))];
}

float Planner::VAt(int age) const {
    if (vs_.empty())
        return ship_.velocity;
    return vs_[static_cast<std::size_t>(std::clamp(age, 0, static_cast<int>(vs_.size()) - 1))];
}

float Planner::Came(int age) const {
    if (age <= 0 || dist_.empty())
        return 0;
    if (age <= static_cast<int>(kDistFrames))
        return dist_[static_cast<std::size_t>(age)];
    return dist_[kDistFrames] + perFrame_ * static_cast<float>(age - static_cast<int>(kDistFrames));
}

int Planner::FirstFrameAt(float d) const {
    if (d > dist_[kDistFrames])
        return static_cast<int>(kDistFrames) +
               static_cast<int>(std::ceil((d - dist_[kDistFrames]) / perFrame_));
    return static_cast<int>(std::lower_bound(dist_.begin() + 1, dist_.end(), d) - dist_.begin());
}

int Planner::LastFrameAt(float d) const {
    if (d >= dist_[kDistFrames])
        return static_cast<int>(kDistFrames) +
               static_cast<int>(std::floor((d - dist_[kDistFrames]) / perFrame_));
    return static_cast<int>(std::upper_bound(dist_.begin(), dist_.end(), d) - dist_.begin()) - 1;
}

void Planner::LearnTurn(ShipTurn& t, int i) const {
    const auto [cosA, sinA] = Turn(static_cast<float>(i) / kPerUnit, bankSpeed_);
    const float hx = ship_.halfX, hy = ship_.halfY;
    t.cosA = cosA;
    t.sinA = sinA;
    t.ownX = hx * std::fabs(cosA * cosA + sinA * sinA) + hy * std::fabs(-sinA * cosA + cosA * sinA);
    t.ownY =
        hx * std::fabs(cosA * -sinA + sinA * cosA) + hy * std::fabs(-sinA * -sinA + cosA * cosA);
    t.known = true;
}

WorldBox Planner::ShipBox(float x, float v) const {
    if (turns_.empty()) // no plan begun: the ship as it stands
        return {{x, ship_.y, ship_.z}, ship_.halfX, ship_.halfY, ship_.halfZ, 1.0f, 0.0f};
    const ShipTurn& t = TurnAt(v);
    return {{x, ship_.y, ship_.z}, ship_.halfX, ship_.halfY, ship_.halfZ, t.cosA, t.sinA};
}

// The separating axes of BoxTrigger::Overlap in its order (the ship's two, then the volume's),
// each term as it has it.
bool Planner::Meets(float x, const ShipTurn& t, const Met& m) const {
    if (m.apart)
        return false;
    const WorldBox& b = m.box;
    const float dx = b.center.x - x;
    const float dy = m.dy;
    const float ac = t.cosA, as = t.sinA, bc = b.cosA, bs = b.sinA;
    const float ahx = ship_.halfX, ahy = ship_.halfY, bhx = b.halfX, bhy = b.halfY;
    // The ship's axes: its own reach is known, the volume's is not.
    if (std::fabs(dx * ac + dy * as) >
        t.ownX + (bhx * std::fabs(bc * ac + bs * as) + bhy * std::fabs(-bs * ac + bc * as)))
        return false;
    if (std::fabs(dx * -as + dy * ac) >
        t.ownY + (bhx * std::fabs(bc * -as + bs * ac) + bhy * std::fabs(-bs * -as + bc * ac)))
        return false;
    // The volume's axes: the other way round.
    if (std::fabs(dx * bc + m.dyAlong) >
        (ahx * std::fabs(ac * bc + as * bs) + ahy * std::fabs(-as * bc + ac * bs)) + m.ownX)
        return false;
    if (std::fabs(dx * -bs + m.dyAcross) >
        (ahx * std::fabs(ac * -bs + as * bc) + ahy * std::fabs(-as * -bs + ac * bc)) + m.ownY)
        return false;
    return true;
}

int Planner::Matters(const TrackBox& b, int age, int seen) const {
    const float value = b.obstacle ? 0 : TokenValue(b, ship_);
    if (!b.obstacle && value == 0)
        return kNever; // a checkpoint
    const float room = b.obstacle ? kRoomX : 0.0f;
    const float halfZ = b.halfZ + (b.obstacle ? kRoomZ : 0.0f);
    const float reach = halfZ + ship_.halfZ;
    const int from = FirstFrameAt(b.z - ship_.z - reach);
    const int to = LastFrameAt(b.z - ship_.z + reach);
    // A plan made now would see frame n (from now) once it is within its horizon; it is due once
    // the volume is kGather frames inside.
    const auto dueFor = [&](int n) { return age + std::max(0, n - (frames_ - kGather)); };
    if (!b.obstacle)
        return from > seen && from <= to ? dueFor(from) : kNever;
    const Turned still = TurnedBy(b.angle);
    float rowX = b.rowX;
    float slide = b.slide;
    // A row that does not slide needs no walk through the frames it is not met in.
    for (int n = slide != 0 ? 1 : std::max(from, seen + 1); n <= to; ++n) {
        if (slide != 0) {
            rowX += slide * kFrame;
            if ((slide < 0 && rowX < -1.0f) || (slide > 0 && rowX > 1.0f))
                slide = -slide;
        }
        if (n < from || n <= seen)
            continue;
        const Turned turned =
            b.spin != 0 ? TurnedBy(b.angle + b.spin * kFrame * static_cast<float>(n)) : still;
        const WorldBox box{{b.x + (rowX - b.rowX), b.y, b.z - Came(n)},
                           b.halfX + room,
                           b.halfY + room,
                           halfZ,
                           turned.cosA,
                           turned.sinA};
        const float boxReach = std::fabs(box.cosA) * box.halfX + std::fabs(box.sinA) * box.halfY;
        const float x = XAt(age + n);
        if (std::fabs(box.center.x - x) <= boxReach + shipReach_ &&
            BoxTrigger::Overlap(ShipBox(x, VAt(age + n)), box))
            return dueFor(n);
    }
    return kNever;
}

// Below 2^26: a way's key and its value rank it in one 64-bit number.
long long WayKey(float x, float v, int target) {
    const auto kx = std::clamp(Floor(x * 20.0f) + 1000, 0LL, 4095LL);
    const auto kv = std::clamp(Floor(v * 4.0f) + 1000, 0LL, 4095LL);
    return ((static_cast<long long>(std::clamp(target, -1, 1)) + 1) * 4096 + kx) * 4096 + kv;
}

void WayKeys(const float* x, const float* v, const float* target, long long* keys, std::size_t n) {
#if defined(__SSE2__)
    // The keys are worked out in 32 bits, then widened.
    const __m128i one = _mm_set1_epi32(1);
    for (std::size_t i = 0; i < n; i += 4) {
        const __m128i kx = KeyPart(_mm_mul_ps(_mm_loadu_ps(x + i), _mm_set1_ps(20.0f)));
        const __m128i kv = KeyPart(_mm_mul_ps(_mm_loadu_ps(v + i), _mm_set1_ps(4.0f)));
        const __m128i lane = _mm_add_epi32(
            Clamp(_mm_cvttps_epi32(_mm_loadu_ps(target + i)), _mm_set1_epi32(-1), one), one);
        // ((lane * 4096 + kx) * 4096 + kv), by shifts: every term is small and not negative.
        const __m128i key =
            _mm_add_epi32(_mm_slli_epi32(_mm_add_epi32(_mm_slli_epi32(lane, 12), kx), 12), kv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + i),
                         _mm_unpacklo_epi32(key, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + i + 2),
                         _mm_unpackhi_epi32(key, _mm_setzero_si128()));
    }
#else
    for (std::size_t i = 0; i < n; ++i)
        keys[i] = WayKey(x[i], v[i], static_cast<int>(target[i]));
#endif
}

PlanResult PlanLane(const TrackAhead& ahead, float horizon) {
    Planner planner;
    return planner.Plan(ahead, Planner::Effort::Quick, horizon);
}

} // namespace dl::app
