// Registration of every front-end component, and the module's install (deployment settings).
#pragma once

namespace eng {
class TypeRegistry;
class World;
struct AppOptions;
}  // namespace eng

namespace game {

void registerFrontendTypes(eng::TypeRegistry& r);
/// Adds the StorePages and FrontendSettings services: defaults, the platform's app id and the
/// store's folder, then --set values.
void installFrontend(eng::World& world, const eng::AppOptions& options);

}  // namespace game
