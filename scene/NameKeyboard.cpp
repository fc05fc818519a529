/*
 * Edits the name in place: each call copies the label's text, changes the copy and writes it back,
 * so the label is the one place where the name is kept.
 */
#include "scene/NameKeyboard.h"

#include <string>

#include "platform/TextLabel.h"

namespace dl::scene {

void NameKeyboard::Type(std::string_view keys) {
    TextLabel* label = nameText.Get();
    if (!label)
        return;
    std::string name = label->Text();
    for (char c : keys) {
        if (name.size() >= kMaxCharacters)
            break;
        // Judged from the name so far, so capitals carry over between calls: "aDA" gives "Ada",
        // and a leading or second space is dropped.
        const bool wordStart = name.empty() || name.back() == ' ';
        if (c == ' ') {
            if (!wordStart)
                name.push_back(' ');
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // Setting bit 0x20 lowers an ASCII letter: 'A' (0x41) becomes 'a' (0x61).
            const char lower = static_cast<char>(c | 0x20);
            name.push_back(wordStart ? static_cast<char>(lower - 'a' + 'A') : lower);
        }
    }
    label->SetText(name);
}

void NameKeyboard::Erase() {
    TextLabel* label = nameText.Get();
    if (!label || label->Text().empty())
        return;
    std::string name = label->Text();
    name.pop_back();
    label->SetText(name);
}

} // namespace dl::scene
