/*
 * Helps the driver with a speed and gear readout, distance sensors with beeps, a rear picture, a
 * flash and shake on hits, and a ghost of the best run. DriverAids::start() reads the saved
 * switches; update() waits until findVehicle() has the player's car, then runs the aids that are
 * on. lateUpdate() places the rear camera and shakes the view, and unshake() takes the shake back
 * at the frame's end. findVehicle() also attaches AidTouchListener, which reports contacts, and
 * RunGhost, which records this run while replaying the best one. The functions in aids do the
 * measuring, casting and mesh building.
 */
#include "game/aids/driver_aids.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/cameras/follow_cameras.h"
#include "game/level/collision_items.h"
#include "game/level/level_common.h"
#include "game/level/parking_manager.h"
#include "game/state/keys.h"
#include "game/vehicle/car_controller.h"
#include "game/vehicle/car_input.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace game {

namespace aids {

namespace {
constexpr float kMsToKmh = 3.6f;
constexpr float kMsToMph = 2.2369363f;
// Seconds between beeps just outside the steady-tone range; from there the interval grows to 1 at
// the edge of the sensor range.
constexpr float kFastestBeep = 0.15f;
/// The casts start this far inside the bumper, so an obstacle touching it still reads 0.
constexpr float kInset = 0.05f;
/// A body whose casts would go higher than this above its origin (the ground) casts a second row
/// at kLowRow, so a wall lower than a trailer's floor is not missed.
constexpr float kHighRow = 0.75f;
constexpr float kLowRow = 0.45f;

// An object counts as under itself, so a hit on the root passes as well as one on its children;
// null gives false.
bool under(const eng::GameObject* o, const eng::GameObject& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}
}  // namespace

// Returns -1 for silence, 0 for a steady tone, otherwise the seconds between beeps. The negated
// test also turns NaN into silence. Halfway between kSteadyBelow and kSensorRange the share is
// 0.5, which gives 0.15 + 0.5 * 0.85 = 0.575 s.
float beepInterval(float distance) {
    if (!(distance >= 0) || distance > kSensorRange) return -1;
    if (distance < kSteadyBelow) return 0;
    float share = (distance - kSteadyBelow) / (kSensorRange - kSteadyBelow);
    return kFastestBeep + share * (1 - kFastestBeep);
}

// At least one segment is lit as soon as something is in range, and all of them at kSteadyBelow or
// nearer. With 6 segments, an obstacle halfway between the two limits gives 1 + int(0.5 * 5) = 3.
int litSegments(float distance, int segments) {
    if (!(distance >= 0) || distance > kSensorRange || segments <= 0) return 0;
    if (distance <= kSteadyBelow) return segments;
    float share = (kSensorRange - distance) / (kSensorRange - kSteadyBelow);
    return std::clamp(1 + int(share * float(segments - 1)), 1, segments);
}

// The sign is dropped, so reversing at 10 m/s reads "36 km/h". A speed that is not finite reads 0,
// and the cap at 999 keeps the number within three digits.
std::string speedText(float metresPerSecond, bool mph) {
    float v = std::fabs(metresPerSecond) * (mph ? kMsToMph : kMsToKmh);
    if (!std::isfinite(v)) v = 0;
    return std::to_string(int(std::lround(std::min(v, 999.f)))) + (mph ? " mph" : " km/h");
}

// Not being drivable wins over the reverse gear, so the letter stays N until the car can be
// driven.
const char* gearLetter(bool drivable, bool reverse) { return !drivable ? "N" : reverse ? "R" : "D"; }

// Measures the vehicle in its own frame from the solid boxes on its own rigid body. Boxes on
// another body, such as a trailer's, are passed over, so a trailer gets an outline of its own.
// Without such a box the outline stays invalid and sensorDistance() returns -1 for it.
SensorOutline outlineOf(eng::GameObject& vehicle) {
    SensorOutline o;
    const eng::mat4 toVehicle = glm::inverse(vehicle.transform().localToWorldMatrix());
    auto* own = vehicle.getComponent<eng::Rigidbody>();
    float lo = 1e9f, hi = -1e9f, minY = 1e9f;
    float width = 0;
    for (auto* box : vehicle.getComponentsInChildren<eng::BoxCollider>(true)) {
        if (box->isTrigger || box->attachedRigidbody() != own) continue;
        const eng::mat4 m = toVehicle * box->gameObject().transform().localToWorldMatrix();
        for (int c = 0; c < 8; ++c) {
            // The three low bits of c choose the sign on each axis, so 0 to 7 visit all eight
            // corners: c = 5 is +x, -y, +z.
            eng::vec3 corner = box->center + 0.5f * box->size * eng::vec3(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1);
            eng::vec3 p = eng::vec3(m * eng::vec4(corner, 1));
            lo = std::min(lo, p.z);
            hi = std::max(hi, p.z);
            minY = std::min(minY, p.y);
            // Taken from the centre line as the larger side, so an off-centre box widens the
            // outline on both sides.
            width = std::max(width, std::fabs(p.x));
        }
        o.valid = true;
    }
    if (!o.valid) return o;
    o.front = hi;
    o.back = lo;
    o.halfWidth = width;
    // The row sits 0.25 above the lowest box point. A lowest point at 0.3 gives one row at 0.55;
    // one at 0.9 gives 1.15, which is over kHighRow, so a second row is cast at 0.45. Equal
    // heights tell sensorDistance() that there is just one row.
    o.height = minY + 0.25f;
    o.lowHeight = o.height > kHighRow ? kLowRow : o.height;
    return o;
}

// Finds the joint on a child object that ties a second rigid body to this one. Whether the trailer
// hangs on it at a given moment is a separate question, which hitchedTrailer() answers on each
// use.
eng::Joint* trailerHitch(eng::GameObject& vehicle, const eng::Rigidbody* body) {
    if (!body) return nullptr;
    for (auto* joint : vehicle.getComponentsInChildren<eng::Joint>()) {
        if (&joint->gameObject() == &vehicle || joint->connectedBody.get() != body) continue;
        if (joint->gameObject().getComponent<eng::Rigidbody>()) return joint;
    }
    return nullptr;
}

// Asked anew each time, because the joint can be disabled or joined to another body and the
// trailer switched off after the hitch was found.
eng::GameObject* hitchedTrailer(eng::Joint* hitch, const eng::Rigidbody* body) {
    if (!hitch || !body || !hitch->enabled() || hitch->connectedBody.get() != body) return nullptr;
    eng::GameObject& trailer = hitch->gameObject();
    return trailer.activeInHierarchy() ? &trailer : nullptr;
}

// Returns the distance from the bumper to the nearest obstacle over all casts, or -1 when the
// outline is invalid or nothing is within kSensorRange.
float sensorDistance(const eng::PhysicsWorld& physics, const eng::Rigidbody* body, const eng::GameObject& vehicle,
                     const SensorOutline& outline, bool forward) {
    if (!outline.valid) return -1;
    const eng::Transform& t = vehicle.transform();
    const eng::vec3 dir = forward ? t.forward() : -t.forward();
    const float z = forward ? outline.front - kInset : outline.back + kInset;
    // The extra kInset makes up for starting inside the bumper, so an obstacle at the full range
    // is still reached.
    const float reach = kSensorRange + kInset;
    float nearest = -1;
    // Left corner, middle and right corner, a little in from the sides, in one row or two.
    const int rows = outline.lowHeight < outline.height ? 2 : 1;
    for (int cast = 0; cast < 3 * rows; ++cast) {
        // cast % 3 - 1 runs through -1, 0 and 1, which puts the casts at 80 percent of the half
        // width on either side and in the middle. Casts 3 to 5 repeat this in the lower row.
        const float side = 0.8f * float(cast % 3 - 1);
        const float y = cast < 3 ? outline.height : outline.lowHeight;
        eng::vec3 from = eng::vec3(t.localToWorldMatrix() * eng::vec4(side * outline.halfWidth, y, z, 1));
        float travelled = 0;
        // A trailer or another part of the vehicle on its own body is looked past.
        for (int pass = 0; pass < 3 && travelled < reach; ++pass) {
            eng::RaycastHit hit;
            if (!physics.raycastPast(body, from, dir, hit, reach - travelled)) break;
            travelled += hit.distance;
            if (hit.collider && under(&hit.collider->gameObject(), vehicle)) {
                // Starts again 1 cm beyond the vehicle's own part, or the next cast could hit the
                // same surface. The centimetre is added to travelled so that it still measures
                // from the first starting point.
                from = hit.point + dir * 0.01f;
                travelled += 0.01f;
                continue;
            }
            // Converts back to a distance from the bumper: a hit 1.05 from the start reads 1.00,
            // and one at 0.03, inside the bumper line, reads 0 instead of a negative value that
            // would pass for no obstacle.
            float d = std::max(0.f, travelled - kInset);
            if (d <= kSensorRange && (nearest < 0 || d < nearest)) nearest = d;
            break;
        }
    }
    return nearest;
}

namespace {
// A twelve-sided stand-in for the library's 24-sided "Cylinder" (radius 0.5, y from -0.5 to 0.5):
// through a see-through ghost the facets do not show, and every triangle costs the renderer.
const eng::Mesh& coarseCylinder(eng::AssetLibrary& lib) {
    const std::string name = "AidGhost/Cylinder";
    // Built on the first request and then found by name; the library owns the mesh, so the
    // reference stays with it.
    if (eng::Mesh* m = lib.mesh(name)) return *m;
    auto m = std::make_unique<eng::Mesh>();
    m->name = name;
    constexpr int kSides = 12;
    auto add = [&](const eng::vec3& p, const eng::vec3& n) {
        m->positions.push_back(p);
        m->normals.push_back(n);
        return unsigned(m->positions.size() - 1);
    };
    // Counter-clockwise about the outward normal, as the library's meshes wind.
    auto triangle = [&](unsigned a, unsigned b, unsigned c) {
        const auto& p = m->positions;
        // Compares the face's own direction with the sum of its corner normals and swaps two
        // corners if they disagree, so callers may pass corners in either order.
        if (glm::dot(glm::cross(p[b] - p[a], p[c] - p[a]), m->normals[a] + m->normals[b] + m->normals[c]) < 0) std::swap(b, c);
        m->indices.insert(m->indices.end(), {a, b, c});
    };
    // The caps have their own vertices with straight up or down normals; sharing them with the
    // sides would round off the rim's shading.
    for (float y : {-0.5f, 0.5f}) {
        const eng::vec3 up(0, y > 0 ? 1.f : -1.f, 0);
        const unsigned centre = add({0, y, 0}, up);
        for (int i = 0; i < kSides; ++i) {
            const float a0 = 2 * glm::pi<float>() * float(i) / kSides, a1 = 2 * glm::pi<float>() * float(i + 1) / kSides;
            triangle(centre, add({0.5f * std::sin(a0), y, 0.5f * std::cos(a0)}, up),
                     add({0.5f * std::sin(a1), y, 0.5f * std::cos(a1)}, up));
        }
    }
    // Each side is two triangles with normals pointing outward from the axis. With the caps this
    // makes 12 * 2 + 12 * 2 = 48 triangles.
    for (int i = 0; i < kSides; ++i) {
        const float a0 = 2 * glm::pi<float>() * float(i) / kSides, a1 = 2 * glm::pi<float>() * float(i + 1) / kSides;
        const eng::vec3 d0(std::sin(a0), 0, std::cos(a0)), d1(std::sin(a1), 0, std::cos(a1));
        const unsigned a = add(d0 * 0.5f - eng::vec3(0, 0.5f, 0), d0), b = add(d1 * 0.5f - eng::vec3(0, 0.5f, 0), d1);
        const unsigned c = add(d1 * 0.5f + eng::vec3(0, 0.5f, 0), d1), d = add(d0 * 0.5f + eng::vec3(0, 0.5f, 0), d0);
        triangle(a, b, c);
        triangle(a, c, d);
    }
    m->recalculateBounds();
    return *lib.addMesh(std::move(m));
}
}  // namespace

// A draw a part cost the renderer a sorted, blended call each (some forty for a car).
eng::Mesh* ghostMesh(eng::World& world, eng::GameObject& from, const eng::GameObject* skip, const std::string& name) {
    // Bakes the visible solid parts under from into one mesh in from's frame: it collects them
    // with their boxes, sorts them by size, drops the small and enclosed ones, and copies the
    // rest. The result belongs to the library. Null means that there is no library or that no
    // triangle was left.
    auto* lib = world.service<eng::AssetLibrary>();
    if (!lib) return nullptr;
    auto merged = std::make_unique<eng::Mesh>();
    merged->name = name;
    const eng::mat4 toRoot = glm::inverse(from.transform().localToWorldMatrix());
    struct Part {
        const eng::MeshRenderer* renderer;
        eng::mat4 toRoot;
        eng::vec3 lo, hi;  ///< its box in `from`'s frame
        float size() const { return glm::length(hi - lo); }
    };
    std::vector<Part> parts;
    eng::vec3 lo(1e30f), hi(-1e30f);
    for (auto* r : from.getComponentsInChildren<eng::MeshRenderer>()) {
        // skip cuts out a whole branch, which lets a hitched trailer have a ghost separate from
        // the vehicle's.
        if (!r->mesh || !r->visible || !r->enabled() || (skip && under(&r->gameObject(), *skip))) continue;
        // The solid shape only: glass, guide lines and marks drawn see-through are left out.
        const eng::Material* own = r->material();
        if (own && (own->transparent || own->color.a < 0.999f)) continue;
        if (r->mesh->positions.empty()) continue;
        // The library's wheel arch is a half ring across the whole axle, mostly inside the body,
        // and the tyres already mark the wheels: a fifth of the ghost's cost for a few pixels.
        if (r->mesh->name == "Arch") continue;
        // The stored bounds are read just below, so stale ones have to be brought up to date
        // first.
        if (r->mesh->boundsDirty) r->mesh->recalculateBounds();
        Part p{r, toRoot * r->gameObject().transform().localToWorldMatrix(), eng::vec3(1e30f), eng::vec3(-1e30f)};
        for (int c = 0; c < 8; ++c) {
            const eng::vec3 corner(c & 1 ? r->mesh->boundsMax.x : r->mesh->boundsMin.x,
                                   c & 2 ? r->mesh->boundsMax.y : r->mesh->boundsMin.y,
                                   c & 4 ? r->mesh->boundsMax.z : r->mesh->boundsMin.z);
            // All eight corners are needed: after a rotation, the transformed minimum and maximum
            // corners no longer span the box.
            const eng::vec3 at = eng::vec3(p.toRoot * eng::vec4(corner, 1));
            p.lo = glm::min(p.lo, at);
            p.hi = glm::max(p.hi, at);
        }
        lo = glm::min(lo, p.lo);
        hi = glm::max(hi, p.hi);
        parts.push_back(p);
    }
    // Drawn writing depth, the ghost shows only the first surface drawn at each pixel: the outer
    // shell (the largest parts) goes first, so what lies behind it is not blended again.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.size() > b.size(); });
    // Only what makes the outline: every part inside the shell is one more layer of blended
    // pixels (the ghost's cost is its pixels times its layers), and the small ones (lamps,
    // handles, plates, shut lines, rims) do not read at a glance through a see-through body.
    const float smallest = kGhostDetail * glm::length(hi - lo);
    // The slack lets a part stick out a little and still count as enclosed.
    auto within = [](const Part& a, const Part& b) {
        const eng::vec3 slack(kGhostSlack);
        return glm::all(glm::greaterThanEqual(a.lo, b.lo - slack)) && glm::all(glm::lessThanEqual(a.hi, b.hi + slack));
    };
    // A part is dropped when it is below the size limit or lies within a larger one. Between parts
    // of equal size the index decides: if parts 3 and 5 share the same box, 5 is hidden by 3 but 3
    // is not hidden by 5, so one of them remains.
    for (std::size_t n = 0; n < parts.size(); ++n) {
        const Part& p = parts[n];
        bool hidden = p.size() < smallest;
        for (std::size_t k = 0; k < parts.size() && !hidden; ++k)
            hidden = k != n && within(p, parts[k]) && (parts[k].size() > p.size() || (parts[k].size() == p.size() && k < n));
        if (hidden) continue;
        const eng::MeshRenderer* r = p.renderer;
        const eng::mat4& m = p.toRoot;
        // Simpler stand-ins of the same box where rounding and facets would not show through it.
        const eng::Mesh* shape = r->mesh;
        if (shape->name == "RoundedBox") shape = lib->mesh("Cube");
        else if (shape->name == "Cylinder") shape = &coarseCylinder(*lib);
        const eng::Mesh& part = *shape;
        // The inverse transpose keeps normals at right angles to their surface when a part is
        // scaled unevenly.
        const glm::mat3 normals = glm::transpose(glm::inverse(glm::mat3(m)));
        // The vertices of earlier parts come first in the merged mesh, so this part's indices have
        // to be shifted by their number.
        const auto first = unsigned(merged->positions.size());
        for (std::size_t i = 0; i < part.positions.size(); ++i) {
            merged->positions.push_back(eng::vec3(m * eng::vec4(part.positions[i], 1)));
            const eng::vec3 n = i < part.normals.size() ? normals * part.normals[i] : eng::vec3(0, 1, 0);
            // A zero normal is kept as it is, since normalising it would divide by zero.
            merged->normals.push_back(glm::length(n) > 0 ? glm::normalize(n) : n);
        }
        // A mirrored part (a negative scale) would turn its faces inside out.
        const bool flip = glm::determinant(glm::mat3(m)) < 0;
        // A flipped triangle is written in the order 0, 2, 1 instead of 0, 1, 2. An index beyond
        // the part's vertices is left out.
        for (std::size_t i = 0; i + 2 < part.indices.size(); i += 3)
            for (int k : {0, flip ? 2 : 1, flip ? 1 : 2})
                if (part.indices[i + std::size_t(k)] < part.positions.size())
                    merged->indices.push_back(first + part.indices[i + std::size_t(k)]);
        // Cuts the list down to a multiple of three: 8 indices become 6.
        merged->indices.resize(merged->indices.size() / 3 * 3);
    }
    if (merged->indices.empty()) return nullptr;
    merged->recalculateBounds();
    return lib->addMesh(std::move(merged));
}

}  // namespace aids

