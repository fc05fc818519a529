#pragma once
// The display as the game sees it: screen and safe area in pixels, refresh rate, frame pacing
// and render scale. The window fills the read-only part; the game sets the rest and the window
// honours it.
#include "platform/Math.h"

namespace dl {

struct DisplayState {
    int screenWidth = 1080;
    int screenHeight = 2160;
    Rect safeArea{0, 0, 1080, 2160};
    double refreshRate = 60.0; // Hz; 0 when the display does not say
    int renderWidth = 1080;    // current rendering resolution
    int renderHeight = 2160;

    int targetFrameRate = -1; // -1: the platform's default
    int vSyncCount = 0;       // 0 off, 1 every refresh, 2 every second refresh
    float renderScale = 1.0f;
    int qualityLevel = 0; // index into the platform's quality levels
};

} // namespace dl
