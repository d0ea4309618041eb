// Procedural meshes and material files (the asset library's sources).
#pragma once

#include "engine/render/render.h"

#include <memory>
#include <string>

namespace eng {

/// A unit-sized mesh centred on the origin: "Cube", "RoundedBox", "Cylinder" (axis Y), "Wheel"
/// (axis X, with spokes), "Plane" (XZ, facing +Y), "Sphere", "Cone" (tip +Y), "Arrow" (flat on
/// XZ, pointing +Z), "Arrow3D" (shaft and head along +Z), "Quad" (XY, facing -Z), and vehicle
/// parts: "Wedge" (a ramp along X, tall at -Z), "CarBody" (a side outline with bonnet and boot
/// falls, extruded along X), "Glasshouse" (a cabin tapering upwards, raked towards +Z), "Arch"
/// (the top half of a ring about X, y from 0 to 0.5). Null otherwise.
std::unique_ptr<Mesh> makeProceduralMesh(const std::string& name);

/// Adds every material of one file ({"Name": {"shader": ..., "color": ...}}); returns how many.
int loadMaterialFile(AssetLibrary& lib, const std::string& path);
/// Every assets/materials/*.json, engine.json first.
void loadMaterialFolder(AssetLibrary& lib);

}  // namespace eng
