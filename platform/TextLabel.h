#pragma once
// A line (or block) of text on the interface. The in-run display rewrites its labels every
// second frame, so setting a text reuses the label's buffer: once it has grown to the longest
// text shown, SetText and the number setters do not allocate.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Component.h"
#include "platform/Math.h"

namespace dl {

class TextLabel : public Component {
public:
    Color color{};
    float fontSize = 36;

    [[nodiscard]] const std::string& Text() const { return text_; }
    // What is drawn: the text without its styling tags (<i>, </b>, <color=#fff>, <size=40>, ...).
    // The same string as Text() when it has none.
    [[nodiscard]] const std::string& DisplayText() const { return styled_ ? display_ : text_; }
    void SetText(std::string_view text);
    // prefix + the value in decimal digits + suffix ("+", 120, "" gives "+120").
    void SetInteger(std::int64_t value, std::string_view prefix = {}, std::string_view suffix = {});
    // prefix + the value with exactly `decimals` (0 to 9) digits after the point + suffix
    // (8, 2, "", " m/s" gives "8.00 m/s"). The point is always '.'.
    void SetFixed(double value, int decimals, std::string_view prefix = {},
                  std::string_view suffix = {});
    // Bytes the label can hold without allocating.
    [[nodiscard]] std::size_t Capacity() const { return text_.capacity(); }
    // Changes whenever the text does, and never repeats (0 before the first text), so a
    // caller that remembers it knows whether the label still shows what it last set.
    [[nodiscard]] std::uint64_t Revision() const { return revision_; }

    [[nodiscard]] std::unique_ptr<Component> Clone() const override;

private:
    void SetParts(std::string_view prefix, std::string_view number, std::string_view suffix);

    void Changed();

    std::string text_;
    std::string display_; // the text without its tags, kept only while it has some
    bool styled_ = false;
    std::uint64_t revision_ = 0;
};

} // namespace dl
