/*
 * Turns the state of the game into one frame of rectangles, text entries and click targets.
 * ReadHud copies scene and global values into a HudModel, and BuildHud works from that model
 * alone, so a layout can be produced from made-up values. BuildHud empties the caller's HudFrame,
 * derives one scale from the picture height and hands a Painter to the helpers for the counters,
 * the wallet, the state's screen and the keys. Call order is drawing order, so a panel has to be
 * added before the text that sits on it.
 */
#include "app/desktop/Hud.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/desktop/Font.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "platform/ScreenRect.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"
#include "core/MenuNames.h"
#include "presentation/NumberFormat.h"
#include "progression/Variables.h"
#include "scene/RunScene.h"
#include "ship/InputSystem.h"
#include "core/ShipGlobals.h"

namespace dl::desktop {

namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kDim{0.65f, 0.7f, 0.85f, 1};
constexpr Color kGold{1.0f, 0.85f, 0.2f, 1};
constexpr Color kCyan{0.3f, 0.9f, 1.0f, 1};
constexpr Color kGreen{0.3f, 0.95f, 0.45f, 1};
constexpr Color kRed{1.0f, 0.3f, 0.25f, 1};
constexpr Color kPanel{0.02f, 0.03f, 0.08f, 0.6f};
constexpr Color kButton{0.12f, 0.2f, 0.42f, 0.9f};
constexpr Color kButtonOff{0.2f, 0.2f, 0.25f, 0.8f};

std::string Int(std::int64_t v) {
    return NumberFormat::Integer(v);
}

// Takes two opposite corners as x0, y0, x1, y1: {10, 20, 110, 60} becomes x 10, y 20, width 100,
// height 40. Equal corners give a zero size, which BuildHud reads as "no button".
Rect CornersToRect(const std::array<float, 4>& c) {
    return {c[0], c[1], c[2] - c[0], c[3] - c[1]};
}

// Appends to a HudFrame it only refers to, so the frame must outlive it. Text sizes are in layout
// units and are multiplied by the unit here, while positions and rectangles arrive already in
// render pixels.
class Painter {
public:
    Painter(HudFrame& out, float unit) : out_(out), unit_(unit) {}

