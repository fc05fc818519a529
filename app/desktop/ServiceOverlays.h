#pragma once
// What the window draws over everything for the outside services that take the whole screen:
// the ad being shown (its countdown, a "TEST AD" mark, and the skip button once skipping is
// offered) and the open share sheet (its text, "copy to clipboard" and cancel). They are modal:
// while one is up it takes every press and key, and the game behind stays as it is. The
// overlays read the services' public state; the window's clipboard comes in as a function.
#include <functional>
#include <string>
#include <vector>

#include "app/desktop/UiMesh.h"
#include "platform/Math.h"

namespace dl {
class AdsSimulator;
class ShareSheetSimulator;
} // namespace dl

namespace dl::desktop {

class GlyphAtlas;

class ServiceOverlays {
public:
    using Clipboard = std::function<bool(const std::string& text)>;

    ServiceOverlays(GlyphAtlas& atlas, Clipboard clipboard)
        : atlas_(&atlas), clipboard_(std::move(clipboard)) {}

    // The services the game uses now; either may be missing.
    void Build(AdsSimulator* ads, ShareSheetSimulator* share, float width, float height);

    [[nodiscard]] bool Open() const { return blocking_; }
    [[nodiscard]] const UiMesh& Mesh() const { return mesh_; }

    // A press at a point (render pixels from the lower left); true when an overlay took it.
    bool Press(Vec2 point);
    // Enter: the overlay's first button (copy, skip once offered); Escape: cancel or skip.
    bool Submit();
    bool Back();

    // The buttons drawn, for tests: their captions and rectangles.
    struct ButtonRect {
        std::string caption;
        Rect rect;
    };
    [[nodiscard]] std::vector<ButtonRect> Buttons() const;

private:
    enum class Does { Skip, Copy, Cancel };
    struct Drawn {
        Does does;
        std::string caption;
        Rect rect;
    };
    void Do(Does does);
    void Text(const std::string& text, float cx, float y, int pixels, Color color);
    void ButtonAt(Does does, std::string caption, Rect rect, Color color, int pixels);

    GlyphAtlas* atlas_;
    Clipboard clipboard_;
    UiMesh mesh_;
    std::vector<Drawn> buttons_;
    bool blocking_ = false; // an overlay is up (an ad before its skip button included)
    AdsSimulator* ads_ = nullptr;
    ShareSheetSimulator* share_ = nullptr;
};

} // namespace dl::desktop
