/*
 * Holds the text typed into three fields and mirrors it into the scene's labels. A key press goes
 * from TypeKey through the current page's string to Type, which asks Takes about each character
 * before storing it in texts_ and then calls Show. Focus picks the field that Type and Erase work
 * on; SetPage changes only what the keys mean. Label text is derived from texts_ and never read
 * back, so code that changes texts_ must call Show afterwards.
 */
#include "scene/CloudKeyboard.h"

#include <algorithm>

#include "platform/Image.h"
#include "platform/TextLabel.h"
#include "scene/UiKit.h"

namespace dl::scene {

namespace {

using Field = CloudKeyboard::Field;

constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz@.";
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ@.";
constexpr std::string_view kSigns = "0123456789-_+!#$%&*?=~^/:,;'";
// SetPage and TypeKey index these strings by key number, so each page needs one character per key;
// a shorter one would make substr throw in SetPage.
static_assert(kLower.size() == CloudKeyboard::kKeys && kUpper.size() == CloudKeyboard::kKeys &&
              kSigns.size() == CloudKeyboard::kKeys);

constexpr std::string_view kDot = "\xE2\x80\xA2"; // U+2022 BULLET

// Whether `field`, holding `text`, takes `c` next.
bool Takes(Field field, const std::string& text, char c) {
    // Bytes of multi-byte characters fail here whether char is signed or not. Stored text is
    // therefore one byte per character, which lets Erase drop one byte and Show cut anywhere.
    if (c < 0x20 || c > 0x7E)
        return false;
    switch (field) {
    case Field::Email:
        return c != ' ' && text.size() < CloudKeyboard::kMaxEmail;
    case Field::Password:
        return text.size() < CloudKeyboard::kMaxPassword;
    case Field::Name:
        // Single spaces between words.
        return text.size() < CloudKeyboard::kMaxName &&
               (c != ' ' || (!text.empty() && text.back() != ' '));
    }
    return false;
}

// Overwrites the characters before they go, so a password leaves nothing behind in memory.
void Wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

} // namespace

std::string_view CloudKeyboard::PageKeys(Page page) {
    switch (page) {
    case Page::Lower:
        return kLower;
    case Page::Upper:
        return kUpper;
    case Page::Signs:
        return kSigns;
    }
    return kLower;
}

CloudKeyboard::~CloudKeyboard() {
    for (std::string& text : texts_)
        Wipe(text);
}

void CloudKeyboard::Awake() {
    SetPage(page_);
    Focus(focus_);
    for (std::size_t i = 0; i < kFields; ++i)
        Show(static_cast<Field>(i));
}

void CloudKeyboard::Type(std::string_view keys) {
    // Each character is judged against the text as it stands after the previous one. "a", two
    // spaces and "b" typed into Name give "a b", and input past the limit is dropped.
    std::string& text = texts_[static_cast<std::size_t>(focus_)];
    for (char c : keys)
        if (Takes(focus_, text, c))
            text.push_back(c);
    Show(focus_);
}

void CloudKeyboard::TypeKey(std::size_t index) {
    const std::string_view keys = PageKeys(page_);
    if (index < keys.size())
        Type(keys.substr(index, 1));
}

void CloudKeyboard::Erase() {
    std::string& text = texts_[static_cast<std::size_t>(focus_)];
    if (text.empty())
        return;
    text.back() = '\0';
    text.pop_back();
    Show(focus_);
}

void CloudKeyboard::Focus(Field field) {
    focus_ = field;
    for (std::size_t i = 0; i < kFields; ++i)
        if (Image* back = fieldBacks[i].Get())
            back->color =
                i == static_cast<std::size_t>(field) ? palette::kButton : palette::kButtonQuiet;
}

void CloudKeyboard::SetPage(Page page) {
    page_ = page;
    const std::string_view keys = PageKeys(page);
    for (std::size_t i = 0; i < kKeys; ++i)
        if (TextLabel* label = keyLabels[i].Get())
            label->SetText(keys.substr(i, 1));
}

void CloudKeyboard::Clear(Field field) {
    Wipe(texts_[static_cast<std::size_t>(field)]);
    Show(field);
}

void CloudKeyboard::Clear() {
    for (std::size_t i = 0; i < kFields; ++i)
        Clear(static_cast<Field>(i));
}

void CloudKeyboard::Show(Field field) {
    // A field without a label still keeps its text; only the display is skipped.
    TextLabel* label = fieldTexts[static_cast<std::size_t>(field)].Get();
    if (!label)
        return;
    const std::string& text = texts_[static_cast<std::size_t>(field)];
    std::string shown;
    if (field == Field::Password) {
        // A 20-character password shows 16 dots, so the display stops growing there.
        for (std::size_t i = 0; i < std::min(text.size(), kShownDots); ++i)
            shown += kDot;
    } else if (text.size() > kShown) {
        // With 50 characters, the cut starts at 50 - 42 = 8: two dots plus the last 42 make 44.
        shown = ".." + text.substr(text.size() - (kShown - 2));
    } else {
        shown = text;
    }
    label->SetText(shown);
}

} // namespace dl::scene
