/*
 * Turns the scene's active menus into lines of text, and key presses into a new selection, a
 * slider value or a typed letter. Drawing and moving each collect their own MenuList from the
 * canvas, so no list is kept between them. The event system's selection is the state they share:
 * MoveInMenu sets it, and the next RenderMenuPage reads it back to mark the row and keep it in
 * view. TypeName and the key hints both ask OpenKeyboard, so what the page promises about letters
 * matches where they go.
 */
#include "app/headless/MenuPages.h"

#include <algorithm>
#include <cctype>

#include "app/common/TrackPicture.h"
#include "app/headless/MenuList.h"
#include "app/headless/MenuView.h"
#include "core/GameFlow.h"
#include "platform/Button.h"
#include "platform/EventSystem.h"
#include "platform/SceneObject.h"
#include "platform/Slider.h"
#include "platform/TextLabel.h"
#include "scene/MainScene.h"
#include "scene/NameKeyboard.h"
#include "scene/ScreenSwitcher.h"

namespace dl::headless {

namespace {

// "BuyUpgradeMenu" -> "Buy Upgrade Menu".
std::string Spaced(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A space goes in only where a capital follows something other than a capital, so a run of
        // capitals stays whole: "HUDMenu" comes out unchanged. The unsigned char casts keep
        // isupper defined for bytes above 127.
        if (i > 0 && std::isupper(c) && !std::isupper(static_cast<unsigned char>(name[i - 1])))
            out += ' ';
        out += static_cast<char>(c);
    }
    return out;
}

// Gives nullptr when there is no panel, when it is hidden, or when it carries no keyboard. A
// hidden chooser must not swallow letters that are keys elsewhere.
scene::NameKeyboard* OpenKeyboard(const scene::MainScene& scene) {
    SceneObject* panel = scene.accountChooser.panel;
    return panel && panel->ActiveInHierarchy() ? panel->GetComponent<scene::NameKeyboard>()
                                               : nullptr;
}

std::vector<std::string> Keys(const scene::MainScene& scene, const MenuList& list) {
    bool slider = false, toggle = false, controls = false;
    for (const MenuEntry& e : list.Entries()) {
        // Unusable entries add no hint, so a page of plain labels ends up with an empty first
        // part.
        controls = controls || (e.control && e.usable);
        slider = slider || (e.kind == MenuEntry::Kind::Slider && e.usable);
        toggle = toggle || (e.kind == MenuEntry::Kind::Toggle && e.usable);
    }
    std::vector<std::string> keys;
    std::string line = controls ? "up/down choose  Enter press" : "";
    // Joins straight onto "press": with a usable toggle and slider the line reads "up/down choose
    // Enter press/switch  left/right slide".
    if (toggle)
        line += "/switch";
    if (slider)
        line += "  left/right slide";
    // Has to return before the run-state hints below, because r, p, x and space are letters of a
    // name here and not commands.
    if (OpenKeyboard(scene)) {
        // Every letter types here, q included: Ctrl-C still ends the game.
        keys.push_back(line + "  Esc cancel");
        keys.emplace_back("type a name for a new account (letters, space; backspace erases)");
        return keys;
    }
    keys.push_back(line + (line.empty() ? "" : "  ") + "Esc back  q quit");

    switch (GameFlow::CurrentRunState()) {
    case RunState::Dead: {
        // The price as the dead menu's own label shows it.
        const std::string price =
            scene.dead.resumePrice ? scene.dead.resumePrice->Text() : std::string("?");
        // The offer follows the resume button's own usable flag in the list rather than a coin
        // comparison made here, so the hint and the button drawn above it agree.
        const MenuEntry* resume =
            list.Find(scene.dead.resume ? &scene.dead.resume->Owner() : nullptr);
        if (resume && resume->usable)
            keys.push_back("r resume for " + price + " coins");
        else
            keys.push_back("a resume costs " + price + " coins: not enough to resume");
        keys.emplace_back("x end the run (what the checkpoints banked is kept)");
        break;
    }
    case RunState::Paused:
        keys.push_back("r or p resume   x end the run");
        break;
    case RunState::Menu:
        // The Menu state alone is not enough: the hint also needs the main menu itself to be up,
        // not some other screen shown in that state.
        if (scene.mainMenu.root && scene.mainMenu.root->ActiveInHierarchy())
            keys.push_back("space start a run");
        break;
    case RunState::Playing:
    case RunState::Resuming:
        break;
    }
    return keys;
}

} // namespace

