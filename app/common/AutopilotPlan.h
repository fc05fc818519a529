#pragma once
// The autopilot's steering: a plan over the next seconds, made the way a good player thinks
// ahead. It plays the ship forward frame by frame as the ship really moves (steering for a lane,
// easing in, banking), every row and token as it really moves (sliding blocks turning at the
// edges, bars turning, the run speeding up), and tries every way of switching lanes every few
// frames; the safest way through wins, then the one that picks up the most, then the calmest.
//
// The plan keeps the way it chose frame by frame, so it can be followed until something it did
// not see comes into view: `Matters` tells, for a volume the plan did not include, from which
// frame on a new plan should take it into account.
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/common/TrackPicture.h"
#include "platform/BoxTrigger.h"

namespace dl::app {

struct PlanResult {
    float lane = 0;          // the lane (-1, 0, 1) to steer for now
    bool clear = true;       // the plan meets no obstacle over its horizon
    float firstHitTime = -1; // seconds ahead of the first hit the best plan cannot avoid
};

// A plan's frames last 1/60 s. Its first choice holds for at least kPlanFrames frames.
inline constexpr int kPlanFrames = 3;
inline constexpr int kNever = INT_MAX;

class Planner {
public:
    enum class Effort {
        Quick, // a few ways first, all of them when those meet an obstacle
        Hard,  // all of them at once (the last plan met an obstacle: this one likely will)
    };
    // The plan over `horizon` seconds from what is ahead. A plan allocates nothing once the
    // planner has made a few.
    PlanResult Plan(const TrackAhead& ahead, Effort effort = Effort::Quick, float horizon = 2.5f);
    // Looks for a way that meets no obstacle at all, with every way the full plan keeps. When
    // there is none, the last plan (made `age` frames ago) is followed on, as from now.
    PlanResult Escape(const TrackAhead& ahead, int age, float horizon = 2.5f);
    // The last plan (made `age` frames ago) kept as far as it stays clear, with room to turn
    // before what it would meet, and only the rest planned anew: for something new far ahead.
    // A full plan when the rest meets an obstacle.
    PlanResult Amend(const TrackAhead& ahead, int age, float horizon = 2.5f);

    // Whether the search has the ship at `x`, banking at sideways velocity `v`, meet `box`, for
    // the ship and run of `ahead` (a plan over it is begun). It must say what
    // BoxTrigger::Overlap says of the ship's own volume there.
    [[nodiscard]] bool SearchMeets(const TrackAhead& ahead, float x, float v,
                                   const BoxTrigger::WorldBox& box);

    // The frames the last plan looked ahead.
    [[nodiscard]] int Frames() const { return frames_; }
    // The lane the chosen way steers for in the frame that follows `age` frames of it (age 0:
    // the frame after the plan). Past its horizon it stays in its last lane.
    [[nodiscard]] int LaneAt(int age) const;
    // Where the chosen way has the ship after `age` frames: across the track, and its velocity.
    [[nodiscard]] float XAt(int age) const;
    [[nodiscard]] float VAt(int age) const;
    // How far the rows come in `age` frames, as the plan has them.
    [[nodiscard]] float Came(int age) const;
    // The first age at which a new plan is due for the volumes the plan saw beyond its horizon:
    // a token coming into view, or an obstacle that would meet the chosen way, once it is half a
    // second inside the horizon (what comes into view meanwhile goes into the same plan).
    [[nodiscard]] int DueAt() const { return dueAt_; }
    // The same for a volume as it stands `age` frames after the plan, of which the plan saw
    // the next `seen` frames (0: a volume it never saw); kNever when the chosen way cannot
    // meet it in the frames the plan did not see, and it is no token worth taking.
    [[nodiscard]] int Matters(const TrackBox& box, int age, int seen = 0) const;

private:
    static constexpr int kEaseSteps = 256;
    static constexpr std::size_t kMaxBeam = 56;
    static constexpr std::size_t kMaxKids = 3 * kMaxBeam;
    static_assert(kMaxKids % 4 == 0, "the kids step in groups of four");

