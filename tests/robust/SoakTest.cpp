// The whole game left to the autopilot for a long stretch of game time in one process: runs
// start, die, resume and end over and over. What the game holds (objects, the scheduler's sets,
// the row registry, routines, resident memory) must stay flat, not creep up run after run.
//
// The normal suite plays a few minutes; `./test --soak` sets DRIFTLANE_SOAK_HOURS=10 and runs
// only this.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/common/Autopilot.h"
#include "app/common/TrackPicture.h"
#include "core/MoveObstacles.h"
#include "core/UpdateManager.h"
#include "ship/Ship.h"
#include "support/MainSceneFixture.h"

namespace dl {
namespace {

long ResidentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

struct Sample {
    double minutes = 0;
    std::size_t objects = 0, bucketA = 0, bucketB = 0, always = 0, registry = 0, routines = 0;
    long residentKb = 0;
    int runs = 0;
};

void Print(const char* label, const Sample& s) {
    std::printf("soak %-5s %7.1f min: %zu objects, scheduler %zu/%zu/%zu, registry %zu, "
                "%zu routines, %ld KB resident, %d runs\n",
                label, s.minutes, s.objects, s.bucketA, s.bucketB, s.always, s.registry, s.routines,
                s.residentKb, s.runs);
}

class Soak : public test::MainSceneTest {};

TEST_F(Soak, TheAutopilotPlaysForHoursAndNothingGrows) {
    const char* hours = std::getenv("DRIFTLANE_SOAK_HOURS");
    const double minutes = hours ? std::atof(hours) * 60.0 : 4.0;
    const long frames = static_cast<long>(minutes * 60.0 * 60.0);
    const long sampleEvery = std::max(1L, frames / 40);
    app::Autopilot pilot;
    scene::RunScene& run = s().run;

    using Mode = UpdateManager::UpdateMode;
    int runs = 0;
    RunState was = GameFlow::CurrentRunState();
    std::vector<Sample> samples;
    for (long f = 1; f <= frames; ++f) {
        driver().SetAxis("Horizontal", pilot.Steer(run));
        pilot.Drive(run, rt().RealTime());
        driver().Step();
        const RunState now = GameFlow::CurrentRunState();
        if (now == RunState::Playing && was == RunState::Menu)
            ++runs;
        was = now;
        if (f % sampleEvery == 0)
            samples.push_back({static_cast<double>(f) / 3600.0, rt().ObjectCount(),
                               UpdateManager::MemberCount(Mode::BucketA),
                               UpdateManager::MemberCount(Mode::BucketB),
                               UpdateManager::MemberCount(Mode::Always),
                               MoveObstacles::obstacleTransforms().size(), rt().RoutineCount(),
                               ResidentKilobytes(), runs});
    }
    ASSERT_GE(samples.size(), 8u);
    // Many runs were played, so the figures below cover starts, deaths and ends.
    EXPECT_GE(runs, static_cast<int>(minutes / 2));

    // The first quarter sets the range a healthy game moves in (the track fills and empties,
    // menus open and close); the last quarter may not leave it.
    const std::size_t quarter = samples.size() / 4;
    auto peak = [&](std::size_t from, std::size_t to, auto field) {
        std::size_t m = 0;
        for (std::size_t i = from; i < to; ++i)
            m = std::max<std::size_t>(m, static_cast<std::size_t>(field(samples[i])));
        return m;
    };
    const struct {
        const char* name;
        std::size_t (*field)(const Sample&);
    } figures[] = {
        {"objects", [](const Sample& s) { return s.objects; }},
        {"bucket A", [](const Sample& s) { return s.bucketA; }},
        {"bucket B", [](const Sample& s) { return s.bucketB; }},
        {"always", [](const Sample& s) { return s.always; }},
        {"registry", [](const Sample& s) { return s.registry; }},
        {"routines", [](const Sample& s) { return s.routines; }},
    };
    for (const auto& fig : figures) {
        const std::size_t early = peak(0, quarter, fig.field);
        const std::size_t late = peak(samples.size() - quarter, samples.size(), fig.field);
        EXPECT_LE(late, early + early / 4 + 2) << fig.name << " grew from " << early;
    }
    // Memory: a few megabytes of slack for the allocator, whatever the length. Not under the
    // address sanitizer: it keeps freed blocks in a quarantine of up to 256 MB, which fills
    // at the pace the game frees memory, so resident memory there says nothing about the game.
#if !defined(__SANITIZE_ADDRESS__)
    const long early = static_cast<long>(
        peak(0, quarter, [](const Sample& s) { return static_cast<std::size_t>(s.residentKb); }));
    EXPECT_LE(samples.back().residentKb, early + 8 * 1024) << "resident memory grew";
#endif
    Print("first", samples.front());
    Print("last", samples.back());
}

} // namespace
} // namespace dl
