#pragma once
// The platform's share dialog: the player sees a text and picks an app to send it with, or
// closes the dialog. The outcome arrives later on the main thread, with the identifier of the
// app the player picked (empty when the platform does not say or none was picked).
#include <functional>
#include <string>
#include <string_view>

namespace dl {

enum class ShareResult { Unknown, Shared, NotShared };

// "Unknown", "Shared", "NotShared".
[[nodiscard]] std::string_view ToString(ShareResult result);

using ShareCompletion = std::function<void(ShareResult result, const std::string& targetApp)>;

class ShareSheet {
public:
    virtual ~ShareSheet();

    // The share sheet the game talks to, or nullptr when there is none.
    [[nodiscard]] static ShareSheet* Current();
    static void SetCurrent(ShareSheet* sheet);

    // Opens the dialog with `text`; `completion` runs once, in a later frame.
    virtual void Share(std::string_view text, ShareCompletion completion) = 0;
};

} // namespace dl