    // Text with its lower-left corner at (x, y); align 0 left, 0.5 centre, 1 right of x.
    float Text(std::string text, float x, float y, float size, Color color, float align = 0) {
        // Each font pixel covers a whole number of render pixels, at least one. At unit 1.5 a size
        // of 3.2 gives 4.8, which is drawn at 5.
        const float scale = std::max(1.0f, std::round(size * unit_));
        const float w = font::TextWidth(text, scale);
        x -= w * align;
        scratch_.clear();
        font::Layout(text, x, y, scale, scratch_);
        // A one-pixel shadow keeps the text readable over the bright parts of the world.
        const float d = std::max(1.0f, std::round(scale / 3));
        for (const Rect& r : scratch_)
            out_.mesh.Rect(r.x + d, r.y - d, r.width, r.height, Color{0, 0, 0, 0.6f});
        // A second pass, so that no shadow rectangle lands on top of a neighbouring glyph.
        for (const Rect& r : scratch_)
            out_.mesh.Rect(r.x, r.y, r.width, r.height, color);
        // Records x after alignment and the rounded scale, so the entry matches what was drawn.
        // The string is moved out here, after its last use for measuring and layout.
        out_.texts.push_back({std::move(text), x, y, scale, color});
        return w;
    }
    // Rounds exactly as Text does; otherwise rows stacked with it would drift away from the real
    // glyph height.
    [[nodiscard]] float LineHeight(float size) const {
        return std::max(1.0f, std::round(size * unit_)) * font::kLineHeight;
    }
    void Panel(Rect r, Color c) { out_.mesh.Rect(r.x, r.y, r.width, r.height, c); }
    void Bar(Rect r, float fraction, Color fill) {
        Panel(r, Color{0.05f, 0.05f, 0.1f, 0.85f});
        // A NaN or infinite fraction gives an empty bar, and 150 of 100 gives a full one instead
        // of spilling over the frame.
        const float f = Clamp01(std::isfinite(fraction) ? fraction : 0.0f);
        const float inset = std::max(1.0f, std::round(unit_ * 2));
        Panel({r.x + inset, r.y + inset, (r.width - 2 * inset) * f, r.height - 2 * inset}, fill);
    }
    // The opacity fades only the fill; rim and label stay solid, which keeps a see-through button
    // readable.
    void Button(Rect r, const std::string& label, float size, bool enabled,
                std::optional<Action> action, float opacity = 1) {
        Color fill = enabled ? kButton : kButtonOff;
        fill.a *= opacity;
        Panel(r, fill);
        const float edge = std::max(1.0f, std::round(unit_ * 2));
        const Color rim = enabled ? kCyan : kDim;
        Panel({r.x, r.y + r.height - edge, r.width, edge}, rim);
        Panel({r.x, r.y, r.width, edge}, Shade(rim, 0.6f));
        const float scale = std::max(1.0f, std::round(size * unit_));
        // Centres the label vertically by its glyph rows, using the scale that Text will compute
        // again from the same size.
        Text(label, r.x + r.width / 2, r.y + (r.height - scale * font::kRows) / 2, size,
             enabled ? kWhite : kDim, 0.5f);
        // A disabled button is still drawn but leaves no target, so a click on it matches nothing
        // here.
        if (enabled && action)
            out_.targets.push_back({r, *action});
    }
    [[nodiscard]] float Unit() const { return unit_; }

private:
    HudFrame& out_;
    float unit_;
    std::vector<Rect> scratch_;
};

void InRun(const HudModel& m, Painter& p, float w, float h) {
    const float u = p.Unit();
    const float margin = std::round(20 * u);
    float y = h - margin - p.LineHeight(3.2f);
    // Repeats in advance the three downward steps taken by the rows below (2, 2 and 2.6), plus
    // half a margin. Adding or resizing a row means changing this sum too, because the panel is
    // drawn before the rows.
    const float panelBottom = y - 2 * p.LineHeight(2) - p.LineHeight(2.6f) - margin / 2;
    p.Panel({margin / 2, panelBottom, 330 * u, h - margin / 2 - panelBottom}, kPanel);
    // Shows banked and unbanked points together: 1200 banked and 300 pending read as 1500 here,
    // and as separate amounts on the next row.
    p.Text("SCORE " + Int(m.runScore + m.tmpScore), margin, y, 3.2f, kWhite);
    y -= p.LineHeight(2);
    p.Text("banked " + Int(m.runScore) + "  +" + Int(m.tmpScore), margin, y, 2, kDim);
    y -= p.LineHeight(2);
    p.Text("COINS " + Int(m.runPremium + m.tmpPremium) + "  (+" + Int(m.tmpPremium) + ")", margin,
           y, 2, kGold);
    y -= p.LineHeight(2.6f);
    p.Text("COMBO " + NumberFormat::General(m.combo) + "X", margin, y, 2.6f, kCyan);

    // The speed, top centre, with hull, shields and slow-downs under it.
    float top = h - margin - p.LineHeight(3.2f);
    p.Text(NumberFormat::Fixed(m.speed, 2) + " m/s", w / 2, top, 3.2f, kWhite, 0.5f);
    // On a picture 1280 wide at unit 1 the bar takes 360, since 34% would be 435; at 800 wide the
    // 34% limit wins with 272.
    const float barW = std::round(std::min(360 * u, w * 0.34f));
    const float barH = std::round(12 * u);
    const float x = std::round((w - barW) / 2);
    const float gap = std::round(6 * u);
    // This is the lower edge of the next item. Its own height is subtracted before drawing,
    // because text and bars are both placed by their lower-left corner.
    float by = top - gap - p.LineHeight(2);
    p.Text("HULL " + NumberFormat::General(m.health) + "/" + NumberFormat::General(m.maxHealth), x,
           by, 2, kGreen);
    by -= gap + barH;
    // A maximum of 0 skips the division and draws an empty bar. The fill turns red at 30% or less:
    // with a maximum of 100, 25 is red and 50 is green.
    p.Bar({x, by, barW, barH}, m.maxHealth > 0 ? m.health / m.maxHealth : 0,
          m.health <= m.maxHealth * 0.3f ? kRed : kGreen);
    by -= gap + p.LineHeight(2);
    p.Text("SHIELD " + NumberFormat::General(m.shields) + "/" + NumberFormat::General(m.maxShield),
           x, by, 2, kCyan);
    by -= gap + barH;
    p.Bar({x, by, barW, barH}, m.maxShield > 0 ? m.shields / m.maxShield : 0, kCyan);
    by -= gap + p.LineHeight(2);
    p.Text("SLOW-DOWNS " + Int(m.slowdowns), x, by, 2, Color{0.75f, 0.5f, 1, 1});
    p.Text(RunStateName(m.state), x + barW, by, 2, kDim, 1);
}

void Wallet(const HudModel& m, Painter& p, float w, float h) {
    const float u = p.Unit();
    const float margin = std::round(20 * u);
    float y = h - margin - p.LineHeight(2.4f);
    // The height is the distance from the panel's bottom to half a margin below the top of the
    // picture. The bottom allows for the two rows of size 2 under the first one.
    p.Panel({w - 300 * u - margin / 2, y - 2 * p.LineHeight(2) - margin / 2, 300 * u,
             h - (y - 2 * p.LineHeight(2) - margin / 2) - margin / 2},
            kPanel);
    p.Text(Int(m.common) + " COMMON", w - margin, y, 2.4f, kWhite, 1);
    y -= p.LineHeight(2);
    p.Text(Int(m.premium) + " PREMIUM", w - margin, y, 2, kGold, 1);
    y -= p.LineHeight(2);
    p.Text("BEST " + Int(m.best), w - margin, y, 2, kDim, 1);
}

// Runs after InRun and Wallet, so its panels cover the counters where they overlap.
void Screen(const HudModel& m, Painter& p, float w, float h) {
    const float u = p.Unit();
    const float cx = w / 2;
    // The y of 0 is a placeholder; the lambda below copies the rectangle to the height each button
    // needs.
    const Rect wide{cx - 170 * u, 0, 340 * u, 64 * u};
    auto at = [&](Rect r, float y) { return Rect{r.x, y, r.width, r.height}; };
    switch (m.state) {
    case RunState::Menu: {
        const float y = h * 0.7f;
        p.Text("DRIFTLANE", cx, y, 9, kWhite, 0.5f);
        p.Text("three lanes, no brakes. dodge the rows, bank at the gates.", cx,
               y - p.LineHeight(2.2f) - 12 * u, 2.2f, kDim, 0.5f);
        const float button = h * 0.47f;
        p.Button(at(wide, button), "START", 4, true, Action::Start);
        p.Text("ENTER / SPACE / CLICK", cx, button - p.LineHeight(2) - 4 * u, 2, kDim, 0.5f);
        break;
    }
    case RunState::Paused: {
        const float y = h * 0.6f;
        // Reaches from 260 units below the title's baseline to 100 above it. At 720 pixels of
        // height the title is at 432, the panel spans 172 to 532, and the buttons start at 322 and
        // 242.
        p.Panel({0, y - 260 * u, w, 360 * u}, kPanel);
        p.Text("PAUSED", cx, y, 7, kWhite, 0.5f);
        p.Button(at(wide, y - 110 * u), "RESUME (R)", 3, true, Action::Resume);
        p.Button(at(wide, y - 190 * u), "END RUN (X)", 3, true, Action::Stop);
        break;
    }
    case RunState::Dead: {
        const float y = h * 0.64f;
        p.Panel({0, y - 330 * u, w, 430 * u}, kPanel);
        p.Text("SHIP DESTROYED", cx, y, 6, kRed, 0.5f);
        // Lists only the banked amounts; the pending ones follow on the next row as what is at
        // stake.
        p.Text("score " + Int(m.runScore) + "   coins " + Int(m.runPremium) + "   combo " +
                   NumberFormat::General(m.combo) + "X",
               cx, y - p.LineHeight(2.6f) - 10 * u, 2.6f, kWhite, 0.5f);
        p.Text("+" + Int(m.tmpScore) + " score and +" + Int(m.tmpPremium) +
                   " coins are lost unless you resume",
               cx, y - 2 * p.LineHeight(2.6f) - 10 * u, 2, kDim, 0.5f);
        // Having exactly the price is enough. This decides only the look and the click target: the
        // R key yields Action::Resume in InputMapper without consulting the model.
        const bool afford = m.premium >= m.resumePrice;
        p.Button(at(wide, y - 200 * u), "RESUME " + Int(m.resumePrice) + " PREMIUM (R)", 2.6f,
                 afford, Action::Resume);
        if (!afford)
            p.Text("you have " + Int(m.premium) + " premium", cx, y - 200 * u - p.LineHeight(2), 2,
                   kGold, 0.5f);
        p.Button(at(wide, y - 300 * u), "END RUN (X)", 3, true, Action::Stop);
        break;
    }
    case RunState::Playing:
    case RunState::Resuming:
        break;
    }
    // Outside the switch because a countdown may show while Resuming and also while Playing;
    // ReadHud decides when the text is filled in.
    if (!m.countdown.empty())
        p.Text(m.countdown, cx, h * 0.5f, 16, kGold, 0.5f);
}

} // namespace

