#pragma once
// Keeps the account of each run as the game plays it: watched frame by frame from the run
// state and the ship's counters, it knows when a run starts and how it ends, and writes one
// line per run and a summary for --runs.
#include <cstdint>
#include <string>
#include <vector>

namespace dl::headless {

struct RunRecord {
    int number = 0;
    std::int64_t score = 0;         // the best the run's score reached, banked or not
    std::int64_t bankedCommon = 0;  // what the checkpoints banked
    std::int64_t bankedPremium = 0; //
    std::int64_t coins = 0;         // coin tokens picked up
    int hits = 0;                   // obstacles hit
    int checkpoints = 0;            // checkpoints that banked something
    int resumes = 0;                // paid resumes
    double seconds = 0;             // game time played
    std::string ending;             // how it ended
};

class RunReport {
public:
    explicit RunReport(double maxRunSeconds) : cap_(maxRunSeconds) {}

    // After each frame: `playedSeconds` is the game time that frame moved the run on by.
    void Observe(double playedSeconds);
    // The game stops with a run under way: it counts, ended as `why`.
    void Cut(const char* why);

    [[nodiscard]] bool InRun() const { return inRun_; }
    [[nodiscard]] double RunSeconds() const { return current_.seconds; }
    [[nodiscard]] const std::vector<RunRecord>& Runs() const { return runs_; }

    [[nodiscard]] static std::string Line(const RunRecord& run);
    [[nodiscard]] static std::string Summary(const std::vector<RunRecord>& runs);

private:
    void Finish(std::string ending);

    double cap_;
    bool inRun_ = false;
    bool wasDead_ = false; // the last state before the menu
    bool wasPaused_ = false;
    RunRecord current_;
    std::int64_t lastTmpPremium_ = 0;
    std::int64_t lastRunScore_ = 0, lastRunPremium_ = 0;
    float lastHull_ = 0;
    std::vector<RunRecord> runs_;
};

} // namespace dl::headless
