// Asset look-up by name for scene files. Each layer that owns an asset type registers how to
// find one by name, so the loader needs to know nothing about materials or clips:
//
//   eng::AssetResolvers::global().resolver<eng::Material>([](eng::World& w, const std::string& n) {
//       return w.service<eng::AssetLibrary>()->material(n);
//   });
#pragma once

#include "engine/core/asset.h"

#include <functional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace eng {

class World;

class AssetResolvers {
public:
    /// Returns the asset called `name`, or null when there is none.
    using Resolve = std::function<Asset*(World& world, const std::string& name)>;

    /// The process-wide table; modules fill it when they register their types.
    static AssetResolvers& global();

    /// Register (or replace) how assets of type A are found.
    template <class A>
    void resolver(Resolve fn) {
        static_assert(std::is_base_of_v<Asset, A>);
        set(typeid(A), std::move(fn));
    }
    void set(std::type_index type, Resolve fn);
    bool has(std::type_index type) const;
    /// Null when there is no such asset, or when no module resolves the type.
    Asset* resolve(World& world, std::type_index type, const std::string& name) const;

private:
    // A handful of types, asked thousands of times a build: a short list read in order beats a
    // tree that compares type names as text.
    const Resolve* find(std::type_index type) const;
    std::vector<std::pair<std::type_index, Resolve>> resolvers_;
};

}  // namespace eng
