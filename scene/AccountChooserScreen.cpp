// The account chooser: the accounts of this device in four slots, a name typed on the
// on-screen keyboard for a new account, create and cancel.
#include <string>

#include "account/AccountChooser.h"
#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "presentation/UIDriver.h"
#include "scene/AccountChooserLink.h"
#include "scene/NameKeyboard.h"
#include "scene/SceneContext.h"
#include "scene/ScreenSwitcher.h"
#include "scene/Screens.h"

namespace dl::scene {

namespace N = MenuNames;

namespace {

// Layout sizes of the on-screen keyboard. KeyPlace derives the positions from them, but its
// starting height and the controls around the keyboard are fixed numbers, so check for overlap
// after a change.
constexpr int kKeyColumns = 7;
constexpr float kKeyWidth = 150, kKeyHeight = 140, kKeyGap = 20;

// Where key `index` of the keyboard goes: seven to a row from y = 1190.
Place KeyPlace(int index) {
    const int column = index % kKeyColumns, row = index / kKeyColumns;
    const float rowWidth = kKeyColumns * kKeyWidth + (kKeyColumns - 1) * kKeyGap;
    // Centres the row around x = 0. A row is 7 * 150 + 6 * 20 = 1170 wide, so column 0 sits at
    // -585 + 75 = -510, column 3 at 0 and column 6 at 510.
    const float x =
        -rowWidth / 2 + kKeyWidth / 2 + static_cast<float>(column) * (kKeyWidth + kKeyGap);
    // Rows are 160 apart. Key 26 falls in column 5 of row 3, at x = 340 and y = 1670, and ends at
    // 1810, just above the create and cancel buttons at 1850.
    return Top(x, 1190 + static_cast<float>(row) * (kKeyHeight + kKeyGap), kKeyWidth, kKeyHeight);
}

} // namespace

// Creates the objects, wires them to the chooser, the link and the keyboard, and returns pointers
// to the parts. Those pointers refer to objects in the scene, so they are valid only while the
// scene keeps them.
AccountChooserScreen BuildAccountChooserScreen(SceneContext& ctx) {
    AccountChooserScreen c;
    c.root = &ctx.Screen("AccountChooserScreen", {std::string(N::AccountChooserState)});
    c.panel = &Panel(*c.root, "ChooserPanel", Center(0, 0, 1400, 2100), palette::kPanel);
    SceneObject& panel = *c.panel;
    Label(panel, "Title", "CHOOSE AN ACCOUNT", Top(0, 60, 1300, 120), 80, palette::kAccent);

    // The controller stays active while the screen is hidden: it shows the panel while a
    // sign-in waits, and the link moves the menu there.
    SceneObject& controller = ctx.rt.CreateObject("AccountChooser", ctx.canvas);
    auto& chooser = controller.AddComponent<AccountChooser>();
    c.chooser = &chooser;
    auto& link = controller.AddComponent<AccountChooserLink>();
    link.screens = ctx.switcher;
    link.uiDriver = ctx.ui;

    // Slots start at y = 220, 370, 520 and 670; the last ends at 800, clear of the caption at 860.
    // Object names count from 1, the arrays from 0.
    for (int i = 0; i < AccountChooserScreen::kSlots; ++i) {
        const std::string name = "Account" + std::to_string(i + 1);
        c.accounts[i] = &MakeButton(panel, name, "", Top(0, 220 + 150.0f * i, 1100, 130), {});
        c.accountNames[i] = &Label(c.accounts[i]->Owner(), "Label", "", Center(0, 0, 1076, 110));
        // Buttons and labels are added in the same pass, so one index means the same slot in both
        // lists.
        chooser.accountButtons.emplace_back(*c.accounts[i]);
        chooser.accountLabels.emplace_back(*c.accountNames[i]);
    }
    MarkDefault(c.accounts[0]->Owner());

    Label(panel, "NewCaption", "NEW ACCOUNT NAME", TopLeft(150, 860, 700, 80), 44, palette::kDim);
    SceneObject& field = Panel(panel, "NameField", Top(0, 950, 1100, 120), palette::kButtonQuiet);
    c.name = &Label(field, "Name", "", Center(0, 0, 1076, 110), 64);
    c.message = &Label(panel, "Message", "", Top(0, 1090, 1300, 70), 36, palette::kAccent);

    auto& keyboard = panel.AddComponent<NameKeyboard>();
    keyboard.nameText = c.name;
    // The key handlers hold this Ref by value and look the keyboard up at each press, so a press
    // does nothing once the Ref is empty.
    Ref<NameKeyboard> keys(keyboard);
    // Relies on the letters having consecutive codes: 'A' to 'Z' become key indexes 0 to 25,
    // leaving 26 and 27 for space and erase.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string text(1, letter);
        c.keys.push_back(&MakeButton(
            panel, "Key" + text, text, KeyPlace(letter - 'A'),
            [keys, text] {
                if (NameKeyboard* k = keys.Get())
                    k->Type(text);
            },
            64, palette::kButtonQuiet));
    }
    c.keys.push_back(&MakeButton(
        panel, "KeySpace", "SPACE", KeyPlace(26),
        [keys] {
            if (NameKeyboard* k = keys.Get())
                k->Type(" ");
        },
        36, palette::kButtonQuiet));
    // Kept out of c.keys, which holds the 26 letters followed by space, 27 entries in all.
    c.erase = &MakeButton(
        panel, "KeyErase", "DEL", KeyPlace(27),
        [keys] {
            if (NameKeyboard* k = keys.Get())
                k->Erase();
        },
        48, palette::kButtonQuiet);

    c.create = &MakeButton(panel, "CreateButton", "CREATE", Top(-290, 1850, 540, 160), {}, 60);
    MarkDefault(c.create->Owner());
    c.cancel = &MakeButton(panel, "CancelButton", "CANCEL", Top(290, 1850, 540, 160), {}, 60,
                           palette::kButtonQuiet);

    chooser.chooserGO = c.panel;
    // The same label the keyboard was given above, so both components work on one name field.
    chooser.nameText = c.name;
    chooser.createButton = c.create;
    chooser.cancelButton = c.cancel;
    chooser.messageText = c.message;
    return c;
}

} // namespace dl::scene
