#include "app/desktop/Utf8.h"

namespace dl::desktop {

char32_t NextCodePoint(std::string_view text, std::size_t& index) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(index);
    ++index;
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return kReplacementCharacter; // a stray continuation byte or an invalid lead
    }
    for (int i = 0; i < extra; ++i) {
        // A cut-off sequence consumes only what belongs to it, so the next character survives.
        if (index >= text.size() || (byte(index) & 0xC0) != 0x80)
            return kReplacementCharacter;
        value = (value << 6) | (byte(index) & 0x3F);
        ++index;
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return kReplacementCharacter;
    return value;
}

} // namespace dl::desktop