namespace {
// Without a preference store this is false, so the aids with an off switch stay on and the ghost,
// which has an on switch, stays off.
bool stored(eng::World& w, const char* key) {
    auto* prefs = w.service<eng::Prefs>();
    return prefs && isYes(prefs->getInt(key));
}

const eng::Color kSegmentColours[] = {{0.2f, 0.85f, 0.35f, 1}, {1.0f, 0.74f, 0.12f, 1}, {0.9f, 0.2f, 0.18f, 1}};
const eng::Color kSegmentOff{0.2f, 0.22f, 0.26f, 0.6f};
}  // namespace

// The switches are read once here, so a setting saved later does not change an aid that has
// already started. The shake needs hit effects on and reduced motion off.
void DriverAids::start() {
    eng::World& w = world();
    speedoOn_ = !stored(w, aids::kSpeedoOff);
    sensorsOn_ = !stored(w, aids::kSensorsOff);
    hitsOn_ = !stored(w, aids::kHitFlashOff);
    shakeOn_ = hitsOn_ && !stored(w, aids::kReduceMotion);
    rearOn_ = !stored(w, aids::kRearViewOff);
    // These three stay hidden until update() finds a reason to show them. The speedometer's
    // visibility is settled here, as update() changes just its text.
    if (rearView) rearView->setActive(false);
    if (speedo) speedo->setActive(speedoOn_);
    if (sensorBar) sensorBar->setActive(false);
    if (hitFlash) hitFlash->setActive(false);
    startRoutine(unshake());
}

