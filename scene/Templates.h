#pragma once
// The scene's shared templates: the track tile, the scenery pieces, the checkpoint, the three
// tokens, every obstacle family and the ships. Each track object carries its tags and its
// collision volumes on the root and its visible part as first child; the obstacle templates
// are sized for the lanes at x = -1, 0 and 1 so that every row leaves the ship a way through.
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Template.h"

namespace dl {

class GameFlow;

namespace scene {

struct ShipEntry;

// What a row template carries in its tags.
struct RowFlags {
    bool obstacle = false, score = false, checkpoint = false;
    bool speed = false, slow = false, coin = false;
};

// One collision volume of a track object, in the object's own space.
struct Box {
    Vec3 center{};
    Vec3 size = Vec3::One();
};

// A track object: tags, its collision volumes switched by its collision handler, the moving or
// rotating behaviour if asked, and a visible part (two material slots, the second named "Row"
// and the template's name) as first child, with one piece per volume.
[[nodiscard]] TemplateRef RowTemplate(const std::string& name, RowFlags flags,
                                      std::vector<Box> boxes, bool moving = false,
                                      bool rotating = false);

// Fills every template field of the run state: the tile, four scenery pieces, the
// checkpoint, the three tokens and at least two templates per obstacle family.
void InstallTrackTemplates(GameFlow& flow);

// The ship's collision volume is this wide; the lanes are one unit apart.
inline constexpr float kShipWidth = 0.4f;

// A ship as flown in a run: collision volume, sound source, model component, hull and two
// trims, two thruster flames.
[[nodiscard]] TemplateRef ShipTemplate(const ShipEntry& ship);
// The same ship as a display model for the hangar and its dialog (no collision, no sound).
[[nodiscard]] TemplateRef ShipDisplayTemplate(const ShipEntry& ship);

} // namespace scene
} // namespace dl
