#pragma once
// What the window adds to the game's own sounds so a player feels them: a hit flashes the
// picture red and shakes the camera briefly, a checkpoint or a pickup flashes its colour and
// floats a word over the track. Driven by the one-shots the ship plays and by what the
// in-run labels say was gained (Callouts), on real time, so it fades the same while the game
// is frozen.
#include <string>
#include <vector>

#include "app/desktop/Synth.h"
#include "platform/Math.h"

namespace dl::desktop {

class Feedback {
public:
    static constexpr float kFlashSeconds = 0.25f;
    static constexpr float kShakeSeconds = 0.3f;
    static constexpr float kPopupSeconds = 1.1f;

    void OnBlip(audio::Blip blip, double realTime);
    // Floats `text` over the track.
    void Say(std::string text, Color color, double realTime);

    struct Flash {
        Color color{};
        float strength = 0; // 0 (none) to 1
    };
    [[nodiscard]] Flash FlashAt(double realTime) const;
    // The camera's offset (world units), decaying to nothing.
    [[nodiscard]] Vec3 ShakeAt(double realTime) const;

    struct Popup {
        std::string text;
        Color color{};
        float age = 0; // seconds since it appeared
    };
    [[nodiscard]] std::vector<Popup> PopupsAt(double realTime) const;

private:
    struct Event {
        audio::Blip blip;
        double at;
        std::string text; // said, rather than a blip's own word
        Color color{};
    };
    void Forget(double realTime);
    std::vector<Event> events_;
};

} // namespace dl::desktop
