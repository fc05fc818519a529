#pragma once
// Finds the interface's typeface on this machine through fontconfig: a sans-serif TTF from the
// system's font packages (fonts-dejavu-core is the one scripts/setup installs).
#include <string>

namespace dl::desktop {

// The path of a font file for a bold (or regular) sans-serif face; empty when fontconfig knows
// none and none of the usual Debian paths exists.
[[nodiscard]] std::string FindInterfaceFont(bool bold = true);

} // namespace dl::desktop
