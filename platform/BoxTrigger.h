#pragma once
// A box-shaped trigger volume. While enabled and active, the runtime watches it against every
// other trigger and, in the frame two boxes begin to overlap, calls OnTriggerEnter on the
// components of both objects (once per contact: the pair must separate before it fires again).
// Boxes follow their object's world position and scale and may be rotated about z.
#include <cstdint>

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
    // What the world box takes from the object's rotation and scale, kept while neither
    // changes up the chain (a row that only moves along the track reuses it).
    struct Extents {
        std::uint64_t shape = 0; // the object's transform shape it was built for (0: none)
        Vec3 size{};
        float halfX = 0, halfY = 0, halfZ = 0, cosA = 1, sinA = 0;
        // Built for an object under unturned, unscaled parents only, from its own fields:
        bool underPlainChain = false;
        bool identity = true; // its rotation is none and its scale one
        Vec3 euler{}, scale{};
        Quat local{};
    };
    mutable Extents extents_;
    void SetExtents(Vec3 xAxis, Vec3 scale) const;
    [[nodiscard]] WorldBox TurnedUnderPlainChain() const;
    [[nodiscard]] WorldBox WorldBoxAngleLater(bool& anglePending) const;
};

} // namespace dl
