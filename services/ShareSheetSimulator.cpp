/*
 * Plays the part of a phone's share sheet, holding at most one open sheet. Share opens it, then a
 * script or one of the player's actions closes it through Settle, and Deliver posts the result to
 * the runtime. The sheet is therefore already closed when the completion runs, which may open
 * another.
 */
#include "services/ShareSheetSimulator.h"

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Runtime.h"

namespace dl {

ShareSheetSimulator::ShareSheetSimulator() = default;
ShareSheetSimulator::~ShareSheetSimulator() = default;

void ShareSheetSimulator::ScriptNextResult(ShareResult result, std::string targetApp) {
    scripts_.push_back({result, std::move(targetApp)});
}

const std::string& ShareSheetSimulator::OpenText() const {
    // A reference is returned, so the empty text must outlive the call.
    static const std::string none;
    return open_ ? open_->text : none;
}

void ShareSheetSimulator::Share(std::string_view text, ShareCompletion completion) {
    // Refused requests are counted and recorded as well, but they use up no script.
    ++requests_;
    lastText_ = std::string(text);
    if (open_) {
        // One sheet at a time, as on a phone: the second request is turned down.
        Log("Share sheet: already open; request refused");
        Deliver(std::move(completion), ShareResult::NotShared, "");
        return;
    }
    open_ = Open{lastText_, std::move(completion)};
    if (!scripts_.empty()) {
        Script s = std::move(scripts_.front());
        scripts_.pop_front();
        Settle(s.result, std::move(s.target));
    }
}

void ShareSheetSimulator::CopyToClipboard() {
    if (!open_)
        return;
    // The copy comes first because Settle destroys the open sheet and its text.
    Application::SetClipboard(open_->text);
    Settle(ShareResult::Shared, "");
}

void ShareSheetSimulator::ShareTo(std::string targetApp) {
    if (open_)
        Settle(ShareResult::Shared, std::move(targetApp));
}

void ShareSheetSimulator::Cancel() {
    if (open_)
        Settle(ShareResult::NotShared, "");
}

// Needs an open sheet; callers check. The completion is moved out before reset would destroy it.
void ShareSheetSimulator::Settle(ShareResult result, std::string target) {
    ShareCompletion completion = std::move(open_->completion);
    open_.reset();
    Deliver(std::move(completion), result, std::move(target));
}

void ShareSheetSimulator::Deliver(ShareCompletion completion, ShareResult result,
                                  std::string target) {
    if (!completion)
        return;
    Runtime* runtime = Runtime::CurrentOrNull();
    if (!runtime) {
        Log("Share sheet: no runtime to deliver the result to; dropped");
        return;
    }
    runtime->Post([completion = std::move(completion), result, target = std::move(target)] {
        completion(result, target);
    });
}

} // namespace dl
