/*
 * Turns the scene's canvases into a mesh and a matching list of elements that says what lies
 * where. Build runs BuildOnce, which gathers the outermost canvases and sends the active ones
 * through Walk. Walk recurses with a Context passed by value, so a clip, scale or owning control
 * set at one object reaches its descendants but not its siblings. A parent is emitted before its
 * children, and its text goes through DrawLabel, which measures against the glyph atlas before
 * adding anything. FindText and ShowsControlAt read the list left by the latest Build, and its raw
 * object pointers hold only while those scene objects live.
 */
#include "app/desktop/InterfaceView.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/GlyphAtlas.h"
#include "platform/Button.h"
#include "platform/Canvas.h"
#include "platform/CanvasGroup.h"
#include "platform/EventSystem.h"
#include "platform/Image.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/ScrollSnap.h"
#include "platform/Slider.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"

namespace dl::desktop {

namespace {

// The look of controls the scene gives no picture of their own.
constexpr Color kPanel{0.10f, 0.13f, 0.27f, 0.90f};
// The rim behind a selected button or toggle. A selected slider gets no rim, only the flag in its
// element.
constexpr Color kHighlight{1.0f, 0.84f, 0.22f, 1};
constexpr Color kTrack{0.02f, 0.03f, 0.08f, 0.55f};
constexpr Color kAccent{0.30f, 0.90f, 1.0f, 1};
constexpr float kShadowAlpha = 0.5f; // the labels' drop shadows, black

Color Faded(Color c, float alpha) {
    c.a *= alpha;
    return c;
}

// The margin is capped at half of each side, so a size never turns negative: a 10 x 4 rectangle
// inset by 3 uses 2 and becomes 6 x 0.
Rect Inset(Rect r, float by) {
    by = std::min({by, r.width * 0.5f, r.height * 0.5f});
    return {r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by};
}

Rect Grow(Rect r, float by) {
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// 22% of the shorter side, up to 22 canvas units. At scale 1 a 200 x 50 button gets 11, and a 300
// x 200 panel gets 22 rather than 44.
float CornerRadius(Rect r, float scale) {
    return std::min(std::min(r.width, r.height) * 0.22f, 22.0f * scale);
}

// Gives nullptr both for a missing component and for a disabled one, so callers need a single
// test.
template <class T> const T* Enabled(const SceneObject& object) {
    const T* t = object.GetComponent<T>();
    return t && t->Enabled() ? t : nullptr;
}

bool Usable(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
           std::isfinite(r.height) && r.width > 0 && r.height > 0;
}

// Rectangles that don't meet give a zero size, not a negative one: spans 0..10 and 20..30 give x
// 20, width 0.
Rect Intersection(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Less than half a pixel of a rectangle inside the clip shows nothing.
bool Shows(const Rect& r, const Rect& clip) {
    const Rect in = Intersection(r, clip);
    return in.width >= 0.5f && in.height >= 0.5f;
}

// The views point into `text`, which must outlive them. Empty text gives one empty line, and a
// trailing newline adds an empty last line that counts towards the label's height.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

} // namespace

void InterfaceView::Build(Runtime& runtime) {
    // A reset of the atlas mid-build leaves earlier quads pointing at glyphs that are gone:
    // build again, and the glyphs land in the fresh atlas.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Only a reset during the pass matters, so the count is taken just before it. The second
        // pass is the last in any case, which keeps an overfull atlas from looping here forever.
        const int resets = atlas_->Resets();
        BuildOnce(runtime);
        if (atlas_->Resets() == resets)
            return;
    }
}

void InterfaceView::BuildOnce(Runtime& runtime) {
    // Pointers from FindText and references into Elements() end here, so callers must fetch them
    // again after each Build.
    mesh_.Clear();
    elements_.clear();
    const EventSystem* events = EventSystem::Current();
    selected_ = events ? events->Selected() : nullptr;

    // The outermost canvases, then drawn by sorting order (ties in scene order).
    std::vector<std::pair<const Canvas*, const SceneObject*>> canvases;
    // Roots and children are pushed in reverse so that the first one is popped first. This gives
    // scene order, which the stable sort below relies on for ties.
    std::vector<const SceneObject*> stack(runtime.Roots().rbegin(), runtime.Roots().rend());
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        if (const Canvas* c = o->GetComponent<Canvas>()) {
            canvases.emplace_back(c, o);
            // Canvases nested in this one are not gathered, since Walk reaches them through it;
            // gathering them too would draw them twice. Their own sorting order therefore plays no
            // part.
            continue;
        }
        for (auto it = o->Children().rbegin(); it != o->Children().rend(); ++it)
            stack.push_back(*it);
    }
    std::stable_sort(canvases.begin(), canvases.end(), [](const auto& a, const auto& b) {
        return a.first->sortingOrder < b.first->sortingOrder;
    });
    for (const auto& [canvas, object] : canvases) {
        // Walk checks only the object's own active flag, so an inactive ancestor above the canvas
        // has to be caught here.
        if (!object->ActiveInHierarchy())
            continue;
        Context context;
        const DisplayState& d = runtime.Display();
        // The whole screen is the starting rectangle, used by a canvas that has no enabled
        // ScreenRect.
        context.rect = {0, 0, static_cast<float>(d.screenWidth),
                        static_cast<float>(d.screenHeight)};
        context.scale = canvas->EffectiveScaleFactor();
        Walk(*object, context);
    }
}

// An empty `part` matches the first text element.
const UiElement* InterfaceView::FindText(std::string_view part) const {
    for (const UiElement& e : elements_)
        if (e.kind == UiElement::Kind::Text && e.text.find(part) != std::string::npos)
            return &e;
    return nullptr;
}

bool InterfaceView::ShowsControlAt(const SceneObject& control, Vec2 point) const {
    for (const UiElement& e : elements_)
        if (e.object == &control && e.kind != UiElement::Kind::Image &&
            e.kind != UiElement::Kind::Text && e.rect.Contains(point))
            return true;
    return false;
}

void InterfaceView::Walk(const SceneObject& object, Context context) {
    if (!object.ActiveSelf())
        return;
    // A disabled canvas hides its whole branch, while another disabled component only loses its
    // own effect and the children are still walked.
    if (const Canvas* c = object.GetComponent<Canvas>(); c && !c->Enabled())
        return;
    if (const ScreenRect* r = Enabled<ScreenRect>(object)) {
        context.rect = r->PixelRect();
        context.scale = r->ScaleFactor();
    }
    // Asked afresh for each object rather than carried in the context, so it must not be
    // multiplied by a parent's alpha as well.
    const float alpha = CanvasGroup::EffectiveAlpha(object);
    const Rect rect = context.rect;
    const float radius = CornerRadius(rect, context.scale);
    // Off the scroll view's window: not drawn, not listed, not reachable by the keys; its
    // children may still show.
    const bool shown = Shows(rect, context.clip);
    const Image* image = shown ? Enabled<Image>(object) : nullptr;
    const Selectable* control = shown ? Enabled<Selectable>(object) : nullptr;
    // A control faded to nothing is still listed although it draws nothing, whereas images and
    // labels need `drawable` to be listed at all.
    const bool drawable = shown && alpha > 0.002f && Usable(rect);
    const Rect visible = Intersection(rect, context.clip);
    // Set again for each object, because the branch of an earlier sibling may have left a narrower
    // window in the mesh.
    mesh_.SetClip(context.clip);

    if (control) {
        // Labels further down report this as their control and dim with it. A control nested
        // inside another replaces the outer one for its own branch.
        context.control = &object;
        context.controlRect = visible;
        context.controlEnabled = control->IsInteractable();
        const bool selected = selected_ == &object;
        UiElement e;
        e.object = &object;
        e.rect = visible;
        e.selected = selected;
        e.interactable = context.controlEnabled;
        const float dim = context.controlEnabled ? 1.0f : 0.5f;
        if (const auto* slider = dynamic_cast<const Slider*>(control)) {
            e.kind = UiElement::Kind::Slider;
            if (drawable) {
                const Color fill = image ? image->color : kAccent;
                const Rect track = rect;
                mesh_.RoundedRect(track, track.height * 0.5f, Faded(kTrack, alpha), *atlas_);
                // The margin is taken before the value scales the width, so a full slider still
                // keeps its border. A 100 x 20 track has a margin of 2.4 and an inner bar of 95.2
                // x 15.2; a value of 0.5 makes that 47.6 wide.
                Rect filled = Inset(track, std::max(1.0f, track.height * 0.12f));
                filled.width *= Clamp01(slider->NormalizedValue());
                // A slider nobody can move is a gauge: its fill shows at full strength.
                const float fade = slider->interactable ? alpha * dim : alpha;
                mesh_.RoundedRect(filled, filled.height * 0.5f, Faded(fill, fade), *atlas_);
            }
            image = nullptr; // the slider's picture is its fill
        } else if (const auto* toggle = dynamic_cast<const Toggle*>(control)) {
            e.kind = UiElement::Kind::Toggle;
            if (drawable) {
                // The rim is a larger rectangle emitted before the body, so only its edge stays
                // uncovered.
                if (selected)
                    mesh_.RoundedRect(Grow(rect, 3 * context.scale), radius + 3,
                                      Faded(kHighlight, alpha), *atlas_);
                if (image)
                    mesh_.RoundedRect(rect, radius, Faded(image->color, alpha * dim), *atlas_);
                else
                    mesh_.RoundedRect(rect, radius, Faded(kPanel, alpha), *atlas_);
                // The switch sits at the right end: a pill with its knob left (off) or right (on).
                const float h = std::min(rect.height * 0.5f, rect.width * 0.3f);
                // For a 200 x 40 toggle at the origin h is 20, so the pill starts at x 150, is 40
                // wide and ends 10 short of the right edge.
                const Rect pill{rect.x + rect.width - h * 2.2f - rect.height * 0.15f,
                                rect.y + (rect.height - h) * 0.5f, h * 2.0f, h};
                const bool on = toggle->IsOn();
                mesh_.RoundedRect(pill, h * 0.5f,
                                  Faded(on ? kAccent : Color{0.3f, 0.32f, 0.4f, 1}, alpha * dim),
                                  *atlas_);
                // The knob is as wide as the pill is high. In the same example it starts at x 150
                // when off and 170 when on.
                const Rect knob{on ? pill.x + pill.width - h : pill.x, pill.y, h, h};
                mesh_.RoundedRect(Inset(knob, h * 0.1f), h * 0.45f, Faded(Color{}, alpha), *atlas_);
            }
            // The picture has already served as the body, so the image step below must neither
            // draw nor list it again.
            image = nullptr;
        } else {
            // Any Selectable that is neither a slider nor a toggle counts as a button.
            e.kind = UiElement::Kind::Button;
            if (drawable) {
                if (selected)
                    mesh_.RoundedRect(Grow(rect, 4 * context.scale), radius + 4,
                                      Faded(kHighlight, alpha), *atlas_);
                // A button with a picture gets its body from the image step below, on top of the
                // rim.
                if (!image)
                    mesh_.RoundedRect(rect, radius, Faded(kPanel, alpha * dim), *atlas_);
            }
        }
        elements_.push_back(std::move(e));
    }

    if (image && drawable) {
        Color c = image->color;
        // Only the control's own picture turns grey, not those of its children. Channels from 0 to
        // 1 are squeezed into 0.2 to 0.75, so black stays visible and white is muted.
        if (control && !context.controlEnabled)
            c = {c.r * 0.55f + 0.2f, c.g * 0.55f + 0.2f, c.b * 0.55f + 0.2f, c.a * 0.6f};
        // This rectangle hides the flag of the same name. The left edge stays put: a fill of 0.25
        // on a width of 200 draws 50.
        Rect shown = rect;
        shown.width *= image->FillAmount();
        // A named sprite stands for the game's rounded panels; a plain image is a flat block.
        if (image->sprite.empty())
            mesh_.Rect(shown, Faded(c, alpha), *atlas_);
        else
            mesh_.RoundedRect(shown, radius, Faded(c, alpha), *atlas_);
        UiElement e;
        e.kind = UiElement::Kind::Image;
        e.object = &object;
        // The whole visible rectangle, not the filled part, so a gauge at zero is still listed at
        // full size.
        e.rect = visible;
        elements_.push_back(std::move(e));
    }

    if (Enabled<TextLabel>(object) && drawable)
        DrawLabel(object, context, alpha);

    // A scroll view shows its content through its own rectangle.
    if (Enabled<ScrollSnap>(object))
        context.clip = Intersection(context.clip, rect);
    // Children are walked even when this object was not shown. The clip was narrowed only after
    // the object drew itself, so a scroll view cuts its content and not its own picture.
    for (const SceneObject* child : object.Children())
        Walk(*child, context);
}

// Needs an object that has a TextLabel, which Walk checks first. It finds the size that fits, then
// emits the lines from top to bottom; a label that returns early gets no element.
void InterfaceView::DrawLabel(const SceneObject& object, const Context& context, float alpha) {
    const TextLabel& label = *object.GetComponent<TextLabel>();
    if (label.DisplayText().empty() || !atlas_->IsOpen())
        return;
    const std::vector<std::string_view> lines = Lines(label.DisplayText());
    // The label fits inside its rectangle with a small margin: it shrinks rather than spill out
    // of its button.
    const Rect box = Inset(context.rect, std::max(2.0f, context.rect.height * 0.06f));
    if (!Usable(box))
        return;
    int pixels = GlyphAtlas::ClampPixels(label.fontSize * context.scale);
    float width = 0, height = 0;
    GlyphAtlas::Metrics face;
    for (;;) {
        face = atlas_->FaceMetrics(pixels);
        width = 0;
        for (std::string_view line : lines)
            width = std::max(width, atlas_->Measure(line, pixels).width);
        // One ascent, one descent and a line height for each step between lines: with 12, 4 and
        // 20, three lines take 56.
        height =
            face.ascent + face.descent + static_cast<float>(lines.size() - 1) * face.lineHeight;
        // The smallest size ends the search even when the text still doesn't fit, so such a label
        // may reach past its box.
        if ((width <= box.width && height <= box.height) || pixels <= kMinTextPixels)
            break;
        // Jump most of the way, then step, since hinting makes widths only nearly linear.
        const float f =
            std::min(box.width / std::max(width, 1.0f), box.height / std::max(height, 1.0f));
        // Text twice as wide as its box goes from 40 pixels straight to 20. Taking at least one
        // pixel off each round makes sure the loop ends.
        pixels = std::max(kMinTextPixels, std::min(pixels - 1, static_cast<int>(pixels * f)));
    }
    Color color = Faded(label.color, alpha);
    if (context.control && !context.controlEnabled)
        color.a *= 0.55f;
    const float cx = context.rect.x + context.rect.width * 0.5f;
    // Y grows upwards, so the block hangs down from here: 20 pixels of text in a rectangle at y
    // 100, 50 high, has its top at 135 and its bottom at 115.
    const float top = context.rect.y + (context.rect.height + height) * 0.5f;
    const TextShadow shadow{
        pixels >= 14 ? std::max(1, static_cast<int>(std::lround(pixels / 16.0f))) : 0,
        kShadowAlpha};
    Rect drawn{cx, top, 0, 0};
    float minX = cx, maxX = cx;
    float baseline = top - face.ascent;
    for (std::string_view line : lines) {
        const float w = atlas_->Measure(line, pixels).width;
        const float x = cx - w * 0.5f;
        mesh_.Text(line, x, baseline, pixels, color, *atlas_, shadow);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x + w);
        baseline -= face.lineHeight;
    }
    // As wide as the widest line, then cut to the scroll window, so it covers only glyphs that can
    // be seen.
    drawn = Intersection({minX, top - height, maxX - minX, height}, context.clip);

    UiElement e;
    e.kind = UiElement::Kind::Text;
    e.object = &object;
    e.rect = Intersection(context.rect, context.clip);
    e.text = label.DisplayText();
    e.textRect = drawn;
    e.pixels = pixels;
    e.control = context.control;
    e.controlRect = context.controlRect;
    elements_.push_back(std::move(e));
}

} // namespace dl::desktop
