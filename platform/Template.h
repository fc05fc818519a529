#pragma once
// A recipe that builds an object tree: the scene data's "prefab". Runtime::Instantiate runs the
// recipe on a fresh root object and only then delivers Awake/OnEnable to the whole tree, so a
// component's Awake can already find its siblings and children.
#include <functional>
#include <memory>
#include <string>

#include "platform/Math.h"

namespace dl {

class SceneObject;

class Template {
public:
    using Recipe = std::function<void(SceneObject& root)>;

    Template(std::string name, Recipe recipe, Vec3 eulerAngles = {}, Vec3 scale = Vec3::One(),
             bool reusable = false)
        : name_(std::move(name)), recipe_(std::move(recipe)), eulerAngles_(eulerAngles),
          scale_(scale), reusable_(reusable) {}

    // A reusable template's destroyed instances are kept and brought back by the next
    // Instantiate instead of running the recipe again: every object's name, transform, layer
    // and active flag and every component's fields return to what the recipe left, under new
    // identities (references to the old instance stay absent). For recipes that build the
    // same tree every time, draw nothing at random and store no references in component
    // fields (those are set in Awake or Start); an instance whose shape changed in play
    // (objects or components added or removed) is freed as usual.
    [[nodiscard]] bool Reusable() const { return reusable_; }

    [[nodiscard]] const std::string& Name() const { return name_; }
    // The root's own rotation and scale; instantiating keeps them.
    [[nodiscard]] Vec3 EulerAngles() const { return eulerAngles_; }
    [[nodiscard]] Vec3 Scale() const { return scale_; }
    void Build(SceneObject& root) const {
        if (recipe_)
            recipe_(root);
    }

private:
    std::string name_;
    Recipe recipe_;
    Vec3 eulerAngles_;
    Vec3 scale_;
    bool reusable_;
};

using TemplateRef = std::shared_ptr<const Template>;

// The track's pieces: spawned and destroyed all through play (see Template::Reusable).
[[nodiscard]] inline TemplateRef MakeReusableTemplate(std::string name, Template::Recipe recipe) {
    return std::make_shared<const Template>(std::move(name), std::move(recipe), Vec3{}, Vec3::One(),
                                            true);
}

[[nodiscard]] inline TemplateRef MakeTemplate(std::string name, Template::Recipe recipe,
                                              Vec3 eulerAngles = {}, Vec3 scale = Vec3::One()) {
    return std::make_shared<const Template>(std::move(name), std::move(recipe), eulerAngles, scale);
}

} // namespace dl
