/*
 * Answers canvas questions by walking from an object up through its parents. RootOf keeps
 * overwriting its result, so the topmost canvas wins, while ShownAt stops at the first disabled
 * one it meets.
 */
#include "platform/Canvas.h"

#include <cmath>

#include "platform/SceneObject.h"

namespace dl {

// A NaN, zero or negative factor counts as 1.
float Canvas::EffectiveScaleFactor() const {
    return std::isnan(scaleFactor) || scaleFactor <= 0 ? 1.0f : scaleFactor;
}

Canvas* Canvas::RootOf(const SceneObject& object) {
    Canvas* root = nullptr;
    for (const SceneObject* o = &object; o; o = o->Parent())
        if (Canvas* c = o->GetComponent<Canvas>())
            root = c;
    return root;
}

bool Canvas::ShownAt(const SceneObject& object) {
    for (const SceneObject* o = &object; o; o = o->Parent())
        if (const Canvas* c = o->GetComponent<Canvas>(); c && !c->Enabled())
            return false;
    return true;
}

} // namespace dl
