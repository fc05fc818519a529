// Render data: material slots, copies of hand-built models, the main camera and its layers.
#include <gtest/gtest.h>

#include "platform/Camera.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/MeshFilter.h"
#include "platform/MeshRenderer.h"
#include "platform/ParticleSystem.h"
#include "platform/Runtime.h"

namespace dl {
namespace {

// The driver is built on the runtime, so rt has to be declared before it: members are built in
// this order and destroyed in reverse.
class RenderTest : public ::testing::Test {
protected:
    Runtime rt;
    HeadlessDriver driver{rt};
    LogCapture log;
};

TEST_F(RenderTest, MaterialGoesOnlyIntoASlotTheRendererHas) {
    auto hull = MakeMaterial("Hull");
    auto wire = MakeMaterial("Wireframe");
    auto blink = MakeMaterial("Invincible");
    auto& renderer = rt.CreateObject("Ship").AddComponent<MeshRenderer>();
    // Two materials give the renderer slots 0 and 1; the list itself decides which indexes are
    // valid.
    renderer.materials = {hull, wire};
    EXPECT_TRUE(renderer.SetMaterial(1, blink));
    EXPECT_EQ(renderer.MaterialAt(0), hull);
    EXPECT_EQ(renderer.MaterialAt(1), blink);
    // Index 2 is one past the end. Setting it must fail without growing the list, and reading it
    // gives null.
    EXPECT_FALSE(renderer.SetMaterial(2, wire));
    EXPECT_EQ(renderer.materials.size(), 2u);
    EXPECT_EQ(renderer.MaterialAt(2), nullptr);
    EXPECT_TRUE(log.Contains("no material slot 2"));
}

// The shop dialogs copy a model that was built by hand; what it shows must come along.
TEST_F(RenderTest, CopyOfAHandBuiltModelKeepsItsLook) {
    SceneObject& model = rt.CreateObject("Model");
    auto& renderer = model.AddComponent<MeshRenderer>();
    renderer.materials = {MakeMaterial("Hull"), MakeMaterial("Wire")};
    // Switched off on purpose, so that the copy has to carry over the enabled flag and not just
    // start with a default.
    renderer.SetEnabled(false);
    model.AddComponent<MeshFilter>().mesh = MakeMesh("ShipHigh");
    SceneObject& flame = rt.CreateObject("Flame", &model);
    auto& particles = flame.AddComponent<ParticleSystem>();
    particles.startSizeY = {0.01f, 0.02f};
    particles.startColor = {1, 0.5f, 0, 1};

    SceneObject& holder = rt.CreateObject("Visual");
    // No template stands behind this model, so the copy can get its components, their fields and
    // the child only from the live objects.
    SceneObject& copy = rt.Copy(model, &holder);
    const auto* r = copy.GetComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->materials, renderer.materials);
    EXPECT_FALSE(r->Enabled());
    ASSERT_NE(copy.GetComponent<MeshFilter>(), nullptr);
    EXPECT_EQ(copy.GetComponent<MeshFilter>()->mesh->Name(), "ShipHigh");
    // The flame is a child object, so this shows that the copy goes down the hierarchy. Stopping
    // here protects the Child(0) access below.
    ASSERT_EQ(copy.ChildCount(), 1u);
    const auto* p = copy.Child(0)->GetComponent<ParticleSystem>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->startSizeY, (FloatRange{0.01f, 0.02f}));
    EXPECT_EQ(p->startColor, (Color{1, 0.5f, 0, 1}));
    EXPECT_TRUE(p->IsPlaying()); // plays on awake like the original
}

TEST_F(RenderTest, ParticlesStopWhenTheirObjectGoesInactive) {
    SceneObject& flame = rt.CreateObject("Flame");
    auto& particles = flame.AddComponent<ParticleSystem>();
    EXPECT_TRUE(particles.IsPlaying());
    flame.SetActive(false);
    EXPECT_FALSE(particles.IsPlaying());
    // Becoming active again restarts the particles without a call to Play.
    flame.SetActive(true);
    EXPECT_TRUE(particles.IsPlaying());
    // Stop works on its own, while the object stays active.
    particles.Stop();
    EXPECT_FALSE(particles.IsPlaying());
}

TEST_F(RenderTest, CameraShowsAndHidesLayersByNameLeavingOtherBits) {
    const int thruster = rt.DefineLayer("ShipUpgradeVisualThruster");
    const int side = rt.DefineLayer("ShipUpgradeVisualSideThruster");
    auto& camera = rt.CreateObject("Main Camera").AddComponent<Camera>();
    // Bits 0 to 3 and bit 31 stand for layers that the calls below do not name; they must come
    // through unchanged.
    camera.cullingMask = 0x0000000Fu | (1u << 31);
    EXPECT_TRUE(camera.SetLayerVisible("ShipUpgradeVisualThruster", false));
    EXPECT_TRUE(camera.SetLayerVisible("ShipUpgradeVisualSideThruster", true));
    EXPECT_FALSE(camera.IsLayerVisible(thruster));
    EXPECT_TRUE(camera.IsLayerVisible(side));
    // One bit cleared and one set. If the two layers were 8 and 9, the mask 0x8000000F would
    // become 0x8000020F.
    const std::uint32_t expected = ((0x0000000Fu | (1u << 31)) & ~(1u << thruster)) | (1u << side);
    EXPECT_EQ(camera.cullingMask, expected);
    EXPECT_FALSE(camera.SetLayerVisible("NoSuchLayer", false));
    // A 32-bit mask has layers 0 to 31. Shifting by 32 or -1 is undefined in C++, so such numbers
    // must be turned away before the shift.
    camera.HideLayer(32);
    camera.HideLayer(-1);
    EXPECT_EQ(camera.cullingMask, expected);
    EXPECT_TRUE(log.Contains("unknown layer NoSuchLayer"));
}

TEST_F(RenderTest, MainCameraIsTheFirstEnabledOneAndReadsAbsentWhenGone) {
    EXPECT_EQ(Camera::Main(), nullptr);
    SceneObject& first = rt.CreateObject("Main Camera");
    auto& main = first.AddComponent<Camera>();
    auto& overlay = rt.CreateObject("UI Camera").AddComponent<Camera>();
    // The other two cameras count as main without setting this flag, so the overlay has to opt
    // out.
    overlay.isMain = false;
    auto& spare = rt.CreateObject("Spare Camera").AddComponent<Camera>();
    // Both main and spare qualify here; the one enabled earlier wins.
    EXPECT_EQ(Camera::Main(), &main);
    main.SetEnabled(false);
    EXPECT_EQ(Camera::Main(), &spare);
    main.SetEnabled(true); // enabled again: now after the spare
    EXPECT_EQ(Camera::Main(), &spare);
    // Destruction waits for the end of a frame, so the step is needed before the camera is gone.
    rt.Destroy(spare.Owner());
    driver.Step();
    EXPECT_EQ(Camera::Main(), &main);
    rt.Destroy(first);
    driver.Step();
    EXPECT_EQ(Camera::Main(), nullptr);
}

} // namespace
} // namespace dl
