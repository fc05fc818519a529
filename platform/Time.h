#pragma once
// Frame time as the game reads it. All of it comes from the running Runtime's clocks, which the
// driver (the window or the headless driver) advances once per frame.
namespace dl {

class Time {
public:
    // This frame's step, multiplied by the time scale (0 while the game is frozen).
    [[nodiscard]] static float DeltaTime();
    // This frame's step on real time, whatever the time scale.
    [[nodiscard]] static float UnscaledDeltaTime();
    [[nodiscard]] static float TimeScale();
    // Clamped to [0, 100]; a NaN is ignored.
    static void SetTimeScale(float scale);
    // The scaled game clock: the sum of the scaled steps so far, in seconds.
    [[nodiscard]] static float GameTime();
    // Real seconds since the runtime started.
    [[nodiscard]] static double RealTime();
    // Frames stepped so far; the first frame is 1.
    [[nodiscard]] static long FrameCount();
};

} // namespace dl
