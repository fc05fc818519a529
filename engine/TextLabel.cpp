#include "platform/TextLabel.h"

#include <algorithm>
#include <charconv>

namespace dl {

void TextLabel::SetText(std::string_view text) {
    // assign() copes with a view into the label's own text and reuses the buffer.
    text_.assign(text.data(), text.size());
}

void TextLabel::SetParts(std::string_view prefix, std::string_view number,
                         std::string_view suffix) {
    const std::size_t total = prefix.size() + number.size() + suffix.size();
    char local[256];
    if (total <= sizeof local) {
        // Built on the stack first, so a prefix or suffix viewing this label's own text is
        // read before it is overwritten.
        char* p = std::copy(prefix.begin(), prefix.end(), local);
        p = std::copy(number.begin(), number.end(), p);
        p = std::copy(suffix.begin(), suffix.end(), p);
        text_.assign(local, static_cast<std::size_t>(p - local));
        return;
    }
    std::string joined;
    joined.reserve(total);
    joined.append(prefix).append(number).append(suffix);
    text_.assign(joined);
}

void TextLabel::SetInteger(std::int64_t value, std::string_view prefix, std::string_view suffix) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    SetParts(prefix, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)),
             suffix);
}

void TextLabel::SetFixed(double value, int decimals, std::string_view prefix,
                         std::string_view suffix) {
    decimals = std::clamp(decimals, 0, 9);
    // Room for the largest double written out in full.
    char digits[330];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    const std::size_t n =
        result.ec == std::errc{} ? static_cast<std::size_t>(result.ptr - digits) : 0;
    SetParts(prefix, std::string_view(digits, n), suffix);
}

std::unique_ptr<Component> TextLabel::Clone() const {
    auto copy = std::make_unique<TextLabel>();
    copy->color = color;
    copy->fontSize = fontSize;
    copy->text_ = text_;
    copy->SetEnabled(Enabled());
    return copy;
}

} // namespace dl
