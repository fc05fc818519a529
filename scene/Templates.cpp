#include "scene/Templates.h"

#include "core/GameFlow.h"
#include "core/GameTags.h"
#include "core/MovingObstacle.h"
#include "core/ObstacleColliderHandler.h"
#include "core/RotatingObstacle.h"
#include "platform/BoxTrigger.h"
#include "platform/Material.h"
#include "platform/MeshRenderer.h"
#include "platform/ParticleSystem.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/SoundSource.h"
#include "scene/Catalogue.h"
#include "ship/ShipInterface.h"

namespace dl::scene {

namespace {

// A visible part under `parent`: a mesh with the given materials, placed and sized like `box`.
SceneObject& Piece(SceneObject& parent, const std::string& name, const Box& box) {
    SceneObject& piece = parent.GetRuntime().CreateObject(name, &parent);
    piece.localPosition = box.center;
    piece.localScale = box.size;
    return piece;
}

// A template with only a visible part (tiles and scenery scroll by but never touch the ship).
TemplateRef Scenery(const std::string& name, std::vector<Box> pieces, Color color) {
    return MakeReusableTemplate(name, [=](SceneObject& root) {
        SceneObject& visual = root.GetRuntime().CreateObject("Visual", &root);
        visual.AddComponent<MeshRenderer>().materials = {MakeMaterial(name, color)};
        for (std::size_t i = 0; i < pieces.size(); ++i)
            Piece(visual, name + "Piece" + std::to_string(i), pieces[i]);
    });
}

} // namespace

TemplateRef RowTemplate(const std::string& name, RowFlags flags, std::vector<Box> boxes,
                        bool moving, bool rotating) {
    return MakeReusableTemplate(name, [=](SceneObject& root) {
        auto& tags = root.AddComponent<GameTags>();
        tags.Obstacle = flags.obstacle;
        tags.ContainScore = flags.score;
        tags.CheckPoint = flags.checkpoint;
        tags.SpeedToken = flags.speed;
        tags.SlowToken = flags.slow;
        tags.CoinToken = flags.coin;
        for (const Box& box : boxes)
            root.AddComponent<BoxTrigger>(box.center, box.size);
        root.AddComponent<ObstacleColliderHandler>(false);
        if (moving)
            root.AddComponent<MovingObstacle>();
        if (rotating)
            root.AddComponent<RotatingObstacle>();
        // The visible part comes first: the ship's contact rules read its last material.
        SceneObject& visual = root.GetRuntime().CreateObject("Visual", &root);
        visual.AddComponent<MeshRenderer>().materials = {MakeMaterial("Base" + name),
                                                         MakeMaterial("Row" + name)};
        for (std::size_t i = 0; i < boxes.size(); ++i)
            Piece(visual, "Part" + std::to_string(i), boxes[i]);
    });
}

void InstallTrackTemplates(GameFlow& flow) {
    // The track's pieces come back from the engine's pool instead of being built anew.
    AllowComponentReuse<GameTags, BoxTrigger, ObstacleColliderHandler, MovingObstacle,
                        RotatingObstacle, MeshRenderer>();
    // Lanes are one unit apart and the ship's volume is 0.4 wide, so a block closes a lane for
    // the ship when it reaches within 0.2 of the lane's middle: a block up to 1.6 wide closes
    // at most one lane when centred on it, one of 1.7 shifted by half a lane closes two. Rows
    // are at most 0.6 deep so a lane change fits between two rows at the starting speed. The
    // turning bars stay within 0.8 of the middle at every angle, so the outer lanes stay open.
    const RowFlags obstacle{.obstacle = true, .score = true};
    const Box block{{0, 0, 0}, {0.7f, 1, 0.3f}};
    const Box pillar{{0, 0, 0}, {0.5f, 1, 0.6f}};
    const Box slab{{0, 0, 0}, {0.9f, 1, 0.3f}};
    const Box pair{{0.5f, 0, 0}, {1.7f, 1, 0.3f}}; // lanes x and x + 1
    const std::vector<Box> twin{{{0, 0, 0}, {0.7f, 1, 0.3f}}, {{1, 0, 0}, {0.7f, 1, 0.3f}}};
    const std::vector<Box> edges{{{-1, 0, 0}, {0.7f, 1, 0.3f}}, {{1, 0, 0}, {0.7f, 1, 0.3f}}};
    const std::vector<Box> walls{{{-1.05f, 0, 0}, {0.6f, 1, 0.6f}},
                                 {{1.05f, 0, 0}, {0.6f, 1, 0.6f}}};
    const Box bar{{0, 0, 0}, {1.5f, 0.3f, 0.3f}};
    const std::vector<Box> cross{{{0, 0, 0}, {1.4f, 0.25f, 0.3f}}, {{0, 0, 0}, {0.25f, 1, 0.3f}}};
    const Box token{{0, 0, 0}, {0.5f, 0.5f, 0.3f}};

    flow.Tile =
        Scenery("Tile", {{{0, -0.25f, 6.2f}, {3.6f, 0.1f, 12.4f}}}, {0.12f, 0.13f, 0.18f, 1});
    flow.Environments = {
        Scenery("Towers", {{{-6, 3, 0}, {1.5f, 6, 1.5f}}, {{7, 4.5f, 9}, {2, 9, 2}}},
                {0.25f, 0.2f, 0.4f, 1}),
        Scenery("Arch",
                {{{-4, 2, 0}, {0.6f, 4, 0.6f}},
                 {{4, 2, 0}, {0.6f, 4, 0.6f}},
                 {{0, 4.2f, 0}, {8.6f, 0.5f, 0.6f}}},
                {0.2f, 0.35f, 0.45f, 1}),
        Scenery("Pylons", {{{-5, 1.5f, -6}, {0.4f, 3, 0.4f}}, {{5, 1.5f, 6}, {0.4f, 3, 0.4f}}},
                {0.5f, 0.45f, 0.2f, 1}),
        Scenery("Dunes", {{{-9, 0.5f, 0}, {6, 1, 10}}, {{10, 0.8f, 8}, {7, 1.6f, 9}}},
                {0.35f, 0.25f, 0.18f, 1}),
    };
    flow.CheckPoint = RowTemplate("CheckPoint", {.checkpoint = true}, {{{0, 0, 0}, {3, 1, 0.3f}}});
    flow.ObstaclesBase = {RowTemplate("Base", obstacle, {block}),
                          RowTemplate("BasePillar", obstacle, {pillar}),
                          RowTemplate("BaseSlab", obstacle, {slab})};
    flow.ObstaclesDual = {RowTemplate("Dual", obstacle, {pair}),
                          RowTemplate("DualTwin", obstacle, twin)};
    flow.ObstaclesEdge = {RowTemplate("Edge", obstacle, edges),
                          RowTemplate("EdgeWalls", obstacle, walls)};
    flow.ObstaclesMove = {RowTemplate("Move", obstacle, {block}, true),
                          RowTemplate("MovePillar", obstacle, {pillar}, true)};
    flow.ObstaclesRotate = {RowTemplate("Rotate", obstacle, {bar}, false, true),
                            RowTemplate("RotateCross", obstacle, cross, false, true)};
    flow.ObstaclesMoveRotate = {
        RowTemplate("MoveRotate", obstacle, {{{0, 0, 0}, {0.7f, 0.3f, 0.3f}}}, true, true),
        RowTemplate("MoveRotateCross", obstacle,
                    {{{0, 0, 0}, {0.6f, 0.2f, 0.3f}}, {{0, 0, 0}, {0.2f, 0.6f, 0.3f}}}, true,
                    true)};
    flow.SpeedToken = RowTemplate("SpeedToken", {.speed = true}, {token});
    flow.CointToken = RowTemplate("CoinToken", {.coin = true}, {token});
    flow.SlowToken = RowTemplate("SlowToken", {.slow = true}, {token});
}

namespace {

// The hull and its two trims, shared by the flown and the display model.
struct Look {
    MeshRenderer* hull;
    MeshRenderer* visual1;
    MeshRenderer* visual2;
};

Look BuildLook(SceneObject& root, const ShipEntry& ship) {
    Runtime& rt = root.GetRuntime();
    const std::string name(ship.name);
    auto part = [&](const char* partName, Vec3 at, Vec3 size) -> MeshRenderer& {
        SceneObject& o = rt.CreateObject(partName, &root);
        o.localPosition = at;
        o.localScale = size;
        return o.AddComponent<MeshRenderer>();
    };
    Look look{};
    look.hull = &part("Hull", {0, 0, 0}, {ship.width, 0.15f, 0.6f});
    look.hull->materials = {MakeMaterial(name + "Hull", ship.hull),
                            MakeMaterial(name + "HullWireframe", ship.trim)};
    look.visual1 = &part("Visual1", {0, 0.08f, -0.1f}, {ship.width * 0.5f, 0.05f, 0.3f});
    look.visual1->materials = {MakeMaterial(name + "Visual1", ship.trim)};
    look.visual2 = &part("Visual2", {0, 0, -0.3f}, {ship.width * 0.8f, 0.08f, 0.05f});
    look.visual2->materials = {MakeMaterial(name + "Visual2", ship.trim)};
    return look;
}

} // namespace

TemplateRef ShipTemplate(const ShipEntry& ship) {
    return MakeTemplate(std::string(ship.name), [&ship](SceneObject& root) {
        Runtime& rt = root.GetRuntime();
        root.AddComponent<BoxTrigger>(Vec3{}, Vec3{kShipWidth, 0.4f, 0.6f});
        root.AddComponent<SoundSource>().outputGroup = "SFX";
        auto& model = root.AddComponent<ShipInterface>();
        const Look look = BuildLook(root, ship);
        model.shipMeshRenderer = look.hull;
        model.visual1MeshRenderer = look.visual1;
        model.visual2MeshRenderer = look.visual2;
        model.particleSystemL = &rt.CreateObject("FlameL", &root).AddComponent<ParticleSystem>();
        model.particleSystemR = &rt.CreateObject("FlameR", &root).AddComponent<ParticleSystem>();
        model.particleSystemL->Owner().localPosition = {-0.12f, 0, -0.32f};
        model.particleSystemR->Owner().localPosition = {0.12f, 0, -0.32f};
    });
}

TemplateRef ShipDisplayTemplate(const ShipEntry& ship) {
    return MakeTemplate(std::string(ship.name) + "Display",
                        [&ship](SceneObject& root) { (void)BuildLook(root, ship); });
}

} // namespace dl::scene
