// The cloud account screen: e-mail, password and name fields, a keyboard of three pages,
// sign in, create account and cancel, and the service's answer in the message line.
#include <string>

#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/Image.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "presentation/UIDriver.h"
#include "scene/CloudAccountPanel.h"
#include "scene/CloudKeyboard.h"
#include "scene/SceneContext.h"
#include "scene/ScreenSwitcher.h"
#include "scene/Screens.h"

namespace dl::scene {

namespace N = MenuNames;
using Field = CloudKeyboard::Field;
using Page = CloudKeyboard::Page;

namespace {

// A full row is 7 * 150 + 6 * 20 = 1170 units wide, which leaves 115 on each side of the 1400-unit
// panel.
constexpr int kKeyColumns = 7;
constexpr float kKeyWidth = 150, kKeyHeight = 140, kKeyGap = 20, kKeysTop = 870;

// Where a key spanning `span` columns from `column` of keyboard row `row` goes.
Place KeyPlace(int row, int column, int span = 1) {
    // `left` is measured from the panel's centre, while Top wants the centre of the key, hence the
    // half width added at the end. For KeyPlace(4, 3, 2) the width is 320, left is -585 + 3 * 170
    // = -75, so x is 85 and y is 870 + 4 * 160 = 1510.
    const float rowWidth = kKeyColumns * kKeyWidth + (kKeyColumns - 1) * kKeyGap;
    const float width =
        static_cast<float>(span) * kKeyWidth + static_cast<float>(span - 1) * kKeyGap;
    const float left = -rowWidth / 2 + static_cast<float>(column) * (kKeyWidth + kKeyGap);
    return Top(left + width / 2, kKeysTop + static_cast<float>(row) * (kKeyHeight + kKeyGap), width,
               kKeyHeight);
}

// The caption label MakeButton put inside `button`.
TextLabel* CaptionOf(Button& button) {
    // Takes the first child that carries a label, or gives null when there is none, so callers
    // have to check.
    for (SceneObject* child : button.Owner().Children())
        if (auto* label = child->GetComponent<TextLabel>())
            return label;
    return nullptr;
}

} // namespace

CloudAccountScreen BuildCloudAccountScreen(SceneContext& ctx) {
    CloudAccountScreen c;
    c.root = &ctx.Screen("CloudAccountScreen", {std::string(N::CloudAccountState)});
    c.panel = &Panel(*c.root, "CloudPanel", Center(0, 0, 1400, 1900), palette::kPanel);
    SceneObject& panel = *c.panel;
    Label(panel, "Title", "CLOUD ACCOUNT", Top(0, 40, 1300, 110), 72, palette::kAccent);

    auto& keyboard = panel.AddComponent<CloudKeyboard>();
    c.keyboard = &keyboard;
    Ref<CloudKeyboard> keys(keyboard);

    // The fields, each under its caption; a tap gives a field the focus.
    struct FieldRow {
        // `button` and `text` point at members of the result `c`, so the loop below can fill in
        // each field's members without a branch per field.
        Field field;
        const char* name;
        const char* caption;
        Button** button;
        TextLabel** text;
    };
    const FieldRow rows[] = {
        {Field::Email, "Email", "E-MAIL", &c.email, &c.emailText},
        {Field::Password, "Password", "PASSWORD", &c.password, &c.passwordText},
        {Field::Name, "Name", "NAME (ONLY FOR A NEW ACCOUNT)", &c.name, &c.nameText},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const FieldRow& row = rows[i];
        // The rows start at 170, 360 and 550. Each ends 170 units further down, so the last one
        // stops at 720, just above the message line at 740.
        const float top = 170 + 190.0f * static_cast<float>(i);
        Label(panel, std::string(row.name) + "Caption", row.caption, TopLeft(50, top, 900, 56), 40,
              palette::kDim);
        *row.button = &MakeButton(
            panel, std::string(row.name) + "Field", "", Top(0, top + 60, 1300, 110),
            [keys, field = row.field] {
                if (CloudKeyboard* k = keys.Get())
                    k->Focus(field);
            },
            44, palette::kButtonQuiet);
        *row.text = &Label((*row.button)->Owner(), "Text", "", Center(0, 0, 1276, 96), 44);
        // The slot comes from the field's own value and not from the loop index, so the rows can
        // be reordered on the screen without mixing up the fields.
        keyboard.fieldTexts[static_cast<std::size_t>(row.field)] = **row.text;
        keyboard.fieldBacks[static_cast<std::size_t>(row.field)] =
            *(*row.button)->Owner().GetComponent<Image>();
    }
    MarkDefault(c.email->Owner());
    c.message = &Label(panel, "Message", "", Top(0, 740, 1300, 100), 36, palette::kAccent);

    // The keyboard: four rows of seven characters, then the pages, space and delete.
    const std::string_view lower = CloudKeyboard::PageKeys(Page::Lower);
    // The index runs row by row: i = 9 becomes row 1, column 2, and the object is named Key10. The
    // captions start with the lower-case page.
    for (std::size_t i = 0; i < CloudKeyboard::kKeys; ++i) {
        const int index = static_cast<int>(i);
        Button& key = MakeButton(
            panel, "Key" + std::to_string(i + 1), lower.substr(i, 1),
            KeyPlace(index / kKeyColumns, index % kKeyColumns),
            [keys, i] {
                // The key sends its position and not its character, so one button can serve all
                // the pages.
                if (CloudKeyboard* k = keys.Get())
                    k->TypeKey(i);
            },
            64, palette::kButtonQuiet);
        c.keys.push_back(&key);
        // The keyboard needs these labels because the captions differ from page to page.
        if (TextLabel* caption = CaptionOf(key))
            keyboard.keyLabels[i] = *caption;
    }
    // The lambda itself may capture by reference, as it is used only inside this function. The
    // callbacks it creates outlive the function, so they copy `keys` and `page`.
    const auto pageKey = [&](const char* name, const char* caption, int column, Page page) {
        return &MakeButton(
            panel, name, caption, KeyPlace(4, column),
            [keys, page] {
                if (CloudKeyboard* k = keys.Get())
                    k->SetPage(page);
            },
            40);
    };
    c.lower = pageKey("PageLower", "abc", 0, Page::Lower);
    c.upper = pageKey("PageUpper", "ABC", 1, Page::Upper);
    c.signs = pageKey("PageSigns", "123", 2, Page::Signs);
    // Space is sent as text through Type, since it is not one of the numbered keys. It spans
    // columns 3 and 4, and DEL spans 5 and 6, which fills the row.
    c.space = &MakeButton(
        panel, "KeySpace", "SPACE", KeyPlace(4, 3, 2),
        [keys] {
            if (CloudKeyboard* k = keys.Get())
                k->Type(" ");
        },
        40, palette::kButtonQuiet);
    c.erase = &MakeButton(
        panel, "KeyErase", "DEL", KeyPlace(4, 5, 2),
        [keys] {
            if (CloudKeyboard* k = keys.Get())
                k->Erase();
        },
        40, palette::kButtonQuiet);

    // These three buttons get an empty callback because CloudAccountPanel::Awake attaches their
    // actions through onClick. Giving them one here as well would make a press act twice.
    c.signIn = &MakeButton(panel, "SignInButton", "SIGN IN", Top(-445, 1700, 420, 150), {}, 44);
    c.create = &MakeButton(panel, "CreateButton", "CREATE ACCOUNT", Top(0, 1700, 420, 150), {}, 44);
    c.cancel = &MakeButton(panel, "CancelButton", "CANCEL", Top(445, 1700, 420, 150), {}, 44,
                           palette::kButtonQuiet);

    // The controller stays active while the screen is hidden: it shows the panel while a
    // sign-in waits and moves the menu there.
    SceneObject& controllerObject = ctx.rt.CreateObject("CloudAccount", ctx.canvas);
    // The fields below must be set before the controller's Awake runs: it attaches the button
    // listeners there once and skips any button it cannot find.
    auto& controller = controllerObject.AddComponent<CloudAccountPanel>();
    c.controller = &controller;
    controller.panelGO = c.panel;
    controller.keyboard = keyboard;
    controller.messageText = c.message;
    controller.signInButton = c.signIn;
    controller.createButton = c.create;
    controller.cancelButton = c.cancel;
    // FollowMenu needs both the switcher and the driver. Without either one it returns at once,
    // and the menu would no longer open or close this screen by itself.
    controller.screens = ctx.switcher;
    controller.uiDriver = ctx.ui;
    return c;
}

} // namespace dl::scene
