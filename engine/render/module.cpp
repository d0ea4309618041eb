// Registers the render components and asset look-ups, and installs the asset library (always)
// and the GL renderer (windowed runs only).
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/data/assets.h"
#include "engine/platform/platform.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/meshes.h"

// Gives the render components and their fields names in a type registry, and sets a world up for
// rendering. registerRenderTypes works without a world: the asset look-ups it registers ask for
// the AssetLibrary of whichever world is passed at each call, so they can be registered before any
// library exists. installRender then supplies that library, filled from the material files, and
// after it the GL renderer if the world already holds a windowed platform.
ENG_ENUM_NAMES(eng::LightType, "Directional", "Point", "Spot");

namespace eng {

void registerRenderTypes(TypeRegistry& r) {
    // targetTexture and cutawayHeight are not among the fields named here.
    r.add<Camera>("Camera", [](auto& t) {
        t.field("fieldOfView", &Camera::fieldOfView);
        t.field("nearClip", &Camera::nearClip);
        t.field("farClip", &Camera::farClip);
        t.field("aspect", &Camera::aspect);
        t.field("autoAspect", &Camera::autoAspect);
        t.field("depth", &Camera::depth);
        t.field("clearColor", &Camera::clearColor);
        t.field("background", &Camera::background);
        t.field("viewport", &Camera::viewport);
    });
    r.add<ScreenPicture>("ScreenPicture", [](auto& t) {
        t.field("texture", &ScreenPicture::texture);
        t.field("viewport", &ScreenPicture::viewport);
    });
    r.add<MeshRenderer>("MeshRenderer", [](auto& t) {
        t.field("mesh", &MeshRenderer::mesh);
        t.field("materials", &MeshRenderer::materials);
        t.field("castShadows", &MeshRenderer::castShadows);
        t.field("cutaway", &MeshRenderer::cutaway);
        t.field("visible", &MeshRenderer::visible);
        t.field("inPictures", &MeshRenderer::inPictures);
    });
    r.add<Light>("Light", [](auto& t) {
        t.field("type", &Light::type);
        t.field("lightType", &Light::type);  // the name our scene tools write
        t.field("color", &Light::color);
        t.field("intensity", &Light::intensity);
        t.field("range", &Light::range);
        t.field("spotAngle", &Light::spotAngle);
        t.field("shadows", &Light::shadows);
    });
    r.add<PostEffect>("PostEffect", [](auto& t) {
        t.field("saturation", &PostEffect::saturation);
        t.field("contrast", &PostEffect::contrast);
        t.field("vignette", &PostEffect::vignette);
        t.field("bloom", &PostEffect::bloom);
    });
    r.add<RenderSettings>("RenderSettings", [](auto& t) {
        t.field("ambient", &RenderSettings::ambient);
        t.field("fog", &RenderSettings::fog);
        t.field("fogColor", &RenderSettings::fogColor);
        t.field("fogDensity", &RenderSettings::fogDensity);
    });

    auto& res = AssetResolvers::global();
    // Null only when the world has no library. A name the library does not know yields a new white
    // material, so a misspelt name shows up as white rather than as a missing asset; the mesh and
    // texture look-ups below return null for one.
    res.resolver<Material>([](World& w, const std::string& n) -> Asset* {
        auto* lib = w.service<AssetLibrary>();
        return lib ? lib->material(n) : nullptr;
    });
    res.resolver<Mesh>([](World& w, const std::string& n) -> Asset* {
        auto* lib = w.service<AssetLibrary>();
        return lib ? lib->mesh(n) : nullptr;
    });
    res.resolver<Texture>([](World& w, const std::string& n) -> Asset* {
        auto* lib = w.service<AssetLibrary>();
        return lib ? lib->texture(n) : nullptr;
    });
}

void installRender(World& w, const AppOptions& o) {
    // A library that is already there is kept as it is, with its own folder and materials, so a
    // second call loads nothing again.
    if (!w.service<AssetLibrary>()) {
        auto lib = std::make_unique<AssetLibrary>();
        // Must be set before the materials load: their files, and the textures they name, are
        // looked up under this folder.
        lib->assetsDir = o.assetsDir;
        loadMaterialFolder(*lib);
        w.addService(std::move(lib));
    }
    Platform* p = w.service<Platform>();
    // The platform has to be a service of the world by now, or no renderer is added.
    if (!p || !p->windowed() || w.service<Renderer>()) return;
    auto r = std::make_unique<gl::GlRenderer>(w);
    // Stored under the base type, which is what the check above and other users ask for.
    w.addService<Renderer>(std::move(r));
}

}  // namespace eng
