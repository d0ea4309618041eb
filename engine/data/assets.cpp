#include "engine/data/assets.h"

namespace eng {

AssetResolvers& AssetResolvers::global() {
    static AssetResolvers r;
    return r;
}

void AssetResolvers::set(std::type_index type, Resolve fn) { resolvers_[type] = std::move(fn); }

bool AssetResolvers::has(std::type_index type) const { return resolvers_.count(type) != 0; }

Asset* AssetResolvers::resolve(World& world, std::type_index type, const std::string& name) const {
    auto it = resolvers_.find(type);
    if (it == resolvers_.end() || !it->second) return nullptr;
    return it->second(world, name);
}

}  // namespace eng
