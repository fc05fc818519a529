#pragma once
// The keyboard of the cloud account screen and the three fields it types into: the e-mail,
// the password and the display name of a new account. Its 28 keys change with the page (lower
// case, upper case, digits and signs); real keys reach the focused field through the same
// Type and Erase. The password field shows a dot per character and never its text; the
// texts live here only, and Clear wipes them.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class Image;
class TextLabel;

namespace scene {

class CloudKeyboard : public Component {
public:
    enum class Field { Email, Password, Name };
    enum class Page { Lower, Upper, Signs };
    static constexpr std::size_t kFields = 3;
    static constexpr std::size_t kKeys = 28;
    // What a field takes: e-mail and name as the service allows them.
    static constexpr std::size_t kMaxEmail = 254, kMaxPassword = 1024, kMaxName = 24;
    // At most this many characters of a field are shown: the end of what was typed.
    static constexpr std::size_t kShown = 44, kShownDots = 16;

    // --- configured in the scene ---
    std::array<Ref<TextLabel>, kFields> fieldTexts; // by Field
    std::array<Ref<Image>, kFields> fieldBacks;     // lit while the field has the focus
    std::array<Ref<TextLabel>, kKeys> keyLabels;    // the keys' captions

    // The characters of a page's keys, in key order.
    [[nodiscard]] static std::string_view PageKeys(Page page);

    // Types the printable characters of `keys` the focused field takes.
    void Type(std::string_view keys);
    // Types the character of key `index` on the current page.
    void TypeKey(std::size_t index);
    void Erase();
    void Focus(Field field);
    [[nodiscard]] Field Focused() const { return focus_; }
    void SetPage(Page page);
    [[nodiscard]] Page CurrentPage() const { return page_; }
    [[nodiscard]] const std::string& Text(Field field) const {
        return texts_[static_cast<std::size_t>(field)];
    }
    // Wipes one field or all of them.
    void Clear(Field field);
    void Clear();

    ~CloudKeyboard() override;

protected:
    void Awake() override;

private:
    void Show(Field field);

    std::array<std::string, kFields> texts_;
    Field focus_ = Field::Email;
    Page page_ = Page::Lower;
};

} // namespace scene
} // namespace dl
