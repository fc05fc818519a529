#pragma once
// The application as the game sees it: quitting, focus, opening a web address, the version
// text, the platform and the clipboard.
#include <functional>
#include <string>
#include <string_view>

namespace dl {

enum class PlatformKind { Desktop, Android, IPhone };

class Application {
public:
    // Asks the front-end to close the game at the end of this frame.
    static void Quit();
    [[nodiscard]] static bool QuitRequested();

    [[nodiscard]] static bool HasFocus();

    // Opens an http or https address in the player's browser. Anything else (or an address with
    // control characters) is refused and logged; the address never goes through a shell.
    // Returns true when the browser was asked to open it.
    static bool OpenURL(std::string_view url);
    // Replaces how addresses are opened (tests, front-ends). An empty function restores the
    // default, which starts xdg-open with the address as its only argument.
    using UrlOpener = std::function<bool(const std::string& url)>;
    static void SetUrlOpener(UrlOpener opener);

    [[nodiscard]] static std::string VersionText();
    [[nodiscard]] static PlatformKind Platform();
    [[nodiscard]] static bool IsIPhone() { return Platform() == PlatformKind::IPhone; }
    static void SetPlatform(PlatformKind platform);

    [[nodiscard]] static std::string Clipboard();
    static void SetClipboard(std::string text);
};

} // namespace dl