// Called each frame until a tagged player with a CarController turns up. While car_ is set it
// returns at once, so the listener and the ghost are not added again.
bool DriverAids::findVehicle() {
    if (car_) return true;
    eng::GameObject* player = world().findWithTag(kPlayerTag);
    auto* car = player ? player->getComponent<CarController>() : nullptr;
    if (!car) return false;
    car_ = car;
    body_ = player->getComponent<eng::Rigidbody>();
    outline_ = aids::outlineOf(*player);
    hitch_ = aids::trailerHitch(*player, body_.get());
    // Without a hitch the trailer's outline stays invalid, and hitchedTrailer() takes that as
    // having no trailer.
    if (eng::Joint* hitch = hitch_.get()) trailerOutline_ = aids::outlineOf(hitch->gameObject());
    player->addComponent<AidTouchListener>()->aids = this;
    if (stored(world(), aids::kGhostOn) && !player->getComponent<RunGhost>())
        runGhost_ = player->addComponent<RunGhost>();
    // The ghost starts its clock when this control becomes active, so it needs the same throttle
    // object.
    if (RunGhost* g = runGhost_.get()) g->throttle = throttle;
    return true;
}

eng::GameObject* DriverAids::hitchedTrailer() const {
    return trailerOutline_.valid ? aids::hitchedTrailer(hitch_.get(), body_.get()) : nullptr;
}

