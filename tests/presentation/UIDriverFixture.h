#pragma once
// A small scene around the display driver: every label, bar and button it refreshes, the menu
// state machine, the run state component and the safe-area rectangles.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/ResetAll.h"
#include "core/GameFlow.h"
#include "core/MenuNames.h"
#include "core/ShipGlobals.h"
#include "core/UpdateManager.h"
#include "platform/Button.h"
#include "platform/EventSystem.h"
#include "platform/HeadlessDriver.h"
#include "platform/Image.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/Slider.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"
#include "presentation/NumberFormat.h"
#include "presentation/UIDriver.h"

namespace dl::testing {

// The menu graph: a main menu and a shop screen, a 0.5 s change between them, and the run's
// triggers, none of which leads anywhere (so a fired trigger stays visible as set).
inline std::shared_ptr<const StateMachineGraph> MenuGraph() {
    auto g = std::make_shared<StateMachineGraph>();
    StateMachineGraph::Layer base;
    base.name = "Base";
    base.defaultState = "Menu";
    base.states = {"Menu", std::string(MenuNames::ShipMenuState)};
    base.transitions.push_back(
        {"Menu", std::string(MenuNames::ShipMenuState), "OpenShip", {}, 0.5f});
    g->layers.push_back(base);
    for (auto name : {MenuNames::InGame, MenuNames::PauseMenu, MenuNames::ResumeGame,
                      MenuNames::DeadMenu, MenuNames::MainMenu, MenuNames::Back})
        g->triggers.emplace_back(name);
    g->triggers.emplace_back("OpenShip");
    return g;
}

class UIDriverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAll();
        NumberFormat::SetDecimalSeparator('.');
        rt.Display().screenHeight = 2960;
        rt.Display().safeArea = {0, 100, 1440, 2700};
        // Built as one block, as a scene loads: the hooks run once every reference is set.
        Runtime::Construction build(rt);
        SceneObject& canvas = rt.CreateObject("Canvas");
        flow = &rt.CreateObject("GameFlow").AddComponent<GameFlow>();
        menu = &canvas.AddComponent<StateMachine>(MenuGraph());
        events = &rt.CreateObject("EventSystem").AddComponent<EventSystem>();
        yellow = &rt.CreateObject("Yellow", &canvas);
        yellow->SetActive(false);
        yellowImage = &yellow->AddComponent<Image>();
        yellowImage->color = {1, 1, 0, 1};
        center = Rect("Center", canvas);
        notch = Rect("Notch", canvas);
        scroll = Rect("UpgradeContent", canvas);
        scroll->anchoredPosition = {0, -850};
        resume = &rt.CreateObject("Resume", &canvas).AddComponent<Button>();
        healthBar = Bar("HealthBar", canvas, 200);
        shieldBar = Bar("ShieldBar", canvas, 400);

        ui = &canvas.AddComponent<UIDriver>();
        ui->gameFlow = flow;
        ui->eventSystem = events;
        ui->UIAnimator = menu;
        ui->yellowImage = yellowImage;
        ui->yellowGO = yellow;
        ui->UICenter = center;
        ui->UINotch = notch;
        ui->upgradeScrollContent = scroll;
        ui->resumeButtonDead = resume;
        ui->healtBar = healthBar;
        ui->shieldsBar = shieldBar;
        for (auto* field :
             {&ui->premiumText, &ui->commonText, &ui->comboTextDead, &ui->commonTextDead,
              &ui->premiumTextDead, &ui->commonUnsaveTextDead, &ui->premiumUnsaveTextDead,
              &ui->resumePriceTextDead, &ui->premiumIGText, &ui->premiumUnsaveIGText,
              &ui->commonIGText, &ui->commonUnsaveIGText, &ui->comboText, &ui->speedText,
              &ui->healthText, &ui->shieldsText, &ui->slowText})
            *field = &rt.CreateObject("Label", &canvas).AddComponent<TextLabel>();
    }
    void TearDown() override { ResetAll(); }

    ScreenRect* Rect(const char* name, SceneObject& parent) {
        auto& r = rt.CreateObject(name, &parent).AddComponent<ScreenRect>();
        r.anchorMin = {0, 0};
        r.anchorMax = {1, 1};
        r.sizeDelta = {0, 0};
        return &r;
    }
    Slider* Bar(const char* name, SceneObject& parent, float span) {
        auto& s = rt.CreateObject(name, &parent).AddComponent<Slider>();
        s.SetMaxValue(span);
        return &s;
    }
    static std::string Text(const Ref<TextLabel>& label) { return label->Text(); }

    // One display refresh whose bucket covered `timeA` seconds (the scheduler is driven by
    // hand here, so the spans are exact).
    void Refresh(float timeA) {
        UpdateManager::RunPass(timeA); // bucket A
        UpdateManager::RunPass(0);     // bucket B
    }
    void StartRun() {
        GameFlow::Globals::gameIsRunning = true;
        ShipGlobals::maxHealth = 10;
        ShipGlobals::maxShield = 50;
        ShipGlobals::health = 10;
        ShipGlobals::shields = 50;
    }

    Runtime rt;
    HeadlessDriver frames{rt, 1.0f / 60.0f};
    GameFlow* flow{};
    StateMachine* menu{};
    EventSystem* events{};
    SceneObject* yellow{};
    Image* yellowImage{};
    ScreenRect *center{}, *notch{}, *scroll{};
    Button* resume{};
    Slider *healthBar{}, *shieldBar{};
    UIDriver* ui{};
};

} // namespace dl::testing
