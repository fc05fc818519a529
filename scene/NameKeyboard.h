#pragma once
// The on-screen keyboard of the account chooser: its keys type into the name label, a name
// capitalised as it is typed ("ada lovelace" reads "Ada Lovelace"), at most kMaxCharacters
// long; only letters and single spaces between words.
#include <string_view>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class TextLabel;

namespace scene {

class NameKeyboard : public Component {
public:
    static constexpr std::size_t kMaxCharacters = 16;

    Ref<TextLabel> nameText; // configured in the scene

    // Types each letter or space of `keys` (other characters are ignored).
    void Type(std::string_view keys);
    // Removes the last character.
    void Erase();
};

} // namespace scene
} // namespace dl
