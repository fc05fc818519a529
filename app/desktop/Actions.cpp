#include "app/desktop/Actions.h"

#include "core/GameFlow.h"
#include "platform/Application.h"
#include "progression/Variables.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"

namespace dl::desktop {

void ApplyAction(Action action, scene::RunScene& scene) {
    GameFlow* flow = scene.flow;
    const RunState state = GameFlow::CurrentRunState();
    switch (action) {
    case Action::Start:
        // StartGame would also restart from the dead menu and drop the purse: Enter there is
        // more likely a stray key than a wish to lose it.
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

void SaveBeforeQuit() {
    if (GameFlow::Globals::gameIsRunning)
        Variables::SaveData(false);
}

} // namespace dl::desktop
