/*
 * Process-wide services for the game: quitting, focus, opening web addresses, the platform kind
 * and a clipboard held in this process's memory. Quit and focus questions go to the current
 * Runtime, with a plain default when there is none. The opener, platform and clipboard are shared
 * variables read and written under one mutex. An address has to pass a scheme and character check
 * before it reaches the installed opener or, without one, the desktop's handler.
 */
#include "platform/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <mutex>
#include <thread>

#include "platform/Log.h"
#include "platform/Runtime.h"

extern char** environ;

namespace dl {

namespace {
std::mutex g_mutex;
Application::UrlOpener g_opener;
PlatformKind g_platform = PlatformKind::Desktop;
std::string g_clipboard;
bool g_quitWithoutRuntime = false;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// Starts the desktop's URL handler with the address as its one argument: no shell, so nothing
// in the address is ever interpreted.
bool OpenWithDesktop(const std::string& url) {
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
        0)
        return false;
    // Reaps the child on its own thread, so it leaves no zombie and the caller does not wait. True
    // therefore means that the handler was started, not that a page appeared.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}
} // namespace

void Application::Quit() {
    if (Runtime* rt = Runtime::CurrentOrNull())
        rt->RequestQuit();
    else
        g_quitWithoutRuntime = true;
}

// A request made without a runtime stays in the flag and is not handed to a runtime created later,
// which answers for itself.
bool Application::QuitRequested() {
    Runtime* rt = Runtime::CurrentOrNull();
    return rt ? rt->QuitRequested() : g_quitWithoutRuntime;
}

bool Application::HasFocus() {
    Runtime* rt = Runtime::CurrentOrNull();
    return rt ? rt->HasFocus() : true;
}

bool Application::OpenURL(std::string_view url) {
    const bool schemeOk = StartsWithNoCase(url, "https://") || StartsWithNoCase(url, "http://");
    bool clean = true;
    for (char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        // Rejects spaces and control characters; the unsigned cast lets bytes from 0x80 up pass.
        if (c <= 0x20 || c == 0x7f)
            clean = false;
    }
    if (!schemeOk || !clean) {
        Log("Refused to open an address that is not a plain http or https URL");
        return false;
    }
    // Copied under the lock but called after it is released, so an opener may use the clipboard or
    // SetUrlOpener without deadlocking.
    UrlOpener opener;
    {
        std::lock_guard lock(g_mutex);
        opener = g_opener;
    }
    const std::string address(url);
    const bool opened = opener ? opener(address) : OpenWithDesktop(address);
    if (!opened)
        Log("Could not open " + address);
    return opened;
}

void Application::SetUrlOpener(UrlOpener opener) {
    std::lock_guard lock(g_mutex);
    g_opener = std::move(opener);
}

std::string Application::VersionText() {
    return DRIFTLANE_VERSION;
}

PlatformKind Application::Platform() {
    std::lock_guard lock(g_mutex);
    return g_platform;
}

void Application::SetPlatform(PlatformKind platform) {
    std::lock_guard lock(g_mutex);
    g_platform = platform;
}

std::string Application::Clipboard() {
    std::lock_guard lock(g_mutex);
    return g_clipboard;
}

void Application::SetClipboard(std::string text) {
    std::lock_guard lock(g_mutex);
    g_clipboard = std::move(text);
}

} // namespace dl
