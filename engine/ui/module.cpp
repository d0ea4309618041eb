// Registration of the UI components, and the module that installs the UI system.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

#include <nlohmann/json.hpp>

// Ties the names used in scene data to the members of the UI components, so that scenes can fill
// them in. registerUiTypes adds each type to the registry, with small templates for the fields
// that several types inherit, and ends by installing the lookup that turns a texture name into a
// sprite. The strings are the scene format: renaming one breaks the scenes that use it, while a
// C++ member can be renamed freely. The anchor names follow the order of the TextAnchor values.
ENG_ENUM_NAMES(eng::ui::TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
               "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight");

namespace eng::ui {

void registerSpriteResolver();

namespace {

// Takes the TypeInfo besides the builder because addGraphicField appends to info.fields itself.
template <class T>
void selectableFields(TypeBuilder<T>& t, TypeInfo& info) {
    // The member is declared in Selectable, so its address is a bool Selectable::* even when T is
    // Button; the value type is therefore spelled out.
    t.template field<bool>("interactable", &T::interactable);
    addGraphicField<T>(info, "targetGraphic", &T::targetGraphic);
}

template <class T>
void colourFields(TypeBuilder<T>& t) {
    t.template field<Color>("normalColor", &T::normalColor);
    t.template field<Color>("pressedColor", &T::pressedColor);
    t.template field<Color>("disabledColor", &T::disabledColor);
}

// Shared by Image and Text. tint_ and fade_ stay out: selectables and toggles set them at run
// time.
template <class T>
void graphicFields(TypeBuilder<T>& t) {
    t.template field<Color>("color", &T::color);
    t.template field<bool>("raycastTarget", &T::raycastTarget);
}

}  // namespace

void registerUiTypes(TypeRegistry& r) {
    r.add<Canvas>("Canvas", [](auto& t) {
        t.field("referenceResolution", &Canvas::referenceResolution);
        t.field("sortOrder", &Canvas::sortOrder);
        t.field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
        t.field("keepReferenceWidth", &Canvas::keepReferenceWidth);
    });
    r.add<RectTransform>("RectTransform", [](auto& t) {
        t.field("anchorMin", &RectTransform::anchorMin);
        t.field("anchorMax", &RectTransform::anchorMax);
        t.field("pivot", &RectTransform::pivot);
        t.field("anchoredPosition", &RectTransform::anchoredPosition);
        t.field("sizeDelta", &RectTransform::sizeDelta);
        t.field("rotation", &RectTransform::rotation);
    });
    r.add<Image>("Image", [](auto& t) {
        graphicFields(t);
        // When both are set the sprite wins over the texture below, as Image::alphaAt shows.
        t.field("sprite", &Image::sprite);
        t.field("texture", &Image::texture);
        t.field("textureOffset", &Image::textureOffset);
        t.field("textureScale", &Image::textureScale);
        t.field("preserveAspect", &Image::preserveAspect);
        t.field("fillAmount", &Image::fillAmount);
        t.field("cornerRadius", &Image::cornerRadius);
        t.field("alphaHitThreshold", &Image::alphaHitThreshold);
    });
    r.add<Text>("Text", [](auto& t) {
        // Text's constructor turns raycastTarget off, so a text that should take pointers needs
        // the field set in the scene.
        graphicFields(t);
        t.field("text", &Text::text_);
        t.field("fontSize", &Text::fontSize);
        t.field("alignment", &Text::alignment);
        t.field("wrap", &Text::wrap);
        t.field("bold", &Text::bold);
    });
    {
        // Keep this a reference: the builder and addGraphicField must both fill the registry's own
        // entry, not a copy.
        TypeInfo& info = r.add<Button>("Button");
        TypeBuilder<Button> t(info);
        selectableFields(t, info);
        t.field("onClick", &Button::onClick);
        t.field("onPointerDown", &Button::onPointerDown);
        t.field("onPointerUp", &Button::onPointerUp);
        colourFields(t);
    }
    {
        TypeInfo& info = r.add<Toggle>("Toggle");
        TypeBuilder<Toggle> t(info);
        selectableFields(t, info);
        // Bound to the member itself, so loading a state does not go through setIsOn and fires no
        // onValueChanged.
        t.field("isOn", &Toggle::isOn_);
        // Separate from targetGraphic: this one is faded by the on state, the other tinted by the
        // press state.
        addGraphicField<Toggle>(info, "graphic", &Toggle::graphic);
        t.field("onValueChanged", &Toggle::onValueChanged);
        colourFields(t);
        t.op("SetIsOn", &Toggle::setIsOn);
    }
    r.add<EventTrigger>("EventTrigger", [](auto& t) {
        t.field("pointerDown", &EventTrigger::pointerDown);
        t.field("pointerUp", &EventTrigger::pointerUp);
        t.field("drag", &EventTrigger::drag);
        t.field("pointerEnter", &EventTrigger::pointerEnter);
        t.field("pointerExit", &EventTrigger::pointerExit);
        t.field("pointerClick", &EventTrigger::pointerClick);
    });
    r.add<EventSystem>("EventSystem", [](auto& t) { t.field("pixelDragThreshold", &EventSystem::pixelDragThreshold); });
    // A plain struct, not a component; it is the element type of KeyBinding's entries, registered
    // just below.
    r.addStruct<KeyBindingEntry>("KeyBindingEntry", [](auto& s) {
        s.field("key", &KeyBindingEntry::key);
        s.field("target", &KeyBindingEntry::target);
        s.field("action", &KeyBindingEntry::action);
    });
    r.add<KeyBinding>("KeyBinding", [](auto& t) {
        // Only the scene's part of a binding; held pointers and the shown order are run-time state
        // and are not registered.
        t.field("entries", &KeyBinding::entries);
        t.field("modal", &KeyBinding::modal);
    });
    r.add<KeyNavigation>("KeyNavigation", [](auto& t) { t.field("pressOnMove", &KeyNavigation::pressOnMove); });
    // Makes Image's sprite field work by name: the name is resolved as a Texture first, then the
    // UI system supplies the sprite for it, or null if either is absent.
    registerSpriteResolver();
}

}  // namespace eng::ui
