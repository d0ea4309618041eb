// Small helpers the level components share: finding the level manager and the player's body,
// and the minutes-and-seconds texts of the countdown and the result panel.
#pragma once

#include <string>

namespace eng {
class Collider;
class GameObject;
class Rigidbody;
class World;
}  // namespace eng

namespace game {

class ParkingManager;

inline constexpr const char* kPlayerTag = "Player";
inline constexpr const char* kManagerTag = "Manager";

/// The `_ParkingManager` of the active object tagged "Manager", or null.
ParkingManager* findLevelManager(eng::World& world);
/// The rigid body of the object tagged "Player" (on it, above it or below it), or null.
eng::Rigidbody* playerBody(eng::World& world);
/// Stop the player's vehicle: it no longer moves or reacts to forces. No vehicle, no effect.
void makePlayerKinematic(eng::World& world);
/// Whether a collider inside a volume has this tag.
bool colliderTagged(const eng::Collider& c, const char* tag);

/// Shortest decimal text of a float: 2 reads "2", 7.5 reads "7.5".
std::string shortestText(float v);
/// The shortest text of `v`, with a "0" in front when `v` is less than 10 ("02", "12").
std::string padShortest(float v);
/// `v` rounded down as decimal text, with a "0" in front when `v` is less than 10 ("07").
std::string padFloor(float v);

}  // namespace game
