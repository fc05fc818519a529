// Graphics quality: the frame-rate list and vertical sync, the render scale, the thruster
// layers and the detail setters' registry.
#include "GraphicsFixture.h"

#include <vector>

#include "platform/Log.h"
#include "platform/Material.h"
#include "platform/Mesh.h"
#include "platform/MeshFilter.h"
#include "platform/MeshRenderer.h"
#include "presentation/GraphicsDetailsMaterialSetter.h"
#include "presentation/GraphicsDetailsMeshSetter.h"

namespace dl {
namespace {

using G = Variables::Globals;
using testing::GraphicsFixture;

// Checks how the saved quality and frame-rate choice reach the display, the camera's layer mask
// and the objects with detail setters. A test sets the variables, then either starts a
// GraphicsSettings through the fixture or calls UpdateAll, and reads the results back. The rate
// list, the registry of detail setters and the variables are static, so they are shared by
// everything in the process. A change of variable therefore shows on a running scene only after an
// update, except for a setter being enabled, which applies the current quality itself.
class GraphicsSettingsTest : public GraphicsFixture {};

// `fps` is an index into `rates`, not a rate. Index 0 leaves vertical sync off and targets the
// full rate; a higher index n waits n + 1 refreshes, so at 144 Hz index 2 gives a count of 3 and
// 144 / 3 = 48.
TEST_F(GraphicsSettingsTest, FrameRateChoicesSetVSyncAndTarget) {
    const struct {
        double hertz;
        int fps;
        std::vector<std::int32_t> rates;
        int fpsAfter, vSync, target;
    } cases[] = {
        {60, 0, {60, 30}, 0, 0, 60},
        {60, 1, {60, 30}, 1, 2, 30},
        {59.94, 1, {60, 30}, 1, 2, 30},
        {120, 3, {120, 60, 40, 30}, 3, 4, 30},
        {144, 2, {144, 72, 48, 36}, 2, 3, 48},
        {90, 2, {90, 45, 30}, 2, 3, 30},
        {60, 3, {60, 30}, 0, 0, 60},  // saved on a faster display: back to the full rate
        {60, -1, {60, 30}, 0, 0, 60}, // never valid
        {50, 1, {50}, 0, 0, 50},      // below 60: only the full rate
    };
    for (const auto& c : cases) {
        // The reset comes before the assignments so it cannot undo them. The runtime is kept, so
        // each pass starts another GraphicsSettings on the same display and must overwrite what
        // the last case left there.
        testing::ResetAll();
        G::graphics = 3;
        G::fps = c.fps;
        StartOn(c.hertz);
        EXPECT_EQ(GraphicsSettings::refreshRates, c.rates) << c.hertz << " Hz, fps " << c.fps;
        // An index outside the list is corrected in the saved variable too, not just in the rate
        // that is applied.
        EXPECT_EQ(G::fps, c.fpsAfter) << c.hertz << " Hz, fps " << c.fps;
        EXPECT_EQ(rt.Display().vSyncCount, c.vSync) << c.hertz << " Hz, fps " << c.fps;
        EXPECT_EQ(rt.Display().targetFrameRate, c.target) << c.hertz << " Hz, fps " << c.fps;
    }
}

TEST_F(GraphicsSettingsTest, DisplayWithoutARateKeepsThePlatformPacing) {
    G::fps = 1;
    // The list has the single entry 0, so the saved index 1 is out of range and falls back to 0.
    StartOn(0);
    EXPECT_EQ(GraphicsSettings::refreshRates, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(G::fps, 0);
    EXPECT_EQ(rt.Display().vSyncCount, 0);
    EXPECT_EQ(rt.Display().targetFrameRate, -1); // not "0 frames a second"
}

TEST_F(GraphicsSettingsTest, QualityDecidesRenderScaleAndThrusterLayers) {
    // A layer shows when the quality is above 1 and its own level is at least 5. Row {2, 5, 4}
    // shows the base thruster and hides the side one; {3, 4, 9} does the reverse.
    const struct {
        int graphics, baseLevel, sideLevel;
        float scale;
        bool thrusterShown, sideShown;
    } cases[] = {
        {1, 5, 5, 0.8f, false, false}, // low hides them whatever the levels
        {2, 5, 4, 1.0f, true, false},  {3, 5, 5, 1.0f, true, true}, {3, 4, 9, 1.0f, false, true},
        {0, 5, 5, 1.0f, false, false}, // not a quality: full scale, no extras
        {7, 5, 5, 1.0f, true, true},
    };
    StartOn(60);
    // One foreign layer is hidden and layer 0 stays visible, so rewriting the whole mask, to all
    // ones or to all zeros, would fail one of the two checks in the loop.
    camera->HideLayer(other); // bits the settings do not own stay as they are
    for (const auto& c : cases) {
        G::graphics = c.graphics;
        G::baseSpeed = c.baseLevel;
        G::sideThrusters = c.sideLevel;
        GraphicsSettings::UpdateAll();
        EXPECT_FLOAT_EQ(rt.Display().renderScale, c.scale) << c.graphics;
        EXPECT_EQ(Visible(thruster), c.thrusterShown) << c.graphics << " " << c.baseLevel;
        EXPECT_EQ(Visible(sideThruster), c.sideShown) << c.graphics << " " << c.sideLevel;
        EXPECT_FALSE(Visible(other));
        EXPECT_TRUE(Visible(0));
    }
}

TEST_F(GraphicsSettingsTest, UndefinedLayersAreLoggedAndLeftAlone) {
    camera->isMain = false; // the main camera is the one below
    Runtime bare;           // a project without the thruster layers
    auto& cam = bare.CreateObject("Camera").AddComponent<Camera>();
    auto& settings = bare.CreateObject("GraphicsSettings").AddComponent<GraphicsSettings>();
    (void)settings;
    LogCapture log;
    // Low quality hides both thruster layers, so this is the setting that would clear mask bits if
    // the layers existed.
    G::graphics = 1;
    // The fixture's `frames` drives only `rt`, so the second runtime needs a driver of its own.
    HeadlessDriver(bare).Step();
    EXPECT_EQ(cam.cullingMask, 0xFFFFFFFFu);
    EXPECT_TRUE(log.Contains(GraphicsSettings::kThrusterLayer));
}

struct DetailObject {
    DetailObject(Runtime& rt, const char* name) {
        object = &rt.CreateObject(name);
        // Holds back enabling until the constructor ends. The setters apply themselves when
        // enabled, so without this scope they would run before their materials, meshes and slot
        // are filled in.
        Runtime::Construction build(rt);
        renderer = &object->AddComponent<MeshRenderer>();
        renderer->materials = {MakeMaterial("Body"), MakeMaterial("Glass")};
        filter = &object->AddComponent<MeshFilter>();
        materials = &object->AddComponent<GraphicsDetailsMaterialSetter>();
        // Slot 1 is the glass; slot 0 is there to show that a setter leaves the other materials
        // alone.
        materials->materialTarget = 1;
        materials->materialLow = MakeMaterial("GlassLow");
        materials->materialMedium = MakeMaterial("GlassMedium");
        materials->materialHigh = MakeMaterial("GlassHigh");
        meshes = &object->AddComponent<GraphicsDetailsMeshSetter>();
        meshes->meshLow = MakeMesh("Low");
        meshes->meshMedium = MakeMesh("Medium");
        meshes->meshHigh = MakeMesh("High");
    }
    [[nodiscard]] std::string Glass() const { return renderer->materials[1]->Name(); }
    [[nodiscard]] std::string Body() const { return renderer->materials[0]->Name(); }
    [[nodiscard]] std::string Shape() const { return filter->mesh->Name(); }

    // Raw pointers to objects the runtime owns. They dangle once the object is destroyed, so the
    // name accessors must not be called after that.
    SceneObject* object;
    MeshRenderer* renderer;
    MeshFilter* filter;
    GraphicsDetailsMaterialSetter* materials;
    GraphicsDetailsMeshSetter* meshes;
};

TEST_F(GraphicsSettingsTest, DetailSettersFollowTheQualityWhileEnabled) {
    StartOn(60);
    G::graphics = 2;
    DetailObject ship(rt, "Ship");
    EXPECT_EQ(ship.Glass(), "GlassMedium"); // applied as soon as it is enabled
    EXPECT_EQ(ship.Shape(), "Medium");
    EXPECT_EQ(ship.Body(), "Body");
    EXPECT_TRUE(GraphicsSettings::IsRegistered(ship.materials));

    const struct {
        int graphics;
        const char *glass, *shape;
    } cases[] = {{1, "GlassLow", "Low"}, {3, "GlassHigh", "High"}, {0, "GlassHigh", "High"}};
    // The ship stays enabled throughout, so UpdateAll reaches both setters through the registry
    // and the test never calls them directly.
    for (const auto& c : cases) {
        G::graphics = c.graphics;
        GraphicsSettings::UpdateAll();
        EXPECT_EQ(ship.Glass(), c.glass) << c.graphics;
        EXPECT_EQ(ship.Shape(), c.shape) << c.graphics;
    }

    // Disabled: out of the registry and untouched by a change ...
    ship.object->SetActive(false);
    EXPECT_FALSE(GraphicsSettings::IsRegistered(ship.materials));
    EXPECT_FALSE(GraphicsSettings::IsRegistered(ship.meshes));
    // The quality changes while the ship is inactive. It keeps the old glass, and reactivating it
    // must pick up quality 1 with no further UpdateAll.
    G::graphics = 1;
    GraphicsSettings::UpdateAll();
    EXPECT_EQ(ship.Glass(), "GlassHigh");
    // ... and up to date again the moment it comes back.
    ship.object->SetActive(true);
    EXPECT_EQ(ship.Glass(), "GlassLow");
    EXPECT_EQ(ship.Shape(), "Low");

    rt.DestroyImmediate(*ship.object);
    EXPECT_FALSE(GraphicsSettings::IsRegistered(ship.materials));
    GraphicsSettings::UpdateAll(); // nothing dangles
}

TEST_F(GraphicsSettingsTest, RegistryHoldsEachMemberOnce) {
    // Counts its calls, so a double registration shows as 2. `a` goes in twice and is called once;
    // `b` goes in once and out twice, which makes the second removal a harmless no-op.
    struct Counter : IGraphicsUpdate {
        int calls = 0;
        void GraphicsUpdate() override { ++calls; }
    } a, b;
    GraphicsSettings::RegisterGraphicsUpdate(&a);
    GraphicsSettings::RegisterGraphicsUpdate(&a);
    GraphicsSettings::RegisterGraphicsUpdate(&b);
    GraphicsSettings::DeregisterGraphicsUpdate(&b);
    GraphicsSettings::DeregisterGraphicsUpdate(&b);
    GraphicsSettings::BachGraphicsUpdate();
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 0);
}

TEST_F(GraphicsSettingsTest, ABadMaterialSlotIsLoggedAndLeftAlone) {
    StartOn(60);
    LogCapture log;
    DetailObject ship(rt, "Ship");
    // The object has two materials, so slot 5 is past the end. The slot changes after
    // construction, when the high glass is already in slot 1, and the update must neither write
    // out of range nor undo that.
    ship.materials->materialTarget = 5;
    GraphicsSettings::UpdateAll();
    EXPECT_EQ(ship.Glass(), "GlassHigh"); // from when it was still slot 1
    EXPECT_TRUE(log.Contains("GraphicsDetailsMaterialSetter"));
}

} // namespace
} // namespace dl
