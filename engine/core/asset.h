// What scene files refer to by name besides objects: shared assets and templates.
#pragma once

#include "engine/core/math.h"

#include <string>

namespace eng {

class GameObject;
class World;

/// Something loaded once and shared by name: a material, a clip, a sprite, a mesh.
class Asset {
public:
    virtual ~Asset() = default;
    std::string name;
};

/// A template (prefab): an object tree that can be copied into the world at a pose.
class Prefab {
public:
    virtual ~Prefab() = default;
    virtual const std::string& name() const = 0;
    /// Builds a copy, wakes it, and returns its root (null, with a log line, on failure).
    virtual GameObject* instantiate(World& world, const vec3& position, const quat& rotation,
                                    GameObject* parent = nullptr) const = 0;
};

}  // namespace eng
