#pragma once
// Reusable template instances (Template::Reusable): what the recipe built, kept so a destroyed
// instance can come back as a new one without running the recipe again.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Template.h"

namespace dl {
class SceneObject;
}

namespace dl::detail {

struct TreeRecord {
    TemplateRef origin;
    // Every object in build order (the root first), and what the recipe left on each.
    std::vector<SceneObject*> objects;
    struct State {
        std::string name;
        Vec3 position, euler, scale;
        int layer = 0;
        bool active = true;
    };
    std::vector<State> states;
    // The shape: each object's children and components, in list order, all flattened.
    std::vector<const void*> shape;
    // The components in the order they were attached, and a copy of each as the recipe left it.
    std::vector<Component*> components;
    std::vector<std::unique_ptr<Component>> snapshots;
    // While parked: the objects themselves, in build order.
    std::vector<std::unique_ptr<SceneObject>> parked;
};

} // namespace dl::detail
