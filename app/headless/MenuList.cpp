/*
 * Turns a canvas tree into rows of text for a menu and moves the selection through them. Collect
 * has Visit gather the visible labels and controls, keeps those of the topmost canvas and groups
 * them into rows by position. Lines, SelectedRow and Step then walk these rows, so what is printed
 * and what is stepped through share one reading order. The rows hold indices into the entries,
 * which must therefore keep their places once the rows are built.
 */
#include "app/headless/MenuList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/Button.h"
#include "platform/Canvas.h"
#include "platform/CanvasGroup.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/ScrollSnap.h"
#include "platform/Slider.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "presentation/DefaultSelectedButton.h"

namespace dl::headless {

namespace {

// What an object inherits from those above it. Visit takes it by value, so a change reaches the
// object's children but not its siblings.
struct Walk {
    Rect rect{};
    Rect clip{};
    bool hasClip = false;
    bool inHiddenControl = false;                       // its captions are hidden with it
    // The largest index stands for no control: it fails the test against out.size().
    std::size_t control = static_cast<std::size_t>(-1); // the entry of the enclosing control
    int order = 0;                                      // sorting order of the canvas
};

struct Collected {
    MenuEntry entry;
    int order = 0;
};

Vec2 Centre(const Rect& r) {
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}

// Half a unit of slack keeps a centre lying right on the edge from being lost to rounding.
bool Inside(const Rect& clip, Vec2 p) {
    return p.x >= clip.x - 0.5f && p.x <= clip.x + clip.width + 0.5f && p.y >= clip.y - 0.5f &&
           p.y <= clip.y + clip.height + 0.5f;
}

// Line breaks and tabs become spaces, then runs of spaces shrink to one and the ends are trimmed:
// " NEW\n\nGAME " gives "NEW GAME".
std::string OneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    // Trim and squeeze the spaces the line breaks left.
    std::string squeezed;
    for (char c : out)
        if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' '))
            squeezed += c;
    while (!squeezed.empty() && squeezed.back() == ' ')
        squeezed.pop_back();
    return squeezed;
}

// Depth first, a control before its children, so that its entry exists when their labels look for
// it. An early return drops the whole subtree.
void Visit(const SceneObject& object, Walk walk, std::vector<Collected>& out) {
    if (!object.ActiveSelf())
        return;
    if (const auto* canvas = object.GetComponent<Canvas>()) {
        if (!canvas->Enabled())
            return;
        // A nested canvas can rise above its parent but not sink below it.
        walk.order = std::max(walk.order, canvas->sortingOrder);
    }
    if (const auto* group = object.GetComponent<CanvasGroup>(); group && group->Alpha() <= 0.01f)
        return; // faded out: nothing of it is seen
    // An object without a rectangle keeps its parent's.
    if (const auto* rect = object.GetComponent<ScreenRect>())
        walk.rect = rect->CanvasRect();
    // Inside a scroll view only what lies on its visible page is seen (the content holding
    // every page is wider than the view, so the test is made for each label and control).
    const bool hidden = walk.hasClip && !Inside(walk.clip, Centre(walk.rect));
    if (object.GetComponent<ScrollSnap>()) {
        walk.clip = walk.rect;
        walk.hasClip = true;
    }

    const Selectable* control = object.GetComponent<Button>();
    MenuEntry::Kind kind = MenuEntry::Kind::Button;
    if (!control) {
        // Tried in turn, so an object carrying several of these components is listed once, as the
        // first that matches.
        if ((control = object.GetComponent<Toggle>()))
            kind = MenuEntry::Kind::Toggle;
        else if ((control = object.GetComponent<Slider>()))
            kind = MenuEntry::Kind::Slider;
    }
    if (control && hidden)
        walk.inHiddenControl = true;
    if (control && !hidden) {
        MenuEntry e;
        e.kind = kind;
        e.control = &control->Owner();
        e.rect = walk.rect;
        e.usable = control->IsInteractable();
        if (const auto* t = dynamic_cast<const Toggle*>(control))
            e.on = t->IsOn();
        if (const auto* s = dynamic_cast<const Slider*>(control)) {
            e.value = s->Value();
            e.min = s->MinValue();
            e.max = s->MaxValue();
            e.wholeNumbers = s->WholeNumbers();
        }
        // The index the entry is about to get. An index rather than a pointer, since the vector
        // may move its contents as it grows.
        walk.control = out.size();
        out.push_back({e, walk.order});
    }
    if (const auto* label = object.GetComponent<TextLabel>();
        label && !hidden && !walk.inHiddenControl) {
        const std::string text = OneLine(label->DisplayText());
        if (!text.empty()) {
            // A label joins the control around it, so "PLAY" and "x2" make the caption "PLAY x2".
            // On a canvas of another order it becomes a text of its own, or it would be kept or
            // dropped with the wrong canvas.
            if (walk.control < out.size() && out[walk.control].order == walk.order) {
                std::string& caption = out[walk.control].entry.text;
                caption += (caption.empty() ? "" : " ") + text;
            } else {
                MenuEntry e;
                e.text = text;
                e.rect = walk.rect;
                out.push_back({e, walk.order});
            }
        }
    }
    for (const SceneObject* child : object.Children())
        Visit(*child, walk, out);
}

