#pragma once
// The device culture for dates on the account screen: the player's locale (LC_ALL, then
// LC_TIME, then LANG) when it is one we have names for (English, German, French, Spanish),
// otherwise English (United States).
#include "core/GlobalsRegistry.h"
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dl {

struct DeviceCulture {
    std::string_view name;                   // "en-US", "de-DE", ...
    std::array<std::string_view, 12> months; // full month names, January first
    std::string_view generalPattern;         // "G": short date and long time

    // The culture of the player's locale, read once (English when unknown).
    [[nodiscard]] static const DeviceCulture& Current();
    // The culture for a locale name ("de_DE.UTF-8", "fr", "en-GB"); English when unknown.
    [[nodiscard]] static const DeviceCulture& ForLocale(std::string_view locale);
    // Makes Current() answer for this locale (empty: read the environment again). For tests.
    static void Override(std::string_view locale);
    static void ResetOverride() { Override(""); }
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&ResetOverride);

    // `ticks` (100 ns from 0001-01-01, as stored: no time zone conversion) in a pattern of
    // d, dd, M, MM, MMMM, yyyy, H, HH, h, hh, mm, ss and tt; other characters are copied.
    [[nodiscard]] std::string Format(std::int64_t ticks, std::string_view pattern) const;
};

} // namespace dl