void DriverAids::update() {
    if (!findVehicle()) return;
    CarController& car = *car_;
    CarInput* input = CarInput::instance.get();
    const bool reverse = input && input->ReverseGear;
    // The car counts as drivable while the throttle control is shown on screen.
    const bool drivable = throttle && throttle->activeInHierarchy();
    if (speedoOn_) updateSpeedo(car, drivable, reverse);
    if (sensorsOn_) updateSensors(car, drivable, reverse);
    if (hitsOn_) updateHits();
    if (rearOn_) updateRearView(drivable, reverse);
}

// Creates the rear camera the first time it is wanted and afterwards just switches it on and off.
// The frame around the picture follows want, while the camera itself is enabled in the frames that
// redraw the picture.
void DriverAids::updateRearView(bool drivable, bool reverse) {
    // Only over the chase view: the other views already show the vehicle from above or inside.
    bool chase = false;
    if (SmoothFollow* view = SmoothFollow::instance.get())
        if (auto* cam = view->gameObject().getComponent<eng::Camera>())
            chase = cam->enabled() && view->gameObject().activeInHierarchy();
    const bool want = drivable && reverse && chase;
    if (want && !rearCamera_) {
        eng::GameObject* go = world().createObject("RearViewCamera");
        auto* cam = go->addComponent<eng::Camera>();
        cam->fieldOfView = 62;
        cam->nearClip = 0.05f;
        cam->farClip = aids::kRearViewFar;
        cam->depth = 50;
        cam->background = {0.3f, 0.35f, 0.4f, 1};
        rearCamera_ = cam;
        // A zero size differs from a real screen's, which forces the first fit below.
        viewportFor_ = eng::vec2(0);
    }
    if (rearView && rearView->activeSelf() != want) rearView->setActive(want);
    eng::Camera* cam = rearCamera_.get();
    if (cam && want) {
        // Fitted again only when the window changes shape, so a turned phone keeps it in its frame.
        const eng::vec2 screen = eng::ui::screenSize(world());
        if (screen != viewportFor_) {
            viewportFor_ = screen;
            // The frame is scaled first because fitRearPicture() reads its corners; the other way
            // round, the picture would be fitted to the old size.
            fitRearFrame(screen);
            fitRearPicture(screen);
        }
    }
    // A new picture every kRearPictureEvery frames, the first at once; the texture holds it in
    // between. (Straight onto the screen, every frame, where there is no texture to keep it.)
    const bool draw = want && cam && (!cam->targetTexture || !rearShown_ || rearWaited_ + 1 >= aids::kRearPictureEvery);
    // With kRearPictureEvery at 3, a picture drawn in frame 1 is followed by the next in frames 4
    // and 7. rearShown_ still holds the previous frame's state here, which is how a picture that
    // was hidden is drawn at once.
    if (cam && cam->enabled() != draw) cam->setEnabled(draw);
    rearWaited_ = draw ? 0 : rearWaited_ + 1;
    rearShown_ = want && cam;
    if (eng::ScreenPicture* picture = rearPicture_.get(); picture && picture->enabled() != rearShown_)
        picture->setEnabled(rearShown_);
}

