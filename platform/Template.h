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

    Template(std::string name, Recipe recipe, Vec3 eulerAngles = {}, Vec3 scale = Vec3::One())
        : name_(std::move(name)), recipe_(std::move(recipe)), eulerAngles_(eulerAngles),
          scale_(scale) {}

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
};

using TemplateRef = std::shared_ptr<const Template>;

[[nodiscard]] inline TemplateRef MakeTemplate(std::string name, Template::Recipe recipe,
                                              Vec3 eulerAngles = {}, Vec3 scale = Vec3::One()) {
    return std::make_shared<const Template>(std::move(name), std::move(recipe), eulerAngles, scale);
}

} // namespace dl
