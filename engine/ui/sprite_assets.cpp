// Scene files name sprites by texture name (assets/textures/NAME.png); a sprite covers the whole
// texture and is made once per texture.
#include "engine/data/assets.h"
#include "engine/render/render.h"
#include "engine/ui/ui_system.h"

namespace eng::ui {

void registerSpriteResolver() {
    AssetResolvers::global().resolver<Sprite>([](World& w, const std::string& name) -> Asset* {
        auto* tex = static_cast<Texture*>(AssetResolvers::global().resolve(w, typeid(Texture), name));
        UiSystem* ui = uiSystem(w);
        return tex && ui ? ui->spriteFor(tex) : nullptr;
    });
}

}  // namespace eng::ui