RunState CurrentRunState() {
    using Run = GameFlow::Globals;
    // The flags can overlap, so the order of tests sets the priority. Without a running game the
    // others are ignored, and a run that is both dead and paused is Dead.
    if (!Run::gameIsRunning)
        return RunState::Menu;
    if (Run::dead)
        return RunState::Dead;
    // Tested before the pause flag, so a run with both flags set counts as Resuming and shows no
    // pause screen.
    if (Run::gameIsResuming)
        return RunState::Resuming;
    if (Run::gameIsPaused)
        return RunState::Paused;
    return RunState::Playing;
}

const char* RunStateName(RunState s) {
    switch (s) {
    case RunState::Menu:
        return "MENU";
    case RunState::Playing:
        return "PLAYING";
    case RunState::Paused:
        return "PAUSED";
    case RunState::Dead:
        return "DEAD";
    case RunState::Resuming:
        return "RESUMING";
    }
    // Reached only for a value outside the enumeration; callers get an empty string, not a null
    // pointer.
    return "";
}

// Entries must stay exactly three spaces apart, with single spaces inside them, because BuildHud
// splits the line at that gap.
const char* KeysLine() {
    return "ARROWS / A D STEER   S SLOW   ENTER START   P PAUSE   R RESUME   X END RUN   "
           "ESC BACK   Q QUIT";
}

