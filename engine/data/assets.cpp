/*
 * Keeps one look-up function per asset type in a list searched by type, and resolves a name by
 * calling the function found.
 */
#include "engine/data/assets.h"

namespace eng {

AssetResolvers& AssetResolvers::global() {
    static AssetResolvers r;
    return r;
}

// The pointer goes into the vector, so a set() that appends may leave it dangling.
const AssetResolvers::Resolve* AssetResolvers::find(std::type_index type) const {
    for (auto& [t, fn] : resolvers_)
        if (t == type) return &fn;
    return nullptr;
}

void AssetResolvers::set(std::type_index type, Resolve fn) {
    for (auto& [t, f] : resolvers_)
        if (t == type) {
            f = std::move(fn);
            return;
        }
    resolvers_.emplace_back(type, std::move(fn));
}

bool AssetResolvers::has(std::type_index type) const { return find(type) != nullptr; }

Asset* AssetResolvers::resolve(World& world, std::type_index type, const std::string& name) const {
    const Resolve* fn = find(type);
    // Calling an empty std::function would throw, so a type registered with one yields null,
    // though has() reports true.
    if (!fn || !*fn) return nullptr;
    return (*fn)(world, name);
}

}  // namespace eng
