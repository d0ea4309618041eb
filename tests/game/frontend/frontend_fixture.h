// A small main-menu world built in code: the store in memory, the input service, stand-in
// vehicle templates and scenes that only count their loads. Frames step at a fixed 1/60 s.
#pragma once

#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/frontend/frontend_module.h"
#include "game/frontend/frontend_settings.h"
#include "game/frontend/hub.h"
#include "tests/support/small_world.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ft {

using support::kDt;

inline void registerOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    game::registerFrontendTypes(eng::TypeRegistry::global());
}

/// A vehicle model: a root tagged "Player" named after the template, with four wheel meshes that
/// each carry rim sets Rim0..Rim3 (Rim0 showing) and a body with its own material.
class StandInModel : public eng::Prefab {
public:
    StandInModel(std::string name, eng::Material* body) : name_(std::move(name)), body_(body) {}
    const std::string& name() const override { return name_; }
    eng::GameObject* instantiate(eng::World& w, const eng::vec3& p, const eng::quat& q,
                                 eng::GameObject* parent) const override {
        eng::GameObject* root = w.createObject(name_, parent);
        root->setTag("Player");
        root->transform().setPositionAndRotation(p, q);
        eng::GameObject* body = w.createObject("Body", root);
        body->addComponent<eng::MeshRenderer>()->setMaterial(body_);
        eng::GameObject* meshes = w.createObject("WheelMeshes", root);
        for (const char* wheel : {"MeshFL", "MeshFR", "MeshRL", "MeshRR"}) {
            eng::GameObject* m = w.createObject(wheel, meshes);
            for (int s = 0; s < 4; ++s) w.createObject("Rim" + std::to_string(s), m)->setActive(s == 0);
        }
        ++built;
        return root;
    }
    mutable int built = 0;

private:
    std::string name_;
    eng::Material* body_;
};

class MenuWorld : public support::SmallWorld {
public:
    MenuWorld() {
        registerOnce();
        game::MainUtility::instance = nullptr;
        prefs = &store();
        platform = world.addService(std::make_unique<eng::Platform>());
        input = &eng::installInput(world);
        for (const char* name : {"Splash", "MainMenu", "MainLevel", "MainLevelNight", "BusLevel", "BusLevelNight"})
            world.addScene({name, [this, name](eng::World&) {
                                ++loads[name];
                                return true;
                            }});
    }
    ~MenuWorld() override { game::MainUtility::instance = nullptr; }

    eng::GameObject* object(const std::string& name, eng::GameObject* parent = nullptr, bool active = true) {
        eng::GameObject* go = world.createObject(name, parent);
        if (!active) go->setActive(false);
        return go;
    }
    eng::ui::Text* text(const std::string& name, eng::GameObject* parent = nullptr) {
        return object(name, parent)->addComponent<eng::ui::Text>();
    }
    /// A stand-in model with a body material of its own.
    StandInModel* model(const std::string& name) {
        auto m = std::make_unique<eng::Material>();
        m->name = name + "Body";
        m->color = eng::Color(0.2f, 0.2f, 0.2f, 1);
        materials.push_back(std::move(m));
        models.push_back(std::make_unique<StandInModel>(name, materials.back().get()));
        return models.back().get();
    }
    int playerCount() const { return int(world.findAllWithTag("Player").size()); }

    eng::Prefs* prefs = nullptr;
    eng::Platform* platform = nullptr;
    eng::Input* input = nullptr;
    std::map<std::string, int> loads;
    std::vector<std::unique_ptr<eng::Material>> materials;
    std::vector<std::unique_ptr<StandInModel>> models;
};

}  // namespace ft
