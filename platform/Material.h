#pragma once
// A surface look for renderers: a name the front-end maps to its shader and textures, and a
// tint. An asset shared by every renderer that uses it, so changing its colour changes them all.
#include <memory>
#include <string>

#include "platform/Math.h"

namespace dl {

class Material {
public:
    explicit Material(std::string name, Color tint = {}) : color(tint), name_(std::move(name)) {}

    Color color;

    [[nodiscard]] const std::string& Name() const { return name_; }

private:
    std::string name_;
};

using MaterialRef = std::shared_ptr<Material>;

[[nodiscard]] inline MaterialRef MakeMaterial(std::string name, Color color = {}) {
    return std::make_shared<Material>(std::move(name), color);
}

} // namespace dl