bool ShowsTrack(const scene::MainScene& scene) {
    return scene.inRun.root && scene.inRun.root->ActiveInHierarchy();
}

std::vector<std::string> RenderMenuPage(const scene::MainScene& scene, int rows, int columns) {
    constexpr int kMinRows = 10, kMinColumns = 40;
    // Tested before anything is collected. A terminal of exactly 40x10 passes, while 39x24 gets
    // the message, which still goes through RenderMenu and so is cut to fit as well.
    if (rows < kMinRows || columns < kMinColumns) {
        MenuPage small;
        small.title =
            "Terminal too small: " + std::to_string(columns) + "x" + std::to_string(rows) + ",";
        small.body = {"the menus need at least " + std::to_string(kMinColumns) + "x" +
                      std::to_string(kMinRows) + "."};
        return RenderMenu(small, rows, columns);
    }
    const MenuList list =
        MenuList::Collect(*scene.canvas, scene.events ? scene.events->Selected() : nullptr);
    MenuPage page;
    const std::string state(scene.screens ? scene.screens->ShownState() : std::string_view());
    page.title = "DRIFTLANE  -  " + Spaced(state);
    page.body = list.Lines();
    // SelectedRow counts rows and focus counts body lines; they match as long as Lines gives one
    // line per row.
    page.focus = list.SelectedRow();
    page.keys = Keys(scene, list);
    return RenderMenu(page, rows, columns);
}

void MoveInMenu(scene::MainScene& scene, int step, bool horizontal) {
    if (!scene.events || !scene.canvas)
        return;
    SceneObject* selected = scene.events->Selected();
    // Left and right act on the value only if the selection is a slider that can be used. In every
    // other case they fall through and move the selection just as up and down do.
    if (horizontal && selected) {
        if (auto* slider = selected->GetComponent<Slider>(); slider && slider->IsInteractable()) {
            const float span = slider->MaxValue() - slider->MinValue();
            // A whole-number slider moves by 1, others by a tenth of their range: from 0 to 5 a
            // press moves it 0.5.
            const float by = slider->WholeNumbers() ? 1.0f : span / 10.0f;
            (void)slider->Move(slider->Value() + static_cast<float>(step) * by);
            // Leaves whatever Move answered, so a press on a slider does not also carry the
            // selection to its neighbour.
            return;
        }
    }
    const MenuList list = MenuList::Collect(*scene.canvas, selected);
    // With nothing usable on the screen Step gives nullptr, and the selection stays as it was.
    if (SceneObject* to = list.Step(selected, step))
        scene.events->SetSelected(to);
}

bool TypeName(scene::MainScene& scene, const KeyPress& press) {
    scene::NameKeyboard* keyboard = OpenKeyboard(scene);
    if (!keyboard)
        return false;
    // Must come before the test of typed: backspace arrives with typed '\0' and would be turned
    // away there.
    if (press.key == TermKey::Erase) {
        keyboard->Erase();
        return true;
    }
    // Arrows, Enter and Esc carry no character and go back to the caller. A letter may carry a
    // command too, as q does, so the caller has to offer the press here before acting on its key.
    if (!press.typed)
        return false;
    keyboard->Type(std::string(1, press.typed));
    return true;
}

std::vector<std::string> RunKeys(bool person) {
    std::vector<std::string> keys;
    if (person)
        keys.emplace_back(" arrows/a d steer  s slow down  p or Esc pause  x end run  q quit");
    else
        keys.emplace_back(" the autopilot plays   q quit");
    // The legend in two lines: the obstacle families, then the rest.
    const std::string legend = app::GlyphLegend();
    // The cut falls on the two spaces before "=:". The first line takes what precedes them and the
    // second starts at cut + 2, past them. If the mark is not found, the whole legend goes on one
    // line.
    const std::size_t cut = legend.find("  =:");
    // Appended, not `" " + substr`: GCC 12 warns (wrongly) about that form in Release builds.
    keys.emplace_back(" ").append(legend, 0, cut);
    if (cut != std::string::npos)
        keys.emplace_back(" ").append(legend, cut + 2);
    return keys;
}

} // namespace dl::headless