    // What the ship meets in one frame of the plan: an obstacle, or a token worth `value`.
    struct Met {
        BoxTrigger::WorldBox box;
        float reach = 0; // how far from its centre it reaches along x, at its turn
        float near = 0;  // the ship further off than this along x cannot meet it
        // Its part of the overlap test with the ship (see Meets): the ship's depth and height
        // are the same every frame, so what depends on them alone is worked out once.
        bool apart = false; // out of the ship's depth
        float dy = 0;       // its height above the ship's
        float dyAlong = 0;  // dy on its own axes
        float dyAcross = 0;
        float ownX = 0; // its own reach along its own axes
        float ownY = 0;
        std::uint64_t bit = 0; // the volume's: each counts once (it switches off when touched)
        bool obstacle = true;
        float value = 0;
        int frame = 0;
    };
    // A way through: where it has the ship, what it met, and its choices so far.
    struct Way {
        float x = 0, v = 0;
        float value = 0;
        float target = 0;          // the lane it steers for
        std::uint64_t touched = 0; // volumes met on the way
        long long key = 0;         // place, speed and lane, rounded: ways with the same key are one
        int first = 0;             // the lane it steered for first: what the plan does now
        int hits = 0;
        int firstHit = -1; // frame
        int node = -1;     // its last choice in history_
    };
    // The ways one choice makes from the ways kept, side by side: each frame steps them all.
    struct Kids {
        // Room for whole groups of four (see StepAllKids).
        std::array<float, kMaxKids> x{}, v{}, value{}, target{};
        std::array<std::uint64_t, kMaxKids> touched;
        std::array<long long, kMaxKids> key;
        std::array<int, kMaxKids> first, hits, firstHit, node;
        std::size_t size = 0;
    };
    struct Choice {
        int parent; // the choice before it, or -1
        int lane;
    };

    // The model of the game the plan plays, and what is ahead frame by frame.
    void Prepare(const TrackAhead& ahead, float horizon);
    void Foresee(const TrackAhead& ahead);
    // The way the ship is on now.
    [[nodiscard]] Way Root() const;
    // The beam search keeping `beam` ways at each choice from `root` at choice `firstStep`
    // (the frames before it kept_ plays); its best way. `clearOnly` drops the ways that meet an
    // obstacle (the best then has hits only when every way did).
    [[nodiscard]] Way Search(std::size_t beam, bool clearOnly, const Way& root, int firstStep = 0);
    [[nodiscard]] Way Search(std::size_t beam, bool clearOnly) {
        return Search(beam, clearOnly, Root());
    }
    // Quick or hard, over what Prepare set up.
    [[nodiscard]] PlanResult Choose(const TrackAhead& ahead, Effort effort);
    void LookBeyond(const TrackAhead& ahead);
    [[nodiscard]] PlanResult ResultOf(const Way& best) const;
    // Plays the ship along lanes_ into xs_ and vs_.
    void Simulate();
    // Fills in the parts of m that Meets reads, from m.box.
    void Measure(Met& m) const;
    // Steps every kid one frame, then counts what each meets in frame `n`.
    void StepKids(int n);
    // What kid `i` meets of the volumes [first, last) of frame `n`.
    void Touch(std::size_t i, int n, const Met* first, const Met* last);
    // Makes `best` the chosen way; its first `keptFrames` frames are those of kept_.
    void Follow(const Way& best, int keptFrames = 0);
    void Step(float& x, float& v, float target) const;
    void StepAllKids();
    // Every kid's key, as KeyOf has it.
    void KeyAllKids();
    // The ship's turn about z as it banks, with its reach along its own two axes.
    struct ShipTurn {
        float cosA = 1, sinA = 0;
        float ownX = 0, ownY = 0;
        bool known = false; // worked out yet
    };
    [[nodiscard]] const ShipTurn& TurnAt(float v) const;
    void LearnTurn(ShipTurn& t, int i) const;

public:
    // The ship's volume at `x` as it banks at sideways velocity `v`, for the last plan begun.
    [[nodiscard]] BoxTrigger::WorldBox ShipBox(float x, float v) const;

private:
    // Whether the ship at `x`, turned by `turn`, overlaps `m`: BoxTrigger::Overlap of the two,
    // with the same arithmetic, less what Foresee and TurnAt worked out already.
    [[nodiscard]] bool Meets(float x, const ShipTurn& turn, const Met& m) const;
    // The first frame by which the rows have come `d`, and the last before they come further.
    [[nodiscard]] int FirstFrameAt(float d) const;
    [[nodiscard]] int LastFrameAt(float d) const;

