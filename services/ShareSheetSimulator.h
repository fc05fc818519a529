#pragma once
// A share sheet that runs on this machine. An opened sheet waits for the player: the window
// offers "copy to clipboard" (which counts as shared) and cancel, the terminal prints the text;
// tests script the result and the picked app instead. The outcome arrives through the runtime's
// main-thread queue, in a later frame than the call that settled it.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ShareSheet.h"

namespace dl {

class ShareSheetSimulator : public ShareSheet {
public:
    ShareSheetSimulator();
    ~ShareSheetSimulator() override;

    // --- scripting ---
    // The next sheet settles by itself with this result and picked app, without the player.
    void ScriptNextResult(ShareResult result, std::string targetApp);

    // --- the open sheet, for the front-ends ---
    [[nodiscard]] bool IsOpen() const { return open_.has_value(); }
    // The text on the open sheet (empty when none is open).
    [[nodiscard]] const std::string& OpenText() const;
    // "copy to clipboard": the text goes to the clipboard and the share counts as done.
    void CopyToClipboard();
    // The player picks an app that reports the share as done.
    void ShareTo(std::string targetApp);
    // The player closes the sheet.
    void Cancel();

    // --- for tests ---
    [[nodiscard]] int ShareRequests() const { return requests_; }
    [[nodiscard]] const std::string& LastText() const { return lastText_; }

    // --- ShareSheet ---
    void Share(std::string_view text, ShareCompletion completion) override;

private:
    struct Open {
        std::string text;
        ShareCompletion completion;
    };
    struct Script {
        ShareResult result;
        std::string target;
    };
    void Settle(ShareResult result, std::string target);
    static void Deliver(ShareCompletion completion, ShareResult result, std::string target);

    std::optional<Open> open_;
    std::deque<Script> scripts_;
    int requests_ = 0;
    std::string lastText_;
};

} // namespace dl
