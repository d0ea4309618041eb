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
/// The "Plane" is a grid of this many quads each way (its vertices are what water waves move).
constexpr int kPlaneDivisions = 10;
/// The "Plane" as one quad (two triangles) with the same bounds, normals and uvs: what the
/// renderer draws for planes whose vertices nothing moves.
std::unique_ptr<Mesh> makeFlatPlane();

/// Adds every material of one file ({"Name": {"shader": ..., "color": ...}}); returns how many.
int loadMaterialFile(AssetLibrary& lib, const std::string& path);
/// Every assets/materials/*.json, engine.json first.
void loadMaterialFolder(AssetLibrary& lib);

}  // namespace eng
