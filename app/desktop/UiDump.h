#pragma once
// The drawn interface as text, written beside a screenshot (--ui-dump) so the window tests can
// find each label's and button's place in the picture without knowing the layout.
#include <string>
#include <vector>

#include "app/desktop/InterfaceView.h"

namespace dl::desktop {

// One line per element: kind, object name, rectangle (x y width height, pixels from the
// lower left), the drawn text's box, whether a control is usable, and the text with line
// breaks as "\n". The first lines name the run state and the menu's screen (the state of the
// menu state machine's base layer). False when the file cannot be written.
bool WriteUiDump(const std::string& path, const std::vector<UiElement>& elements,
                 const char* runState, const std::string& screen);

} // namespace dl::desktop
