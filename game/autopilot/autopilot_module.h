#pragma once

namespace eng {
class TypeRegistry;
class World;
struct AppOptions;
}  // namespace eng

namespace game {

void registerAutopilotTypes(eng::TypeRegistry& r);
/// Adds the scenario line `autopark [SECONDS]`.
void installAutopilot(eng::World& world, const eng::AppOptions& options);

}  // namespace game
