// What scene files may set on UI components, and that references to graphics resolve.
#include "ui_fixture.h"

#include <nlohmann/json.hpp>

namespace uitest {
namespace {

// Resolves object paths against the test's world, which is all these fields need. Assets and
// templates resolve to null, so a field that refers to one cannot be tested through this context.
struct Ctx : eng::LoadContext {
    eng::World& w;
    explicit Ctx(eng::World& world) : w(world) {}
    eng::GameObject* resolveObject(const std::string& p) override { return w.findAny(p); }
    eng::Asset* resolveAsset(std::type_index, const std::string&) override { return nullptr; }
    eng::Prefab* resolveTemplate(const std::string&) override { return nullptr; }
};

class Registry : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui::registerUiTypes(registry);  // structs are read through the global registry
    }
    // Writes a field from JSON through the type's registered setter, as a scene load would. The
    // type must be registered, because the lookup is dereferenced at once. A missing field fails
    // the assertion and returns from this helper only, not from the calling test; an exception
    // from the setter passes through to the caller.
    void set(eng::Component& c, const std::string& type, const std::string& field, const nlohmann::json& v) {
        const auto* f = registry.find(type)->findField(field);
        ASSERT_NE(f, nullptr) << type << "." << field;
        Ctx ctx(world);
        f->set(c, v, ctx);
    }
    eng::TypeRegistry& registry = eng::TypeRegistry::global();
};

TEST_F(Registry, ComponentsListTheirFieldsInOrder) {
    // Whole vectors are compared, so adding, removing or reordering a registered field in one of
    // these types means updating its row.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Button", {"interactable", "targetGraphic", "onClick", "onPointerDown", "onPointerUp", "normalColor",
                    "pressedColor", "disabledColor"}},
        {"Toggle", {"interactable", "targetGraphic", "isOn", "graphic", "onValueChanged", "normalColor",
                    "pressedColor", "disabledColor"}},
        {"EventTrigger", {"pointerDown", "pointerUp", "drag", "pointerEnter", "pointerExit", "pointerClick"}},
        {"Text", {"color", "raycastTarget", "text", "fontSize", "alignment", "wrap", "bold"}},
        {"RectTransform", {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta", "rotation"}},
        {"KeyBinding", {"entries", "modal"}},
    };
    for (auto& [type, fields] : expected) {
        const eng::TypeInfo* info = registry.find(type);
        ASSERT_NE(info, nullptr) << type;
        std::vector<std::string> names;
        for (auto& f : info->fields) names.push_back(f.name);
        EXPECT_EQ(names, fields) << type;
    }
    // These types only have to be registered; their fields are not compared.
    for (const char* t : {"Canvas", "Image", "EventSystem"}) EXPECT_NE(registry.find(t), nullptr) << t;
}

TEST_F(Registry, GraphicReferencesTakeAnImageOrAText) {
    // The objects sit under the fixture's canvas, which is why the paths below start with
    // "Canvas/".
    auto* tg = rect("Night", nullptr, {0.5f, 0.5f}, {0, 0}, {100, 100})->addComponent<ui::Toggle>();
    auto* check = rect("Check", nullptr, {0.5f, 0.5f}, {0, 0}, {50, 50})->addComponent<ui::Image>();
    auto* label = rect("Label", nullptr, {0.5f, 0.5f}, {0, 0}, {50, 50})->addComponent<ui::Text>();
    rect("Empty", nullptr, {0.5f, 0.5f}, {0, 0}, {50, 50});
    set(*tg, "Toggle", "graphic", "Canvas/Check");
    EXPECT_EQ(tg->graphic.get(), check);
    set(*tg, "Toggle", "targetGraphic", "Canvas/Label");
    EXPECT_EQ(tg->targetGraphic.get(), label);
    set(*tg, "Toggle", "graphic", nullptr);
    // A JSON null clears the reference set earlier instead of being refused as a bad path.
    EXPECT_EQ(tg->graphic.get(), nullptr);
    // The path does lead to an object, but one with neither an image nor a text, so the setter has
    // to throw rather than leave the reference null.
    EXPECT_THROW(set(*tg, "Toggle", "graphic", "Canvas/Empty"), eng::FieldError);

    auto* keys = world.createObject("Keys")->addComponent<ui::KeyBinding>();
    set(*keys, "KeyBinding", "entries",
        nlohmann::json::array({{{"key", "Space"}, {"target", "Canvas/Night"}, {"action", "click"}}}));
    ASSERT_EQ(keys->entries.size(), 1u);
    // An entry's target is the object itself, unlike the toggle's fields, which turn a path into a
    // component on the object.
    EXPECT_EQ(keys->entries[0].target.get(), &tg->gameObject());
    EXPECT_EQ(keys->entries[0].action, "click");
}

}  // namespace
}  // namespace uitest
