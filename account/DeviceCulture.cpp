/*
 * Turns tick counts into date text in one of a few built-in cultures. Current picks the culture,
 * from an override or from the environment, and remembers it; ForLocale does the matching for
 * both. Format splits the ticks into calendar fields with ToCivil and then walks the pattern run
 * by run. Cultures are handed out as references into a constant table, so keeping pointers to them
 * is fine.
 */
#include "account/DeviceCulture.h"

#include <cstdlib>
#include <optional>

namespace dl {
namespace {

constexpr std::array<std::string_view, 12> kEnglishMonths{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Order matters: the first entry is the fallback, and the first entry of a language serves its
// unlisted regions. Names must keep the two-letter, dash, region form, because ForLocale cuts them
// at fixed positions.
constexpr DeviceCulture kCultures[] = {
    {"en-US", kEnglishMonths, "M/d/yyyy h:mm:ss tt"},
    {"en-GB", kEnglishMonths, "dd/MM/yyyy HH:mm:ss"},
    {"de-DE",
     {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
      "November", "Dezember"},
     "dd.MM.yyyy HH:mm:ss"},
    {"fr-FR",
     {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre",
      "octobre", "novembre", "décembre"},
     "dd/MM/yyyy HH:mm:ss"},
    {"es-ES",
     {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre",
      "octubre", "noviembre", "diciembre"},
     "d/M/yyyy H:mm:ss"},
};

const DeviceCulture* g_override = nullptr;
const DeviceCulture* g_fromEnvironment = nullptr;

// The first variable that is set and not empty decides, even if its locale is unknown: LC_ALL=C
// gives en-US although LANG may say de_DE.
const DeviceCulture& FromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return DeviceCulture::ForLocale(value);
    return kCultures[0];
}

struct Civil {
    std::int64_t year;
    int month, day, hour, minute, second;
};

Civil ToCivil(std::int64_t ticks) {
    constexpr std::int64_t kTicksPerDay = 864000000000;
    std::int64_t days = ticks / kTicksPerDay;
    std::int64_t rest = (ticks % kTicksPerDay) / 10000000;
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder. One
    // second before it gives day 0 and -1, corrected to day -1 and 86399, which is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days from 0001-01-01 to days from 1970-01-01, then the civil-from-days algorithm.
    const std::int64_t z = days - 719162 + 719468;
    // Years are counted from March, which puts the leap day last. Tick 0 gives z = 306, so era 0,
    // yoe 0, doy 306, mp 10, then day 1, month 1 and year 1.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year that began before them, hence the added
    // 1.
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<int>(rest / 3600),
            static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
}

// Width is a minimum: 7 at width 2 becomes "07", while 2024 at width 2 stays whole.
void Number(std::string& out, std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

} // namespace

const DeviceCulture& DeviceCulture::ForLocale(std::string_view locale) {
    // "de_DE.UTF-8@euro" -> language "de", region "DE".
    locale = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t cut = locale.find_first_of("_-");
    const std::string_view language = locale.substr(0, cut);
    const std::string_view region =
        cut == std::string_view::npos ? std::string_view() : locale.substr(cut + 1);
    const DeviceCulture* languageOnly = nullptr;
    // An exact region wins at once; otherwise the language's first entry is used. "en_GB" gives
    // en-GB, "de_AT" gives de-DE, and "fr" with its empty region gives fr-FR. The comparison is
    // case-sensitive.
    for (const DeviceCulture& c : kCultures) {
        if (c.name.substr(0, 2) != language)
            continue;
        if (c.name.substr(3) == region)
            return c;
        if (!languageOnly)
            languageOnly = &c;
    }
    return languageOnly ? *languageOnly : kCultures[0];
}

const DeviceCulture& DeviceCulture::Current() {
    if (g_override)
        return *g_override;
    // Later changes to the environment go unnoticed until Override clears this pointer.
    if (!g_fromEnvironment)
        g_fromEnvironment = &FromEnvironment();
    return *g_fromEnvironment;
}

void DeviceCulture::Override(std::string_view locale) {
    g_override = locale.empty() ? nullptr : &ForLocale(locale);
    g_fromEnvironment = nullptr;
}

std::string DeviceCulture::Format(std::int64_t ticks, std::string_view pattern) const {
    const Civil c = ToCivil(ticks);
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char ch = pattern[i];
        // A run of equal characters is one field: "dd. MMMM yyyy" on 5 March 2024 in de-DE gives
        // "05. März 2024". Pattern letters cannot be escaped, so literal text must avoid them.
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == ch)
            ++run;
        switch (ch) {
        case 'd':
            Number(out, c.day, run >= 2 ? 2 : 1);
            break;
        case 'M':
            // Three letters give the full month name too; there are no short names.
            if (run >= 3)
                out += months[static_cast<std::size_t>(c.month - 1)];
            else
                Number(out, c.month, static_cast<int>(run));
            break;
        case 'y':
            Number(out, c.year, static_cast<int>(run));
            break;
        case 'H':
            Number(out, c.hour, static_cast<int>(run));
            break;
        case 'h':
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            Number(out, c.hour % 12 == 0 ? 12 : c.hour % 12, static_cast<int>(run));
            break;
        case 'm':
            Number(out, c.minute, static_cast<int>(run));
            break;
        case 's':
            Number(out, c.second, static_cast<int>(run));
            break;
        case 't':
            out += c.hour < 12 ? "AM" : "PM";
            break;
        default:
            out.append(run, ch);
            break;
        }
        i += run;
    }
    return out;
}

} // namespace dl
