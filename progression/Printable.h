#pragma once
// Text from outside (a save file, a command line, a path) made safe to print: a message built
// from it may reach a terminal or a log, where a control byte would act instead of showing.
#include <string>
#include <string_view>

namespace dl {

// `text` with every byte that would not print as itself escaped: ASCII control bytes and DEL,
// the C1 controls (U+0080 to U+009F), and bytes that are not part of well-formed UTF-8 become
// \xNN. Printable UTF-8 stays, backslashes included, so escaping twice changes nothing: every
// layer that prints outside text may escape it again.
[[nodiscard]] std::string Printable(std::string_view text);

// True when `text` is well-formed UTF-8 (no stray, overlong or surrogate sequences).
[[nodiscard]] bool IsValidUtf8(std::string_view text);

} // namespace dl
