/*
 * Builds a record of each run by comparing the ship's global counters with their values at the
 * previous call. Observe opens a record on the first Playing frame and closes it when the state is
 * back at Menu; Cut closes it from outside. Both end in Finish, which files the record. Observe
 * must be called after every frame, since changes between two calls merge into one.
 */
#include "app/headless/RunReport.h"

#include <algorithm>
#include <cstdio>

#include "core/GameFlow.h"
#include "core/ShipGlobals.h"

namespace dl::headless {

namespace {
// Drops the fraction and does not roll minutes into hours: 125.9 gives "2:05" and 3725 gives
// "62:05".
std::string Clock(double seconds) {
    const long whole = static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}
} // namespace

void RunReport::Observe(double playedSeconds) {
    using Ship = ShipGlobals;
    const RunState state = GameFlow::CurrentRunState();
    if (!inRun_) {
        if (state != RunState::Playing)
            return;
        inRun_ = true;
        current_ = {};
        current_.number = static_cast<int>(runs_.size()) + 1;
        // The counters' present values become the baseline, so what they already hold is not
        // credited to this run.
        lastTmpPremium_ = Ship::tmpPremium;
        lastRunScore_ = Ship::runScore;
        lastRunPremium_ = Ship::runPremium;
        lastHull_ = Ship::health + Ship::shields;
        wasDead_ = wasPaused_ = false;
    }
    // Handled before the counters are read, so the record keeps what the last frame before the
    // menu left in it.
    if (state == RunState::Menu) {
        // Death outranks the cap: a ship lost after the time cap is still reported as destroyed.
        Finish(wasDead_ ? (current_.resumes > 0 ? "destroyed, resumes spent" : "destroyed")
               : current_.seconds >= cap_ ? "time cap reached"
                                          : "ended from the pause menu");
        return;
    }
    if (state == RunState::Playing)
        current_.seconds += playedSeconds;
    // Must read wasDead_ before the next statement updates it. Dead followed by three Resuming
    // frames thus counts one resume, and a countdown after a pause counts none.
    if (state == RunState::Resuming && wasDead_)
        ++current_.resumes;
    if (state != RunState::Paused)
        wasDead_ = state == RunState::Dead;

    // Only rises count; a fall just moves the baseline. From 3, the readings 5, 0, 2 add 2, 0 and
    // 2.
    if (Ship::tmpPremium > lastTmpPremium_)
        current_.coins += Ship::tmpPremium - lastTmpPremium_;
    // Both banks rising in the same frame make one checkpoint.
    if (Ship::runScore > lastRunScore_ || Ship::runPremium > lastRunPremium_)
        ++current_.checkpoints;
    const float hull = Ship::health + Ship::shields;
    // A drop of more than 1 within one frame is a hit. The baseline moves every frame, so a slow
    // drain of 0.4 a frame does not add up to one.
    if (hull < lastHull_ - 1.0f)
        ++current_.hits;
    lastTmpPremium_ = Ship::tmpPremium;
    lastRunScore_ = Ship::runScore;
    lastRunPremium_ = Ship::runPremium;
    lastHull_ = hull;
    current_.bankedCommon = std::max(current_.bankedCommon, Ship::runScore);
    current_.bankedPremium = std::max(current_.bankedPremium, Ship::runPremium);
    // Keeps the peak: with 500 banked and 120 pending it holds 620, even if the pending part is
    // lost later.
    current_.score = std::max(current_.score, Ship::runScore + Ship::tmpScore);
}

void RunReport::Cut(const char* why) {
    if (inRun_)
        Finish(why);
}

// Leaves current_ in place, so RunSeconds still tells the last run's time until another begins.
void RunReport::Finish(std::string ending) {
    current_.ending = std::move(ending);
    runs_.push_back(current_);
    inRun_ = false;
}

std::string RunReport::Line(const RunRecord& r) {
    char text[320];
    // A text too long for the buffer is cut, not overrun. The string from Clock lives until the
    // call ends, so its c_str stays valid.
    std::snprintf(text, sizeof text,
                  "run %d: score %lld, banked %lld common %lld premium, coins %lld, hits %d, "
                  "checkpoints %d, resumes %d, played %s, %s",
                  r.number, static_cast<long long>(r.score), static_cast<long long>(r.bankedCommon),
                  static_cast<long long>(r.bankedPremium), static_cast<long long>(r.coins), r.hits,
                  r.checkpoints, r.resumes, Clock(r.seconds).c_str(), r.ending.c_str());
    return text;
}

std::string RunReport::Summary(const std::vector<RunRecord>& runs) {
    RunRecord total;
    std::int64_t best = 0;
    for (const RunRecord& r : runs) {
        best = std::max(best, r.score);
        total.bankedCommon += r.bankedCommon;
        total.bankedPremium += r.bankedPremium;
        total.coins += r.coins;
        total.hits += r.hits;
        total.checkpoints += r.checkpoints;
        total.seconds += r.seconds;
    }
    char text[320];
    // The average guards against an empty list, which would divide by zero. Runs of 100 and 150
    // seconds give "4:10 (2:05 a run)".
    std::snprintf(
        text, sizeof text,
        "%zu runs: best score %lld, banked %lld common %lld premium, coins %lld, "
        "hits %d, checkpoints %d, played %s (%s a run)",
        runs.size(), static_cast<long long>(best), static_cast<long long>(total.bankedCommon),
        static_cast<long long>(total.bankedPremium), static_cast<long long>(total.coins),
        total.hits, total.checkpoints, Clock(total.seconds).c_str(),
        Clock(runs.empty() ? 0 : total.seconds / static_cast<double>(runs.size())).c_str());
    return text;
}

} // namespace dl::headless
