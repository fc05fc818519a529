/*
 * Writes the drawn interface to a text file, two header lines and then one tab-separated line per
 * element in the order given, passing names and texts through OneLine so that none can break a
 * line or column.
 */
#include "app/desktop/UiDump.h"

#include <fstream>

#include "platform/SceneObject.h"

namespace dl::desktop {

namespace {

const char* KindName(UiElement::Kind k) {
    switch (k) {
    case UiElement::Kind::Image:
        return "image";
    case UiElement::Kind::Text:
        return "text";
    case UiElement::Kind::Button:
        return "button";
    case UiElement::Kind::Toggle:
        return "toggle";
    case UiElement::Kind::Slider:
        return "slider";
    }
    // With no default case, compilers can warn when a new kind lacks its name here.
    return "?";
}

std::string OneLine(const std::string& s) {
    std::string out;
    for (char c : s) {
        // A text of A, tab, B, newline, C comes out as "A B\nC", with a literal backslash and n.
        if (c == '\n')
            out += "\\n";
        else if (c == '\t' || c == '\r')
            out += ' ';
        else
            out += c;
    }
    return out;
}

} // namespace

bool WriteUiDump(const std::string& path, const std::vector<UiElement>& elements,
                 const char* runState, const std::string& screen) {
    std::ofstream out(path, std::ios::trunc);
    if (!out)
        return false;
    out << "state\t" << runState << '\n' << "screen\t" << OneLine(screen) << '\n';
    for (const UiElement& e : elements) {
        const Rect& r = e.rect;
        const Rect& t = e.textRect;
        // An element without an object keeps an empty name column, so the later columns stay in
        // place.
        out << KindName(e.kind) << '\t' << OneLine(e.object ? e.object->Name() : "") << '\t' << r.x
            << ' ' << r.y << ' ' << r.width << ' ' << r.height << '\t' << t.x << ' ' << t.y << ' '
            << t.width << ' ' << t.height << '\t' << (e.interactable ? 1 : 0) << '\t'
            << OneLine(e.text) << '\n';
    }
    return static_cast<bool>(out);
}

} // namespace dl::desktop
