/*
 * Crashes, pickups and spoken texts are kept as time-stamped events in one list, and flash, shake
 * and popups are worked out from each event's age whenever they are asked for. OnBlip and Say
 * append to the list, first dropping expired entries. The queries change nothing, so they can run
 * in any order and give the same answer for the same time. LookOf maps a blip to its word, colour
 * and flash strength.
 */
#include "app/desktop/Feedback.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/WorldView.h"

namespace dl::desktop {

namespace {

struct Look {
    const char* word; // nullptr: no popup
    Color color;
    float flash; // the flash's strength at its start
};

Look LookOf(audio::Blip blip) {
    using audio::Blip;
    switch (blip) {
    case Blip::Crash:
        return {"HIT", Color{1, 0.15f, 0.1f, 1}, 0.45f};
    case Blip::Dead:
        return {nullptr, Color{1, 0.1f, 0.05f, 1}, 0.6f};
    case Blip::CheckPoint:
    case Blip::CheckPointFullShield:
        return {"CHECKPOINT", palette::kCheckpoint, 0.18f};
    // What a pickup or a checkpoint gave, the labels tell (Callouts).
    case Blip::Coin:
        return {nullptr, palette::kCoin, 0.1f};
    case Blip::Speed:
        return {"SPEED UP", palette::kSpeed, 0.12f};
    case Blip::PickupSlow:
        return {nullptr, palette::kSlow, 0.1f};
    case Blip::Slow:
        return {"SLOW-DOWN", palette::kSlow, 0.12f};
    default:
        return {nullptr, Color{}, 0};
    }
}

} // namespace

void Feedback::Forget(double realTime) {
    // The popup window (1.1 s) is the longest of the three, so an event dropped here has also
    // finished its flash and shake.
    std::erase_if(events_, [&](const Event& e) { return realTime - e.at > kPopupSeconds; });
}

void Feedback::OnBlip(audio::Blip blip, double realTime) {
    Forget(realTime);
    // A flash strength above 0 also decides whether the blip is stored at all. A look with a word
    // but no flash would never pop up.
    if (LookOf(blip).flash > 0)
        events_.push_back({blip, realTime, {}, {}});
}

void Feedback::Say(std::string text, Color color, double realTime) {
    Forget(realTime);
    if (!text.empty())
        events_.push_back({audio::Blip::Other, realTime, std::move(text), color});
}

Feedback::Flash Feedback::FlashAt(double realTime) const {
    Flash out;
    for (const Event& e : events_) {
        const float age = static_cast<float>(realTime - e.at);
        if (!e.text.empty() || age < 0 || age > kFlashSeconds)
            continue;
        const Look look = LookOf(e.blip);
        // Fades linearly: a crash 0.125 s old gives 0.45 * 0.5 = 0.225. Overlapping flashes do not
        // add up; the strongest wins.
        const float s = look.flash * (1 - age / kFlashSeconds);
        if (s > out.strength)
            out = {look.color, s};
    }
    return out;
}

Vec3 Feedback::ShakeAt(double realTime) const {
    Vec3 out{};
    for (const Event& e : events_) {
        if (e.blip != audio::Blip::Crash && e.blip != audio::Blip::Dead)
            continue;
        const float age = static_cast<float>(realTime - e.at);
        if (age < 0 || age > kShakeSeconds)
            continue;
        const float amplitude = 0.12f * (1 - age / kShakeSeconds);
        out.x += amplitude * std::sin(age * 73.0f);
        out.y += amplitude * 0.6f * std::sin(age * 91.0f + 1.3f);
    }
    return out;
}

std::vector<Feedback::Popup> Feedback::PopupsAt(double realTime) const {
    std::vector<Popup> out;
    for (const Event& e : events_) {
        const float age = static_cast<float>(realTime - e.at);
        if (age < 0 || age > kPopupSeconds)
            continue;
        if (!e.text.empty()) {
            out.push_back({e.text, e.color, age});
        } else if (const Look look = LookOf(e.blip); look.word) {
            out.push_back({look.word, look.color, age});
        }
    }
    return out;
}

} // namespace dl::desktop
