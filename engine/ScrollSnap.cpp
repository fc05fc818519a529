/*
 * Scrolls a row of equally wide pages sideways and brings it to rest on one of them. Page n rests
 * at x = -n * width, and position changes normally pass through SetContentX, which tells the
 * listeners. A drag moves the content directly, and its end picks a page and calls GoToPage, which
 * starts an eased move that Update carries on frame by frame. dragging_ and moving_ exclude each
 * other: starting one ends the other.
 */
#include "platform/ScrollSnap.h"

#include <algorithm>
#include <cmath>

#include "platform/CanvasGroup.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"

namespace dl {

ScrollSnap::ScrollSnap() {
    WantFrameUpdates();
}

// Counts the children that have a page's place: those switched off or about to be destroyed do
// not.
int ScrollSnap::PageCount() const {
    const ScreenRect* rect = content.Get();
    if (!rect)
        return 0;
    int n = 0;
    for (const SceneObject* child : rect->Owner().Children())
        n += child->ActiveSelf() && !child->IsDestroyPending() ? 1 : 0;
    return n;
}

float ScrollSnap::PageWidth() const {
    if (pageWidth > 0)
        return pageWidth;
    const ScreenRect* own = Owner().GetComponent<ScreenRect>();
    return own ? own->Size().x : 0.0f;
}

int ScrollSnap::ClampPage(int page) const {
    return std::clamp(page, 0, std::max(PageCount() - 1, 0));
}

Vec2 ScrollSnap::NormalizedPosition() const {
    const ScreenRect* rect = content.Get();
    const int pages = PageCount();
    const float width = PageWidth();
    // With fewer than two pages there is no distance to travel, and the division below would be by
    // zero.
    if (!rect || pages < 2 || width <= 0)
        return {};
    return {-rect->anchoredPosition.x / (static_cast<float>(pages - 1) * width), 0};
}

void ScrollSnap::SetContentX(float x) {
    ScreenRect* rect = content.Get();
    if (!rect || rect->anchoredPosition.x == x)
        return;
    rect->anchoredPosition.x = x;
    onValueChanged.Invoke(NormalizedPosition());
}

void ScrollSnap::MoveTo(float x) {
    const ScreenRect* rect = content.Get();
    if (!rect)
        return;
    // A NaN duration is treated as no duration: no elapsed time would ever compare as having
    // reached it, so the move could not end.
    if (snapDuration <= 0 || std::isnan(snapDuration)) {
        moving_ = false;
        SetContentX(x);
        return;
    }
    from_ = rect->anchoredPosition.x;
    to_ = x;
    elapsed_ = 0;
    moving_ = from_ != to_;
    moveFrame_ = Owner().GetRuntime().FrameCount();
}

// Clamps first, so listeners get a valid page, and stays silent when the page is the current one.
void ScrollSnap::SetCurrentPage(int page) {
    page = ClampPage(page);
    if (page == current_)
        return;
    current_ = page;
    onPageChanged.Invoke(current_);
}

void ScrollSnap::GoToPage(int page) {
    if (!content) {
        Log("ScrollSnap " + Owner().Name() + " has no content");
        return;
    }
    if (PageCount() == 0)
        return;
    const float width = PageWidth();
    if (width <= 0) {
        Log("ScrollSnap " + Owner().Name() + " has no page width");
        return;
    }
    dragging_ = false;
    SetCurrentPage(page);
    // Reads current_ rather than the argument because SetCurrentPage has clamped it. Listeners of
    // onPageChanged have run by now, before the content moves.
    MoveTo(-static_cast<float>(current_) * width);
}

void ScrollSnap::Advance(float dt) {
    if (!moving_ || !(dt > 0))
        return;
    elapsed_ += dt;
    if (elapsed_ >= snapDuration) {
        // Cleared before the position is set, so a listener that starts a new move is not
        // cancelled. Setting to_ itself lands exactly on the page, without rounding left over.
        moving_ = false;
        SetContentX(to_);
        return;
    }
    // Eases out: fast at first, settling gently onto the page.
    const float t = elapsed_ / snapDuration;
    // Halfway through the time, 1 - 0.5 cubed puts the content at 87.5% of the way.
    const float k = 1 - (1 - t) * (1 - t) * (1 - t);
    SetContentX(from_ + (to_ - from_) * k);
}

bool ScrollSnap::TakesInput() const {
    return IsActiveAndEnabled() && content && CanvasGroup::AllowsRaycasts(Owner());
}

void ScrollSnap::BeginDrag() {
    if (!TakesInput() || PageWidth() <= 0)
        return;
    dragging_ = true;
    moving_ = false;
    // Kept in pages, possibly with a fraction, since a drag can interrupt a move between two
    // pages.
    dragStartPage_ = -content->anchoredPosition.x / PageWidth();
}

void ScrollSnap::Drag(float deltaPixels) {
    if (!dragging_ || !TakesInput() || std::isnan(deltaPixels))
        return;
    const float width = PageWidth();
    const float last = -static_cast<float>(std::max(PageCount() - 1, 0)) * width;
    // The pointer moves in pixels and anchoredPosition is in canvas units, hence the division.
    const float x = content->anchoredPosition.x + deltaPixels / content->ScaleFactor();
    SetContentX(std::clamp(x, last, 0.0f));
}

void ScrollSnap::EndDrag() {
    if (!dragging_)
        return;
    dragging_ = false;
    if (!TakesInput())
        return;
    const float width = PageWidth();
    const float at = -content->anchoredPosition.x / width;
    const float moved = at - dragStartPage_;
    int target = static_cast<int>(std::lround(at));
    // A short swipe still turns the page. From page 2 with a threshold of 0.1, letting go at 2.2
    // rounds to 2, but the 0.2 travelled makes it 3. GoToPage clamps a step past either end.
    if (target == current_ && std::fabs(moved) >= swipeThreshold)
        target += moved > 0 ? 1 : -1;
    GoToPage(target);
}

// Places the content on the starting page at once, without easing.
void ScrollSnap::Start() {
    if (!content || PageWidth() <= 0)
        return;
    SetCurrentPage(startingPage);
    moving_ = false;
    SetContentX(-static_cast<float>(current_) * PageWidth());
}

void ScrollSnap::Update() {
    // A move asked for during this frame counts from the clock as it stood then.
    if (Owner().GetRuntime().FrameCount() == moveFrame_)
        return;
    Advance(Owner().GetRuntime().UnscaledDeltaTime());
}

void ScrollSnap::OnDisable() {
    // A hidden view rests on its page at once. Quietly: this also runs while the scene is
    // taken down, when the listeners' owners may already be gone.
    dragging_ = false;
    if (moving_) {
        moving_ = false;
        if (ScreenRect* rect = content.Get())
            rect->anchoredPosition.x = to_;
    }
}

} // namespace dl