std::string Bar(const MenuEntry& e) {
    constexpr int kWidth = 10;
    const float span = e.max - e.min;
    // An empty range puts the knob at the left instead of dividing by zero. From 0 to 1, a value
    // of 0.5 gives 4.5, rounded to 5: "<-----o----> 0.50".
    const float f = span != 0 ? (e.value - e.min) / span : 0;
    const int at = static_cast<int>(std::lround(std::clamp(f, 0.0f, 1.0f) * (kWidth - 1)));
    std::string bar = "<";
    for (int i = 0; i < kWidth; ++i)
        bar += i == at ? 'o' : '-';
    bar += "> ";
    char number[32];
    if (e.wholeNumbers)
        std::snprintf(number, sizeof number, "%.0f", static_cast<double>(e.value));
    else
        std::snprintf(number, sizeof number, "%.2f", static_cast<double>(e.value));
    return bar + number;
}

} // namespace

// Square brackets mark a button that can be pressed, round ones a button that cannot; one without
// a caption shows "?".
std::string EntryText(const MenuEntry& e) {
    switch (e.kind) {
    case MenuEntry::Kind::Text:
        return e.text;
    case MenuEntry::Kind::Button:
        return (e.usable ? "[ " : "( ") + (e.text.empty() ? std::string("?") : e.text) +
               (e.usable ? " ]" : " )");
    case MenuEntry::Kind::Toggle:
        return std::string(e.on ? "[x]" : "[ ]") + (e.text.empty() ? "" : " " + e.text);
    case MenuEntry::Kind::Slider:
        return Bar(e) + (e.text.empty() ? "" : " " + e.text);
    }
    return e.text;
}

MenuList MenuList::Collect(const SceneObject& canvas, const SceneObject* selected) {
    std::vector<Collected> all;
    Visit(canvas, Walk{}, all);
    // Only the topmost canvas that shows anything: a dialog on its own canvas covers the rest.
    int top = 0;
    for (const Collected& c : all)
        top = std::max(top, c.order);
    MenuList list;
    for (Collected& c : all)
        if (c.order == top) {
            // Texts have no control, so they are not marked even when nothing is selected and
            // `selected` is null.
            c.entry.selected = c.entry.control && c.entry.control == selected;
            list.entries_.push_back(std::move(c.entry));
        }

    // Reading order: by the top edge, then left to right; a row is everything whose middle
    // lies within the first one's height.
    std::vector<std::size_t> order(list.entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto& e = list.entries_;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return Centre(e[a].rect).y > Centre(e[b].rect).y + 0.5f;
    });
    for (std::size_t i = 0; i < order.size();) {
        // The row's band is set by its first entry and does not grow. With a middle at 100 and a
        // height of 40 it runs from 80 to 120: a middle at 85 joins, one at 75 starts the next
        // row.
        const Rect& first = e[order[i]].rect;
        const float top = Centre(first).y + first.height * 0.5f;
        const float bottom = Centre(first).y - first.height * 0.5f;
        std::size_t j = i + 1;
        while (j < order.size()) {
            const float y = Centre(e[order[j]].rect).y;
            if (y > top || y < bottom)
                break;
            ++j;
        }
        std::vector<std::size_t> row(order.begin() + static_cast<std::ptrdiff_t>(i),
                                     order.begin() + static_cast<std::ptrdiff_t>(j));
        std::stable_sort(row.begin(), row.end(),
                         [&](std::size_t a, std::size_t b) { return e[a].rect.x < e[b].rect.x; });
        list.rows_.push_back(std::move(row));
        i = j;
    }
    return list;
}

// One line per row, so the number SelectedRow returns is also an index into these lines.
std::vector<std::string> MenuList::Lines() const {
    std::vector<std::string> lines;
    for (const auto& row : rows_) {
        std::string line;
        for (std::size_t i : row) {
            const MenuEntry& e = entries_[i];
            if (!line.empty())
                line += "  ";
            line += e.selected ? ">>" + EntryText(e) + "<<" : EntryText(e);
        }
        lines.push_back(line);
    }
    return lines;
}

// Without a selection this is 0, the same as for a selection in the first row.
std::size_t MenuList::SelectedRow() const {
    for (std::size_t r = 0; r < rows_.size(); ++r)
        for (std::size_t i : rows_[r])
            if (entries_[i].selected)
                return r;
    return 0;
}

const MenuEntry* MenuList::Find(const SceneObject* control) const {
    for (const MenuEntry& e : entries_)
        if (control && e.control == control)
            return &e;
    return nullptr;
}

// Steps through the usable controls in reading order and wraps at both ends. Null comes back only
// if there is none.
SceneObject* MenuList::Step(const SceneObject* current, int step) const {
    std::vector<SceneObject*> usable;
    for (const auto& row : rows_)
        for (std::size_t i : row)
            if (entries_[i].control && entries_[i].usable)
                usable.push_back(entries_[i].control);
    if (usable.empty())
        return nullptr;
    const auto at = std::find(usable.begin(), usable.end(), current);
    // The current control may be gone, unusable or null. Then the step's size is ignored, and the
    // menu's default control is taken, or else the first.
    if (at == usable.end()) {
        for (SceneObject* c : usable)
            if (c->GetComponent<DefaultSelectedButton>())
                return c;
        return usable.front();
    }
    const auto n = static_cast<long>(usable.size());
    // n is added because a remainder keeps the sign of a negative step: from 0 of 3, a step of -4
    // leaves -1, plus 3 is 2, the last one.
    const long i = ((at - usable.begin()) + step % n + n) % n;
    return usable[static_cast<std::size_t>(i)];
}

} // namespace dl::headless