// Sends the rear camera into a texture and lays that over the frame's place on the screen. Without
// an asset library the camera draws straight into that place.
void DriverAids::fitRearPicture(const eng::vec2& screen) {
    eng::Camera* cam = rearCamera_.get();
    auto* lib = world().service<eng::AssetLibrary>();
    if (!cam) return;
    const eng::vec4 v = rearViewport();
    if (!lib) {
        cam->viewport = v;
        return;
    }
    // A frame a quarter of a 1600-pixel screen wide is 400 pixels before kRearPictureScale is
    // applied. Adding 0.5 rounds to the nearest pixel, and the clamp keeps a tiny frame from
    // giving an empty texture.
    const int w = std::clamp(int(v.z * screen.x * aids::kRearPictureScale + 0.5f), 16, 1024);
    const int h = std::clamp(int(v.w * screen.y * aids::kRearPictureScale + 0.5f), 16, 1024);
    if (!rearTexture_ || rearTexture_->width != w || rearTexture_->height != h) {
        auto t = std::make_unique<eng::Texture>();
        t->name = "AidRearView";
        t->width = w;
        t->height = h;
        t->repeat = false;
        t->renderTarget = true;
        rearTexture_ = lib->addTexture(std::move(t));
    }
    cam->targetTexture = rearTexture_;
    // The camera fills the whole texture; where that appears on the screen is up to the picture's
    // own viewport.
    cam->viewport = {0, 0, 1, 1};
    if (!rearPicture_) rearPicture_ = cam->gameObject().addComponent<eng::ScreenPicture>();
    rearPicture_->texture = rearTexture_;
    const float in = v.z * aids::kRearPictureInset;  // the same number of pixels across and down
    // in is a share of the width, so the vertical inset is scaled by the aspect: on 1600 by 800,
    // 0.01 is 16 pixels across and 0.02 is 16 pixels down.
    rearPicture_->viewport = {v.x + in, v.y + in * screen.x / screen.y, v.z - 2 * in, v.w - 2 * in * screen.x / screen.y};
}

void DriverAids::fitRearFrame(const eng::vec2& screen) {
    eng::GameObject* frame = rearView.get();
    auto* rect = frame ? frame->getComponent<eng::ui::RectTransform>() : nullptr;
    auto* canvas = frame ? frame->getComponentInParent<eng::ui::Canvas>() : nullptr;
    if (!rect || !canvas || canvas->referenceResolution.x <= 0) return;
    // The steering and the pedals hug the screen's sides, so on a narrower screen than the layout's
    // the frame shrinks to keep its distance to the sides; it never grows past its own size.
    const float width = screen.x / canvas->scaleFactorFor(screen);
    // With a layout 1920 wide and a frame of 640, the sides take 1280. A canvas width of 1760
    // leaves 480 and a scale of 0.75; 1600 leaves 320 and 0.5, the smallest allowed. The inner max
    // prevents a division by zero.
    const float sides = canvas->referenceResolution.x - rect->sizeDelta.x;
    const float fit = std::clamp((width - sides) / std::max(1.f, rect->sizeDelta.x), 0.5f, 1.f);
    frame->transform().setLocalScale({fit, fit, 1});
}

