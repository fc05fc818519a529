/*
 * Asks fontconfig for the best match to DejaVu Sans, then checks that the answer is a regular file
 * before using it. If that fails, fixed Debian paths are tried in order, and an empty string
 * reports that nothing was found.
 */
#include "app/desktop/FontFinder.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>

namespace dl::desktop {

namespace {

std::string AskFontconfig(bool bold) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return {};
    std::string found;
    FcPattern* pattern =
        FcNameParse(reinterpret_cast<const FcChar8*>(bold ? "DejaVu Sans:bold" : "DejaVu Sans"));
    if (pattern) {
        // Only outline fonts FreeType can scale to every size the canvas asks for.
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Fontconfig needs both substitutions made on the pattern before FcFontMatch.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* file = nullptr;
            // The string belongs to the match, so it is copied into found before the match is
            // destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                found = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return found;
}

} // namespace

std::string FindInterfaceFont(bool bold) {
    std::string path = AskFontconfig(bold);
    std::error_code ec;
    // The error_code overload reports an unreadable path as false instead of throwing.
    if (!path.empty() && std::filesystem::is_regular_file(path, ec))
        return path;
    for (const char* fallback : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
        if (std::filesystem::is_regular_file(fallback, ec))
            return fallback;
    return {};
}

} // namespace dl::desktop
