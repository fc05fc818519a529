#pragma once
// A shape asset, by the name the front-end loads it under (detail levels are separate meshes).
#include <memory>
#include <string>

namespace dl {

class Mesh {
public:
    explicit Mesh(std::string name) : name_(std::move(name)) {}
    [[nodiscard]] const std::string& Name() const { return name_; }

private:
    std::string name_;
};

using MeshRef = std::shared_ptr<const Mesh>;

[[nodiscard]] inline MeshRef MakeMesh(std::string name) {
    return std::make_shared<const Mesh>(std::move(name));
}

} // namespace dl