// Gives the frame's place as x, y, width and height in shares of the screen. The fixed
// kRearViewport stands in when there is no frame, the screen has no size, or the frame lies wholly
// outside it.
eng::vec4 DriverAids::rearViewport() const {
    eng::GameObject* frame = rearView.get();
    auto* rect = frame ? frame->getComponent<eng::ui::RectTransform>() : nullptr;
    const eng::vec2 screen = eng::ui::screenSize(world());
    if (!rect || screen.x <= 0 || screen.y <= 0) return aids::kRearViewport;
    const auto corners = rect->worldCorners();
    eng::vec2 lo = corners[0], hi = corners[0];
    for (const auto& c : corners) {
        lo = glm::min(lo, c);
        hi = glm::max(hi, c);
    }
    lo = glm::clamp(lo / screen, eng::vec2(0), eng::vec2(1));
    hi = glm::clamp(hi / screen, eng::vec2(0), eng::vec2(1));
    if (hi.x <= lo.x || hi.y <= lo.y) return aids::kRearViewport;
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void DriverAids::placeRearCamera() {
    eng::Camera* cam = rearCamera_.get();
    CarController* car = car_.get();
    if (!cam || !rearShown_ || !car) return;
    // Just above the back bumper (the trailer's, when one is hitched), looking back and down at
    // the ground behind it.
    eng::GameObject* trailer = hitchedTrailer();
    // Outline and transform have to be chosen together, since the outline's numbers are in the
    // frame of the vehicle they were measured on.
    const aids::SensorOutline& outline = trailer ? trailerOutline_ : outline_;
    const eng::Transform& v = trailer ? trailer->transform() : car->gameObject().transform();
    // A car's camera sits just inside its bumper; a trailer's just behind its doors.
    const float back = trailer ? outline.back - 0.1f : outline.back + 0.1f;
    const eng::vec3 at = eng::vec3(v.localToWorldMatrix() * eng::vec4(0, outline.height + 0.75f, back, 1));
    cam->transform().setPosition(at);
    // Aiming 3 back and 1.4 down tilts the view about 25 degrees below level. The vehicle's own up
    // direction makes the picture lean with it on a slope.
    cam->transform().lookAt(at - v.forward() * 3.f - v.up() * 1.4f, v.up());
}

void DriverAids::updateSpeedo(CarController& car, bool drivable, bool reverse) {
    const bool mph = car.m_SpeedType == SpeedType::MPH;
    const float mps = body_ ? glm::length(body_->velocity()) : 0.f;
    // Rounded and capped as in aids::speedText(), so the text is set when the displayed number
    // changes and not each frame.
    const int shown = int(std::lround(std::min(mps * (mph ? 2.2369363f : 3.6f), 999.f)));
    if (shown != shownSpeed_ && speedText) {
        shownSpeed_ = shown;
        speedText->setText(aids::speedText(mps, mph));
    }
    const char* gear = aids::gearLetter(drivable, reverse);
    // Comparing pointers is enough, because gearLetter() returns the same literal each time for
    // the same gear.
    if (gear != shownGear_ && gearText) {
        shownGear_ = gear;
        gearText->setText(gear);
    }
}

// Measures on the side the car is heading for, then turns the distance into lamps and sound. Both
// distances are reset to -1 first, so a side that is not measured this frame does not keep an old
// value.
void DriverAids::updateSensors(CarController& car, bool drivable, bool reverse) {
    auto* physics = world().service<eng::PhysicsWorld>();
    eng::Rigidbody* body = body_.get();
    frontDistance = rearDistance = -1;
    sounding = -1;
    if (physics && body && drivable) {
        const eng::GameObject& vehicle = car.gameObject();
        const float along = glm::dot(body->velocity(), vehicle.transform().forward());
        if (reverse) {
            // A hitched trailer's tail is the back of the vehicle.
            if (eng::GameObject* trailer = hitchedTrailer())
                rearDistance = aids::sensorDistance(*physics, trailer->getComponent<eng::Rigidbody>(), *trailer,
                                                    trailerOutline_, false);
            else
                rearDistance = aids::sensorDistance(*physics, body, vehicle, outline_, false);
            sounding = rearDistance;
        } else if (along > -0.1f && along * 3.6f < aids::kFrontSensorMaxKmh) {
            // Runs when the car is at rest or rolling forward below the speed limit; rolling back
            // faster than 0.1 m/s out of reverse gear leaves the sensors silent.
            frontDistance = aids::sensorDistance(*physics, body, vehicle, outline_, true);
            sounding = frontDistance;
        }
    }
    showSensors(sounding, reverse);

    const float interval = aids::beepInterval(sounding);
    eng::AudioSource* steady = tone.get();
    if (interval == 0) {
        // Started just once per stretch, as this line is reached each frame while the obstacle
        // stays close.
        if (steady && !steady->isPlaying()) steady->play();
        return;
    }
    if (steady && steady->isPlaying()) steady->stop();
    const float now = time().time;
    if (interval < 0) {
        // Zero means that no beep is pending, so the next obstacle is announced without delay.
        nextBeep_ = 0;
        return;
    }
    // The first beep sounds at once; a nearer obstacle pulls the next one in.
    if (nextBeep_ == 0 || now >= nextBeep_) {
        if (eng::AudioSource* b = beep.get()) b->play();
        nextBeep_ = now + interval;
    } else {
        // With a beep due at 10.9, now at 10.2 and an interval of 0.3, it moves up to 10.5. A
        // longer interval does not push back a beep already planned.
        nextBeep_ = std::min(nextBeep_, now + interval);
    }
}

void DriverAids::showSensors(float distance, bool rear) {
    const int segments = int(sensorSegments.size());
    const int lit = aids::litSegments(distance, segments);
    if (sensorBar && sensorBar->activeSelf() != (distance >= 0)) sensorBar->setActive(distance >= 0);
    // The number of lit segments and the side fix the whole display, so nothing is redrawn while
    // both stay the same.
    if (lit == shownLit_ && rear == shownRear_) return;
    shownLit_ = lit;
    shownRear_ = rear;
    for (int i = 0; i < segments; ++i) {
        // The colours split the row into thirds from near green to red: with 6 segments, i * 3 / 6
        // gives 0, 0, 1, 1, 2, 2. Unlit ones get the dim colour.
        if (eng::ui::Image* seg = sensorSegments[size_t(i)].get())
            seg->color = i < lit ? kSegmentColours[std::min(2, i * 3 / std::max(1, segments))] : kSegmentOff;
    }
    if (sensorLabel) sensorLabel->setText(rear ? "REAR" : "FRONT");
}

// Notices a counted hit by the level manager's CollisionCount rising since the last frame, and
// flashes. A contact that did not raise the count gets the touch sound instead. Without a manager
// the count is taken as unchanged.
void DriverAids::updateHits() {
    const float dt = time().deltaTime;
    ParkingManager* m = findLevelManager(world());
    const int count = m ? m->CollisionCount : lastCount_;
    if (count > lastCount_) {
        flashLeft_ = flashSeconds;
        if (shakeOn_) shakeLeft_ = shakeSeconds;
    } else if (touches_ > 0) {
        if (eng::AudioSource* s = touchSound.get()) s->play();
    }
    lastCount_ = count;
    touches_ = 0;
    if (eng::GameObject* flash = hitFlash.get()) {
        const bool on = flashLeft_ > 0;
        if (flash->activeSelf() != on) flash->setActive(on);
        // The edges fade in step with the time left: 0.7 opacity at first, 0.35 at half of
        // flashSeconds. The time is reduced after drawing, so the first frame shows full strength.
        if (on)
            for (auto& edge : hitEdges)
                if (eng::ui::Image* e = edge.get()) e->color.a = 0.7f * flashLeft_ / flashSeconds;
    }
    flashLeft_ = std::max(0.f, flashLeft_ - dt);
}

void DriverAids::lateUpdate() {
    // Comes first, because the early returns below concern the shake alone.
    placeRearCamera();
    if (shakeLeft_ <= 0) return;
    SmoothFollow* view = SmoothFollow::instance.get();
    if (!view) return;
    const float t = time().time;
    const float fade = shakeLeft_ / shakeSeconds;
    // Two sines of different speed, about 11 and 8 swings a second, keep the path from looking
    // like a plain line. fade shrinks them to nothing over shakeSeconds, and the next line turns
    // the offset from the view's axes into world axes.
    shaken_ = shakeMetres * fade * eng::vec3(std::sin(t * 71.f), 0.6f * std::sin(t * 53.f + 1.f), 0);
    shaken_ = view->transform().rotation() * shaken_;
    view->transform().setPosition(view->transform().position() + shaken_);
    // Records which view was moved; together with shaken_, this lets unshake() take back exactly
    // the same offset.
    shakenView_ = &view->gameObject();
    shakeLeft_ = std::max(0.f, shakeLeft_ - time().deltaTime);
}

// ---- the best-run ghost ----------------------------------------------------------------------

namespace {
aids::GhostPose poseOf(const eng::GameObject& o) { return {o.transform().position(), o.transform().rotation()}; }

// Accepts null, so a ghost that was not built needs no check by the caller.
void placeAt(eng::GameObject* o, const aids::GhostPose& p) {
    if (o) o->transform().setPositionAndRotation(p.position, p.rotation);
}

// Returns an object even if no mesh could be made; it then follows the run without being drawn.
eng::GameObject* ghostOf(eng::World& world, eng::GameObject& from, const eng::GameObject* skip, const char* name,
                         eng::Material* material) {
    eng::GameObject* ghost = world.createObject(name);
    if (eng::Mesh* mesh = aids::ghostMesh(world, from, skip, std::string("AidGhost/") + name)) {
        auto* r = ghost->addComponent<eng::MeshRenderer>();
        r->mesh = mesh;
        r->castShadows = false;
        // For the player's own view: the inset, mirrors and reflections would each draw it again,
        // translucent layer on layer, and it is no obstacle to see behind the vehicle.
        r->inPictures = false;
        r->setMaterial(material);
    }
    return ghost;
}
}  // namespace

// Needs a run to replay and builds once. The ghost vehicle is made from the present vehicle's
// shape, since a run supplies just poses.
void RunGhost::build() {
    if (!replay_ || ghost_) return;
    eng::World& w = world();
    eng::Material* material = nullptr;
    if (auto* lib = w.service<eng::AssetLibrary>()) {
        material = lib->material("AidGhost");
        material->shader = "Unlit";
        material->color = {0.55f, 0.85f, 1.0f, 0.5f};
        material->transparent = true;
        material->frontFacesOnly = true;
        material->writesDepth = true;
    }
    eng::GameObject* trailer = aids::hitchedTrailer(hitch_.get(), body_.get());
    ghost_ = ghostOf(w, gameObject(), trailer, "BestRunGhost", material);
    // Takes a trailer hitched now, for the shape, and one recorded in the best run, for the path.
    if (trailer && !replay_->trailer.empty()) ghostTrailer_ = ghostOf(w, *trailer, nullptr, "BestRunGhostTrailer", material);
}

// The ghosts are objects of their own in the world, not children of this one, so they have to be
// removed here.
void RunGhost::onDestroy() {
    if (eng::GameObject* g = ghost_.get()) world().destroy(g);
    if (eng::GameObject* g = ghostTrailer_.get()) world().destroy(g);
}

// Loads the best run once manager and preferences are there, then records the present run, then
// moves the ghost. Recording does not depend on having a replay, so a level without a best run can
// still get its first one.
void RunGhost::update() {
    auto* store = world().service<aids::GhostStore>();
    if (!store) return;
    ParkingManager* manager = findLevelManager(world());
    if (!levelKnown_) {
        auto* prefs = world().service<eng::Prefs>();
        if (!manager || !prefs) return;
        levelKnown_ = true;
        class_ = manager->vType;
        level_ = prefs->getInt(keys::levelId(class_));
        body_ = gameObject().getComponent<eng::Rigidbody>();
        hitch_ = aids::trailerHitch(gameObject(), body_.get());
        if (const aids::GhostRun* best = store->best(class_, level_)) replay_ = *best;
        build();
    }

    const float now = time().time;
    const bool drivable = throttle && throttle->activeInHierarchy();
    eng::GameObject* trailer = aids::hitchedTrailer(hitch_.get(), body_.get());
    const aids::GhostPose pose = poseOf(gameObject());
    aids::GhostPose towed;
    if (trailer) towed = poseOf(*trailer);
    // A negative runStart_ means that the run has not begun. It is set once, when the throttle
    // first becomes active, and serves recorder and ghost as their common zero.
    if (runStart_ < 0 && drivable) {
        runStart_ = now;
        recorder_.begin(now, pose, trailer ? &towed : nullptr);
    } else if (recorder_.recording()) {
        if (manager && manager->Score && !manager->removed()) {
            static const int kStars[] = {3, 2, 1, 0};
            // No collision gives 3 stars, one gives 2, two give 1, and three or more give 0; the
            // clamp keeps the index inside the table.
            const int stars = kStars[std::clamp(manager->CollisionCount, 0, 3)];
            store->offer(recorder_.finish(now, class_, level_, stars));
        } else if (!manager || manager->removed() || !manager->enabled()) {
            recorder_.stop();  // failed: only a completed run can be the best
        } else {
            recorder_.frame(now, pose, trailer ? &towed : nullptr);
        }
    }

    if (!replay_ || replay_->vehicle.empty()) return;
    // Until the run starts the clock stays at 0, so the ghost waits at the beginning of its path.
    clock_ = runStart_ < 0 ? 0 : now - runStart_;
    placeAt(ghost_.get(), aids::poseAt(replay_->vehicle, clock_));
    if (!replay_->trailer.empty()) placeAt(ghostTrailer_.get(), aids::poseAt(replay_->trailer, clock_));
}

// Runs for as long as the component does and takes the shake off once the frame is finished.
// Otherwise the offset would stay in the view's position and be carried into the next frame.
// Clearing both members keeps a later frame without shake from subtracting it again.
eng::Routine DriverAids::unshake() {
    for (;;) {
        co_await eng::endOfFrame();
        if (eng::GameObject* v = shakenView_.get()) v->transform().setPosition(v->transform().position() - shaken_);
        shakenView_ = nullptr;
        shaken_ = eng::vec3(0);
    }
}

// Reports contact with marked collision items only. A car's marker may also sit on a parent of the
// part that was touched, while a CollisionItem has to be on the touched object itself.
void AidTouchListener::onCollisionEnter(const eng::Collision& collision) {
    DriverAids* a = aids.get();
    if (!a || !collision.gameObject) return;
    const eng::GameObject& other = *collision.gameObject;
    if (other.getComponent<CollisionItem>() || other.getComponent<CollisionItemCar>() ||
        other.getComponentInParent<CollisionItemCar>())
        a->touched();
}

void AidSwitch::start() {
    auto* toggle = gameObject().getComponent<eng::ui::Toggle>();
    // The comparison flips the value when inverted is set: a stored yes under an "off" key shows
    // the toggle as off. Setting it without notice keeps loading from counting as a change by the
    // player.
    if (toggle && !key.empty()) toggle->setIsOnWithoutNotify(stored(world(), key.c_str()) != inverted);
}

void AidSwitch::Save() {
    auto* toggle = gameObject().getComponent<eng::ui::Toggle>();
    auto* prefs = world().service<eng::Prefs>();
    if (!toggle || !prefs || key.empty()) return;
    // The same flip in the other direction: on with inverted set stores kNo, which start() reads
    // back as on.
    prefs->setInt(key, toggle->isOn() != inverted ? kYes : kNo);
}

void registerDriverAids(eng::TypeRegistry& r) {
    r.add<DriverAids>("DriverAids", [](auto& t) {
        t.field("speedText", &DriverAids::speedText);
        t.field("gearText", &DriverAids::gearText);
        t.field("throttle", &DriverAids::throttle);
        t.field("speedo", &DriverAids::speedo);
        t.field("sensorBar", &DriverAids::sensorBar);
        t.field("sensorSegments", &DriverAids::sensorSegments);
        t.field("sensorLabel", &DriverAids::sensorLabel);
        t.field("beep", &DriverAids::beep);
        t.field("tone", &DriverAids::tone);
        t.field("hitFlash", &DriverAids::hitFlash);
        t.field("hitEdges", &DriverAids::hitEdges);
        t.field("touchSound", &DriverAids::touchSound);
        t.field("rearView", &DriverAids::rearView);
        t.field("flashSeconds", &DriverAids::flashSeconds);
        t.field("shakeSeconds", &DriverAids::shakeSeconds);
        t.field("shakeMetres", &DriverAids::shakeMetres);
    });
    // Has no fields to set, as findVehicle() adds the listener and links it to DriverAids.
    r.add<AidTouchListener>("AidTouchListener", [](auto&) {});
    r.add<RunGhost>("RunGhost", [](auto& t) { t.field("throttle", &RunGhost::throttle); });
    r.add<AidSwitch>("AidSwitch", [](auto& t) {
        t.field("key", &AidSwitch::key);
        t.field("inverted", &AidSwitch::inverted);
        t.op("Save", &AidSwitch::Save);
    });
}

}  // namespace game
