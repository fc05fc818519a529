#pragma once
// A paged horizontal scroll view: each active child of the content rectangle is one page, laid
// out side by side, and the view always comes to rest on a whole page. Page p rests with the
// content's anchoredPosition.x at -p * page width. Moves to a page run on real time, so the
// hangar pages while the game clock is frozen.
//
// Put it on the viewport object (the one with the visible ScreenRect) and set `content`.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/UiEvent.h"

namespace dl {

class ScreenRect;

class ScrollSnap : public Component {
public:
    ScrollSnap();

    Ref<ScreenRect> content;
    // Canvas units per page; 0 or less: the width of this object's own ScreenRect.
    float pageWidth = 0;
    // Real seconds a move to a page takes (0: it jumps).
    float snapDuration = 0.25f;
    // The page shown when the view starts.
    int startingPage = 0;
    // How much of a page a drag must cover to turn to the next one on release.
    float swipeThreshold = 0.15f;

    // The content moved (not sent when a disabled view settles on its page): its normalised
    // position (x from 0 at the first page to 1 at the
    // last; y is 0).
    UiEvent<Vec2> onValueChanged;
    // The current page changed.
    UiEvent<int> onPageChanged;

    // The content's active children.
    [[nodiscard]] int PageCount() const;
    [[nodiscard]] int CurrentPage() const { return current_; }
    // Scrolls to a page, clamped to the pages there are (nothing without pages).
    void GoToPage(int page);
    void NextPage() { GoToPage(current_ + 1); }
    void PreviousPage() { GoToPage(current_ - 1); }
    // Takes `page` (clamped) as the current page without moving the content, for callers that
    // already know where the content rests.
    void SetCurrentPage(int page);
    [[nodiscard]] bool IsMoving() const { return moving_; }
    [[nodiscard]] Vec2 NormalizedPosition() const;
    [[nodiscard]] float PageWidth() const;

    // The player's finger: a drag moves the content by screen pixels (leftwards is towards
    // later pages); the release snaps to the nearest page, or turns one page when the drag
    // went far enough. Ignored while the view cannot take pointer input (inactive, disabled,
    // or in a canvas group that lets input through).
    void BeginDrag();
    void Drag(float deltaPixels);
    void EndDrag();
    [[nodiscard]] bool IsDragging() const { return dragging_; }

    // Moves a running snap on by `dt` real seconds (the runtime does it every frame, from the
    // frame after the move began).
    void Advance(float dt);

protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    [[nodiscard]] int ClampPage(int page) const;
    [[nodiscard]] bool TakesInput() const;
    void SetContentX(float x);
    void MoveTo(float x);

    int current_ = 0;
    bool moving_ = false;
    bool dragging_ = false;
    float from_ = 0;
    float to_ = 0;
    float elapsed_ = 0;
    float dragStartPage_ = 0;
    long moveFrame_ = -1;
};

} // namespace dl
