#pragma once
// The frame-rate display: the instantaneous rate of this frame and the frames counted in the
// last whole second of real time.
#include <cstdint>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "presentation/NumberFormat.h"

namespace dl {

class TextLabel;
class Routine;

class FPSCounter : public Component {
public:
    FPSCounter();

    // "FPS: " + 1 / unscaledDt rounded half to even + " / " + lastSecond. A frame without a
    // duration (or a broken one) shows a rate of 0.
    static void BuildLabel(LabelText& out, float unscaledDt, std::int32_t lastSecond);

    Ref<TextLabel> FPSText;
    std::int32_t FPS = 0;  // frames counted in the current second
    std::int32_t FPSs = 0; // frames counted in the last whole second

protected:
    void Start() override;
    void Update() override;

private:
    Routine CountSeconds();
    LabelText text_;
};

} // namespace dl