HudModel ReadHud(const scene::RunScene& scene) {
    using Ship = ShipGlobals;
    using V = Variables::Globals;
    HudModel m;
    m.state = CurrentRunState();
    m.speed = GameSpeed::Globals::smoothedSpeed;
    m.runScore = Ship::runScore;
    m.tmpScore = Ship::tmpScore;
    m.runPremium = Ship::runPremium;
    m.tmpPremium = Ship::tmpPremium;
    m.combo = ScoreGlobals::combo;
    m.health = Ship::health;
    m.maxHealth = Ship::maxHealth;
    m.shields = Ship::shields;
    m.maxShield = Ship::maxShield;
    m.slowdowns = Ship::slowdownCount;
    m.common = V::commonCurrency;
    m.premium = V::premiumCurrency;
    m.best = V::highscore;
    // Without a flow the price stays 0 and the countdown stays empty.
    if (scene.flow) {
        m.resumePrice = scene.flow->GetRespawnPrice();
        // The countdown label keeps its last text ("GO"): it shows while its screen does.
        const bool counting = m.state == RunState::Resuming ||
                              (scene.menu && scene.menu->IsInState(MenuNames::ResumeGame) &&
                               m.state == RunState::Playing);
        if (const TextLabel* label = scene.flow->resumeCountDownText.Get(); label && counting)
            m.countdown = label->Text();
    }
    // Without an input system both rectangles keep their zero size, and BuildHud leaves the
    // buttons out.
    if (scene.input) {
        m.pauseButton = CornersToRect(scene.input->button1Corners);
        m.slowButton = CornersToRect(scene.input->button2Corners);
    }
    return m;
}

