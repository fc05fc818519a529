#pragma once
// Engine-internal: runs one game hook so that a throw is logged and contained. A failing
// component must not take the rest of the frame down with it.
#include <exception>
#include <string>

#include "platform/Component.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"

namespace dl::detail {

// Inlined: it wraps every per-frame hook call, and the try costs nothing until a throw.
template <class F>
[[gnu::always_inline]] inline void Guarded(const char* hook, const Component& c, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log(std::string("Exception in ") + hook + " of " + c.Owner().Name() + ": " + e.what());
    } catch (...) {
        Log(std::string("Exception in ") + hook + " of " + c.Owner().Name());
    }
}

} // namespace dl::detail