    // What the plan was made from.
    ShipView ship_;
    std::vector<float> dist_; // how far the rows have come after each frame
    float perFrame_ = 0;      // and in each frame past the table
    float maxSpeed_ = -1, rate_ = 0, capAt_ = 0, perCap_ = 0;
    std::array<float, kEaseSteps + 2> ease_{};
    // The same as pairs, each step with the next: the kids read both at once.
    alignas(16) std::array<std::array<float, 2>, kEaseSteps + 1> easePairs_{};
    int bankHalf_ = 0;
    float bankSpeed_ = 0;
    float turnHalfX_ = 0, turnHalfY_ = 0; // the ship's size the turns were tabled for
    // The ship's turn about z by sideways speed, as far as it has been needed, kept while the
    // ship's size and the run's speed (to a quarter m/s) stay the same.
    mutable std::vector<ShipTurn> turns_;
    float shipReach_ = 0; // beyond this the ship's volume cannot reach along x, however it banks
    int frames_ = 0;

    // The search.
    std::vector<int> ends_; // the last frame of each choice
    std::vector<Met> met_;  // what the ship may meet, by frame
    struct Reach {
        int box;           // in what is ahead
        int from, to;      // the frames it is met in
        std::uint64_t bit; // its own
        float value;       // a token's
    };
    std::vector<Reach> reach_;  // the volumes met, in the order they were read
    std::vector<int> metStart_; // met_[metStart_[n] .. metStart_[n + 1]) is frame n
    std::vector<int> fill_;     // where the next volume of each frame goes in met_
    std::array<Way, kMaxBeam> ways_;
    std::size_t wayCount_ = 0;
    Kids kids_;
    struct Slot {
        std::uint32_t round = 0; // the merge it was filled in
        std::uint32_t at = 0;    // a position in unique_
    };
    struct Ranked {
        std::uint64_t rank; // the lower the better
        int at;
    };
    std::array<Slot, 256> slots_{}; // the merge table
    std::uint32_t round_ = 0;
    std::array<int, kMaxKids> unique_;
    std::array<Ranked, kMaxKids> ranked_;
    std::vector<Choice> history_;
    std::vector<std::int8_t> kept_; // the last plan's lanes from now on, while amending it
    std::vector<Way> marks_;        // the last plan's way at the end of each choice

    // The chosen way, frame by frame, and a little past its horizon.
    int dueAt_ = kNever;
    std::vector<std::int8_t> lanes_;
    std::vector<float> xs_, vs_;
};

// The key the search merges ways by: place, speed and lane, rounded; below 2^26. Ways with
// the same key are one.
[[nodiscard]] long long WayKey(float x, float v, int target);
// The keys of `n` ways at once, each as WayKey has it (the lane as a whole number). Where the
// machine steps four at a time, `n` rounded up to a multiple of four is read and written.
void WayKeys(const float* x, const float* v, const float* target, long long* keys, std::size_t n);

// One plan from scratch (tests, and a caller without a Planner of its own).
[[nodiscard]] PlanResult PlanLane(const TrackAhead& ahead, float horizon = 2.5f);

} // namespace dl::app
