#include "platform/TextLabel.h"

#include <algorithm>
#include <atomic>
#include <charconv>

namespace dl {

namespace {

// The end of the styling tag that starts at `i`, or npos when none does.
std::size_t TagEnd(std::string_view text, std::size_t i) {
    static constexpr std::string_view kTags[] = {"b", "i", "u", "s", "color", "size", "sup", "sub"};
    if (text[i] != '<')
        return std::string_view::npos;
    const std::size_t end = text.find('>', i);
    if (end == std::string_view::npos)
        return end;
    std::string_view name = text.substr(i + 1, end - i - 1);
    if (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    name = name.substr(0, name.find('='));
    for (std::string_view tag : kTags)
        if (name == tag)
            return end;
    return std::string_view::npos;
}

} // namespace

void TextLabel::Changed() {
    static std::atomic<std::uint64_t> next{1};
    revision_ = next.fetch_add(1, std::memory_order_relaxed);
}

void TextLabel::SetText(std::string_view text) {
    if (text == text_)
        return; // the same text: nothing to strip again
    // assign() copes with a view into the label's own text and reuses the buffer.
    text_.assign(text.data(), text.size());
    styled_ = false;
    Changed();
    if (text_.find('<') == std::string::npos)
        return;
    display_.clear();
    for (std::size_t i = 0; i < text_.size(); ++i) {
        if (const std::size_t end = TagEnd(text_, i); end != std::string_view::npos) {
            styled_ = true;
            i = end;
            continue;
        }
        display_ += text_[i];
    }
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
        styled_ = false;
        Changed();
        return;
    }
    std::string joined;
    joined.reserve(total);
    joined.append(prefix).append(number).append(suffix);
    text_.assign(joined);
    styled_ = false;
    Changed();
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
    copy->SetText(text_); // strips the tags for the copy as well
    copy->SetEnabled(Enabled());
    return copy;
}

} // namespace dl
