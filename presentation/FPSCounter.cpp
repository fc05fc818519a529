/*
 * Update counts frames into FPS, and a routine begun in Start moves that count to FPSs and zeroes
 * it after each real second. The label therefore shows 0 as its second number until the first
 * second has passed.
 */
#include "presentation/FPSCounter.h"

#include <cmath>

#include "platform/Routine.h"
#include "platform/TextLabel.h"
#include "platform/Time.h"

namespace dl {

FPSCounter::FPSCounter() {
    WantFrameUpdates();
}

void FPSCounter::Start() {
    StartRoutine(CountSeconds());
}

Routine FPSCounter::CountSeconds() {
    for (;;) {
        co_await WaitRealSeconds{1.0f};
        FPSs = FPS;
        FPS = 0;
    }
}

void FPSCounter::Update() {
    ++FPS;
    BuildLabel(text_, Time::UnscaledDeltaTime(), FPSs);
    if (TextLabel* label = FPSText.Get())
        label->SetText(text_.View());
}

void FPSCounter::BuildLabel(LabelText& out, float unscaledDt, std::int32_t lastSecond) {
    float rate = 0.0f;
    // Zero, negative and NaN steps all fail this test and keep the rate at 0.
    if (unscaledDt > 0.0f) {
        rate = NumberFormat::RoundHalfEven(1.0f / unscaledDt);
        // A tiny step can overflow the division to infinity.
        if (!std::isfinite(rate))
            rate = 0.0f;
    }
    out.Clear().Append("FPS: ").AppendFixed(rate, 0).Append(" / ").AppendInteger(lastSecond);
}

} // namespace dl
