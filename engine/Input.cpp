#include "platform/Input.h"

#include <algorithm>

namespace dl {
namespace {
template <class V>
const V* Lookup(const std::vector<std::pair<std::string, V>>& list, std::string_view name) {
    for (const auto& [n, v] : list)
        if (n == name)
            return &v;
    return nullptr;
}
// Copies element by element so that a steady frame reuses the strings' storage.
template <class V>
void Assign(std::vector<std::pair<std::string, V>>& to,
            const std::vector<std::pair<std::string, V>>& from) {
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
        to[i].first.assign(from[i].first);
        to[i].second = from[i].second;
    }
}
} // namespace

float InputState::Axis(std::string_view name) const {
    const float* v = Lookup(axes_, name);
    return v ? *v : 0.0f;
}
bool InputState::Button(std::string_view name) const {
    const bool* v = Lookup(buttons_, name);
    return v && *v;
}
bool InputState::ButtonDown(std::string_view name) const {
    const bool* before = Lookup(buttonsBefore_, name);
    return Button(name) && !(before && *before);
}
bool InputState::ButtonUp(std::string_view name) const {
    const bool* before = Lookup(buttonsBefore_, name);
    return !Button(name) && before && *before;
}
bool InputState::KeyDown(Key key) const {
    return std::any_of(keys_.begin(), keys_.end(),
                       [key](const KeyEvent& e) { return e.key == key && e.down; });
}

void InputState::Apply(const InputFrame& frame) {
    primaryBefore_ = primary_;
    // Last frame's buttons become the ones before by trading storage; the list that comes
    // back is overwritten with this frame's below.
    buttonsBefore_.swap(buttons_);
    touches_.assign(frame.touches.begin(), frame.touches.end());
    pointer_ = frame.pointer;
    pointerPresent_ = frame.pointerPresent;
    primary_ = frame.primaryButton;
    Assign(axes_, frame.axes);
    Assign(buttons_, frame.buttons);
    keys_.assign(frame.keys.begin(), frame.keys.end());
}

} // namespace dl
