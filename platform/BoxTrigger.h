#pragma once
// A box-shaped trigger volume. While enabled and active, the runtime watches it against every
// other trigger and, in the frame two boxes begin to overlap, calls OnTriggerEnter on the
// components of both objects (once per contact: the pair must separate before it fires again).
// Boxes follow their object's world position and scale and may be rotated about z.
#include "platform/Component.h"
#include "platform/Math.h"

namespace dl {

class BoxTrigger : public Component {
public:
    BoxTrigger() = default;
    BoxTrigger(Vec3 center, Vec3 size) : center(center), size(size) {}

    Vec3 center{};           // in the object's local space
    Vec3 size = Vec3::One(); // full edge lengths in local units

    // The box in world space: centre, half extents along its own x and y (rotated about z by
    // `angle` radians) and along world z.
    struct WorldBox {
        Vec3 center;
        float halfX, halfY, halfZ;
        float cosA, sinA;
    };
    [[nodiscard]] WorldBox ComputeWorldBox() const;
    [[nodiscard]] static bool Overlap(const WorldBox& a, const WorldBox& b);

    [[nodiscard]] std::unique_ptr<Component> Clone() const override {
        auto copy = std::make_unique<BoxTrigger>(center, size);
        copy->SetEnabled(Enabled());
        return copy;
    }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Runtime;
    unsigned id_ = 0;
    bool registered_ = false;
};

} // namespace dl