// Searches in drawing order, button labels included; an empty part matches the first text. The
// pointer refers into the vector, so it is invalid once BuildHud refills the frame.
const HudText* HudFrame::Find(std::string_view part) const {
    for (const HudText& t : texts)
        if (t.text.find(part) != std::string::npos)
            return &t;
    return nullptr;
}

void BuildHud(const HudModel& m, float w, float h, HudFrame& out) {
    out.texts.clear();
    out.targets.clear();
    out.mesh.Clear();
    // Laid out for 720 pixels of height; larger pictures scale up, smaller ones down a little.
    const float unit = Clamp(h / 720.0f, 0.6f, 4.0f);
    // A height of 1080 gives a unit of 1.5; a height of 360 would give 0.5 and is held at 0.6.
    Painter p(out, unit);

    if (m.state != RunState::Menu)
        InRun(m, p, w, h);
    Wallet(m, p, w, h);
    // The scene's own two buttons take clicks and taps while a run plays.
    if (m.state == RunState::Playing) {
        if (m.pauseButton.width > 0 && m.pauseButton.height > 0)
            p.Button(m.pauseButton, "PAUSE", 2.4f, true, Action::Pause, 0.4f);
        // With no slow-downs left the button is greyed out and takes no clicks.
        if (m.slowButton.width > 0 && m.slowButton.height > 0)
            p.Button(m.slowButton, "SLOW " + Int(m.slowdowns), 2.4f, m.slowdowns > 0,
                     Action::SlowDown, 0.4f);
    }
    Screen(m, p, w, h);

    // The keys, fitted to the width: smaller first, then over more lines.
    const std::string keys = KeysLine();
    float size = 2;
    auto fits = [&](std::string_view text) {
        // Measures at the same rounded scale Text will use. The text is centred, so the 16 pixels
        // leave at least 8 on either side.
        return font::TextWidth(text, std::max(1.0f, std::round(size * unit))) <= w - 16;
    };
    // Because of the rounding not every step changes the width: at unit 1, sizes 2, 1.75 and 1.5
    // all draw at scale 2, and 1.25 is the first to draw at 1.
    while (size > 1 && !fits(keys))
        size -= 0.25f;
    std::vector<std::string> lines{keys};
    if (!fits(keys)) {
        // Break between the entries (they are three spaces apart).
        lines.clear();
        std::string line;
        std::size_t from = 0;
        while (from < keys.size()) {
            std::size_t to = keys.find("   ", from);
            if (to == std::string::npos)
                to = keys.size();
            const std::string entry = keys.substr(from, to - from);
            const std::string joined = line.empty() ? entry : line + "   " + entry;
            // An entry too wide by itself still gets a line, since an empty line accepts anything;
            // this also prevents blank lines.
            if (!line.empty() && !fits(joined)) {
                lines.push_back(line);
                line = entry;
            } else {
                line = joined;
            }
            // Skips the three-space gap. After the last entry this is the end of the string, which
            // ends the loop.
            from = std::min(keys.size(), to + 3);
        }
        if (!line.empty())
            lines.push_back(line);
    }
    const float lh = p.LineHeight(size);
    p.Panel({0, 0, w, lh * static_cast<float>(lines.size()) + 10 * unit}, kPanel);
    // y grows upwards, so the first line gets the highest position: of three lines, the first sits
    // two line heights above the last.
    for (std::size_t i = 0; i < lines.size(); ++i)
        p.Text(lines[i], w / 2, 6 * unit + lh * static_cast<float>(lines.size() - 1 - i), size,
               kDim, 0.5f);
}

} // namespace dl::desktop
