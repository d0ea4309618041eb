// A world with a platform, input and the UI system, and a canvas to build small panels on.
#pragma once

#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "tests/support/small_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace uitest {

using eng::vec2;
namespace ui = eng::ui;

using support::assetsDir;

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
        platform = world.addService<eng::Platform>(std::make_unique<eng::Platform>());
        input = &eng::installInput(world);
        eng::AppOptions o;
        o.headless = true;
        o.assetsDir = assetsDir();
        system = &ui::installUi(world, o);
        canvasObject = world.createObject("Canvas");
        canvas = canvasObject->addComponent<ui::Canvas>();
    }

    /// A rectangle anchored at `anchor` of its parent, pivot at its centre.
    eng::GameObject* rect(const std::string& name, eng::GameObject* parent, vec2 anchor, vec2 pos, vec2 size) {
        eng::GameObject* go = world.createObject(name, parent ? parent : canvasObject);
        auto* rt = go->addComponent<ui::RectTransform>();
        rt->anchorMin = rt->anchorMax = anchor;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return go;
    }
    /// An image button centred at `pos` from the canvas centre.
    ui::Button* button(const std::string& name, vec2 pos, vec2 size = {100, 100}, eng::GameObject* parent = nullptr) {
        eng::GameObject* go = rect(name, parent, {0.5f, 0.5f}, pos, size);
        go->addComponent<ui::Image>();
        return go->addComponent<ui::Button>();
    }
    /// Screen point of a canvas-centre offset at 1280 x 720.
    static vec2 at(vec2 fromCentre) { return vec2(640, 360) + fromCentre; }

    void pointer(int id, ui::PointerPhase phase, vec2 p) { system->queuePointer(id, phase, p); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) world.step(1.f / 60.f);
    }
    void tap(vec2 p, int id = 1) {
        pointer(id, ui::PointerPhase::Down, p);
        step();
        pointer(id, ui::PointerPhase::Up, p);
        step();
    }

    eng::World world;
    eng::Platform* platform = nullptr;
    eng::Input* input = nullptr;
    ui::UiSystem* system = nullptr;
    eng::GameObject* canvasObject = nullptr;
    ui::Canvas* canvas = nullptr;
};

}  // namespace uitest
