#include "app/common/Actions.h"

#include <array>
#include <cctype>
#include <string>

#include "core/GameFlow.h"
#include "platform/Application.h"
#include "progression/Variables.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"

namespace dl::app {

void ApplyAction(Action action, scene::RunScene& scene) {
    GameFlow* flow = scene.flow;
    const RunState state = GameFlow::CurrentRunState();
    switch (action) {
    case Action::Start:
        // StartGame would also restart from the dead menu and drop the purse: a start key there
        // is more likely a stray press than a wish to lose it.
        if (flow && state == RunState::Menu)
            flow->StartGame();
        break;
    case Action::Pause:
        if (flow)
            flow->PauseGame();
        break;
    case Action::Resume:
        if (!flow)
            break;
        if (state == RunState::Dead)
            flow->PayResume();
        else
            flow->ResumeGame();
        break;
    case Action::Stop:
        // The run ends from its pause or dead menu; a run that plays is paused on the way, as a
        // player would by pausing and choosing to end it.
        if (flow && state == RunState::Playing)
            flow->PauseGame();
        if (flow)
            flow->StopGame();
        break;
    case Action::Quit:
        Application::Quit();
        break;
    case Action::Back:
        // What the display driver does with the back key while a run plays; in the menus the
        // key event alone goes to the game.
        if (flow && state == RunState::Playing)
            flow->PauseGame();
        break;
    case Action::SlowDown:
        if (scene.ship)
            scene.ship->SlowDown();
        break;
    }
}

bool SaveBeforeQuit() {
    if (GameFlow::CurrentRunState() == RunState::Menu)
        return false;
    Variables::SaveData(false);
    return true;
}

const char* RunStateLabel(RunState state) {
    // The run state's own name in capitals, as the front-ends show it.
    static const auto labels = [] {
        std::array<std::string, 5> out;
        for (int i = 0; i < 5; ++i)
            for (const char* c = RunStateName(static_cast<RunState>(i)); *c; ++c)
                out[i] += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        return out;
    }();
    return labels[static_cast<int>(state)].c_str();
}

} // namespace dl::app
