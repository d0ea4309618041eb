/*
 * Adds the effects around the wheels: skid marks, tyre sound, suspension tuning and the trailer's
 * wheels. GroundSampler names the surface under a wheel at intervals, and TyreAudio reads that
 * name together with the wheel's current slip to pick one looping sound for the whole car.
 * SkidMarks, EasySuspension and Trailer work separately, each straight from wheel colliders.
 * Searches of the world or the object tree are cached against the world's version counters and
 * repeated only when these change.
 */
#include "game/vehicle/wheel_extras.h"
#include "engine/core/parse.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>

namespace game {

// ---- SkidMarks -------------------------------------------------------------------------------

void SkidMarks::update() {
    // A bad template or a wheel gone mid-frame must not stop the car; try again next frame.
    try {
        step();
    } catch (const std::exception&) {
    }
}

// Without a wheel the hit stays as the caller built it.
void SkidMarks::groundHit(eng::WheelHit& hit) const {
    if (auto* wheel = CorrespondingCollider.get()) wheel->getGroundHit(hit);
}

// Two thresholds keep a skid from flickering: it begins above onSlip and ends at or below offSlip.
// With 0.4 and 0.2, a slip of 0.3 neither starts nor ends one. The sign of the slip is ignored, so
// both directions count.
void SkidMarks::step() {
    eng::WheelHit hit;
    groundHit(hit);
    float s = hit.sidewaysSlip;
    if (debug) {
        eng::logLine(eng::shortestText(s));  // shortest form: 0.05, not 0.050000
    }

    eng::Transform& here = transform();
    // On the ground under the tyre: the wheel object itself rides at hub height.
    const eng::vec3 at = hit.normal != eng::vec3(0) ? hit.point : here.position();
    if (std::fabs(s) > onSlip) {
        if (skiding) {
            // The mark is created as a child of the wheel and detached on the next frame above
            // onSlip. From then on it moves only by being placed here, and it stays behind on the
            // ground when the skid ends.
            if (skid) {
                skid->setParent(nullptr);
                skid->transform().setPosition(at);
            }
            if (roadFX) {
                roadFX->setParent(nullptr);
                roadFX->transform().setPosition(at);
            }
        } else {
            // Returning before skiding is set means the next frame tries again.
            if (!skidMarkTemplate) return;
            eng::GameObject* mark = skidMarkTemplate->instantiate(world(), at, here.rotation(), &gameObject());
            if (!mark) return;
            mark->setName("skid");
            skid = mark;
            // The extra effect needs both a collider tagged Road and a road template; the mark
            // itself appears on other ground too.
            if (hit.collider && hit.collider->gameObject().tag() == "Road" && road) {
                if (auto* fx = road->instantiate(world(), at, here.rotation(), &gameObject())) roadFX = fx;
            }
            skiding = true;
        }
    } else if (std::fabs(s) <= offSlip && skiding) {
        // Only the flag is cleared. The mark remains in the world, and the next skid creates a new
        // one.
        skiding = false;
    }
}

// ---- GroundSampler ---------------------------------------------------------------------------

void GroundSampler::update() {
    wait_ -= time().deltaTime;
    if (wait_ > 0) return;
    // Restarted from the full interval, so time overshot is dropped: with interval 0.1 and frames
    // of 0.04 s, samples come every third frame, 0.12 s apart.
    wait_ = interval;
    eng::WheelHit hit;
    if (auto* w = wheel.get()) w->getGroundHit(hit);
    // A zero normal is taken as no contact and gives an empty surface name.
    surface = hit.normal == eng::vec3(0) ? std::string() : surfaceAt(hit.point);
}

// Judges the ground by what is drawn there: among the opaque meshes whose box covers the point and
// whose top lies within reach of it, the highest wins. With a floor at 0 and paint at 0.02, a hit
// at height 0 accepts both and picks the paint.
std::string GroundSampler::surfaceAt(const eng::vec3& point) const {
    const float reach = 0.05f;  // paint lies a centimetre or two over the floor it is painted on
    const eng::Material* best = nullptr;
    float bestTop = -1e9f;
    const eng::World& w = world();
    // Gathering all renderers for every sample would be costly, so the list is kept until objects
    // or components change.
    if (drawnObjects_ != w.objectsVersion() || drawnComponents_ != w.componentsVersion()) {
        drawn_ = w.findAll<eng::MeshRenderer>();
        drawnObjects_ = w.objectsVersion();
        drawnComponents_ = w.componentsVersion();
    }
    for (eng::MeshRenderer* r : drawn_) {
        // Tested first, before anything else of the cached renderer is used.
        if (r->destroyed() || !r->gameObject().activeInHierarchy()) continue;
        if (!r->enabled() || !r->visible || !r->mesh || !r->material() || r->material()->transparent) continue;
        eng::Mesh& m = *r->mesh;
        if (m.boundsDirty) m.recalculateBounds();
        // Working in the mesh's own space lets a turned object be tested against its plain box.
        // Only x and z are compared here; the height is judged below.
        eng::vec3 local = eng::vec3(r->transform().worldToLocalMatrix() * eng::vec4(point, 1));
        if (local.x < m.boundsMin.x || local.x > m.boundsMax.x || local.z < m.boundsMin.z || local.z > m.boundsMax.z)
            continue;
        eng::mat4 model = r->transform().localToWorldMatrix();  // only for what lies under the point
        // Height of the box's upper face at this very spot, so a sloping mesh is measured at the
        // point and not at its highest corner.
        float top = (model * eng::vec4(local.x, m.boundsMax.y, local.z, 1)).y;
        // On equal heights the mesh found first stays.
        if (std::fabs(top - point.y) > reach || top <= bestTop) continue;
        bestTop = top;
        best = r->material();
    }
    // Nothing drawn close enough counts as asphalt, as does a material in neither list. A name in
    // both lists counts as a kerb.
    if (!best) return "asphalt";
    auto in = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), best->name) != names.end();
    };
    return in(kerbMaterials) ? "kerb" : in(paintMaterials) ? "paint" : "asphalt";
}

// ---- TyreAudio -------------------------------------------------------------------------------

TyreAudio::Choice TyreAudio::choose(const std::vector<Wheel>& wheels, float speed) const {
    float kerb = 0, skid = 0;
    std::string skidOn;
    for (const Wheel& w : wheels) {
        if (!w.grounded) continue;
        // Louder with speed up to rumbleSpeed: at 4 with rumbleSpeed 10 it gives 0.4. It comes
        // before the minSpeed test, so a slow wheel on a kerb can still rumble. The floor of 0.01
        // prevents division by zero.
        if (w.surface == "kerb") kerb = std::max(kerb, eng::mathf::clamp01(speed / std::max(rumbleSpeed, 0.01f)));
        if (speed < minSpeed) continue;
        // Runs from 0 at onSlip to 1 at fullSlip. With 0.2 and 0.6, a slip of 0.4 gives 0.5, which
        // becomes a loudness of 0.3 + 0.35 = 0.65 below. A squeal therefore begins at 0.3 and does
        // not creep in from silence.
        float side = (std::fabs(w.sidewaysSlip) - onSlip) / std::max(fullSlip - onSlip, 0.01f);
        // A wheel spinning up or locking squeals only past a crawl: a front-driven car pulling
        // away at full lock spins its inner wheel a little, and that is no skid.
        float along = std::fabs(w.forwardSlip) > forwardSlip && speed >= 2 * minSpeed ? 0.6f : 0.f;
        float s = std::max(side > 0 ? std::min(0.3f + 0.7f * side, 1.f) : 0.f, along);
        // The loudest wheel alone sets both the volume and the surface; wheels are not added up.
        if (s > skid) {
            skid = s;
            skidOn = w.surface;
        }
    }
    // Drumming over a kerb drowns a squeal: it is the one thing the driver must hear.
    if (kerb > 0.05f) return {"kerb", kerb * volume};
    if (skid > 0) return {skidOn == "paint" ? "skid paint" : "skid asphalt", skid * volume};
    return {};
}

void TyreAudio::start() {
    // The source is created here, with no clip yet, so playing on awake is off; update picks the
    // clip and starts it.
    voice_ = gameObject().addComponent<eng::AudioSource>();
    voice_->playOnAwake = false;
    voice_->loop = true;
}

void TyreAudio::update() {
    if (!voice_) return;
    std::vector<Wheel> wheels;
    wheels.reserve(samplers.size());
    for (auto& ref : samplers) {
        GroundSampler* s = ref.get();
        if (!s) continue;
        Wheel w;
        eng::WheelHit hit;
        // Contact and slip are read fresh each frame, while the surface is the sampler's last
        // result and can be up to about one interval old.
        if (auto* wc = s->wheel.get()) w.grounded = wc->getGroundHit(hit);
        w.surface = s->surface;
        w.sidewaysSlip = hit.sidewaysSlip;
        w.forwardSlip = hit.forwardSlip;
        wheels.push_back(std::move(w));
    }
    float speed = 0;
    if (auto* body = gameObject().getComponent<eng::Rigidbody>()) speed = glm::length(body->velocity());
    Choice c = choose(wheels, speed);
    eng::AudioClip* clip = c.sound == "kerb" ? kerbRumble : c.sound == "skid paint" ? paintSkid
                           : c.sound.empty() ? nullptr : asphaltSkid;
    // A sound with no clip assigned becomes silence, and its name is cleared too so that playing
    // records what is really heard.
    if (!clip) c = {};
    // The voice restarts only when the kind of sound changes. Otherwise the loop runs on and just
    // its volume follows; restarting each frame would never let the clip get past its beginning.
    if (c.sound != playing) {
        playing = c.sound;
        voice_->stop();
        if (clip) {
            voice_->clip = clip;
            voice_->play();
        }
    }
    voice_->volume = c.volume;
}

// ---- EasySuspension --------------------------------------------------------------------------

void EasySuspension::update() {
    // Body and wheels are kept as plain pointers, so they are looked up again whenever the world's
    // components change.
    if (foundAt_ != world().componentsVersion()) {
        body_ = gameObject().getComponent<eng::Rigidbody>();
        wheels_ = gameObject().getComponentsInChildren<eng::WheelCollider>(true);
        foundAt_ = world().componentsVersion();
    }
    auto* body = body_;
    float c = body ? body->centerOfMass().y : 0.f;
    float g = 9.81f;
    if (auto* physics = world().service<eng::PhysicsWorld>()) g = glm::length(physics->gravity);
    for (eng::WheelCollider* wc : wheels_) {
        if (!wc->isActiveAndEnabled()) continue;
        // A trailer nested under a truck carries its own suspension; its wheels push its own body.
        if (body && wc->attachedRigidbody() != body) continue;
        float m = wc->sprungMass();
        // A wheel carrying nothing would get a zero spring and an infinite travel; keep its last one.
        if (!(m > 0) || !std::isfinite(m)) continue;
        float t = wc->suspensionSpring.targetPosition;
        // Equals mass times frequency squared, so each wheel bounces at the same rate whatever its
        // load. With 300 kg and frequency 10 the spring is 30000, and a damping ratio of 0.8 gives
        // a damper of 2 x 0.8 x 3000 = 4800.
        float spring = (std::sqrt(m) * naturalFrequency) * (std::sqrt(m) * naturalFrequency);
        float damper = 2 * dampingRatio * std::sqrt(spring * m);
        wc->suspensionSpring.spring = spring;
        wc->suspensionSpring.damper = damper;
        wc->suspensionSpring.targetPosition = t;

        float y = transform().inverseTransformPoint(wc->transform().position()).y;
        // Height of the centre of mass above the tyre's lowest point, less forceShift. With the
        // centre at 0.2, the hub at -0.1 and a radius of 0.35 it is 0.65 before the shift.
        wc->forceAppPointDistance = c - y + wc->radius - forceShift;

        // Chosen so that the spring, compressed by the share t of its travel, just carries the
        // wheel's load. The mass cancels out: frequency 10 and t 0.5 give 9.81 / 50, about 0.196.
        // The tests on t and spring keep the divisor above zero.
        if (t > 0 && setSuspensionDistance && spring > 0) wc->suspensionDistance = m * g / (t * spring);
    }
}

// ---- Trailer ---------------------------------------------------------------------------------

void Trailer::start() {
    // The body is reached through the first wheel, so that wheel must be attached to the body
    // meant to get this centre of mass.
    if (!Wheel_Colliders.empty() && Wheel_Colliders[0])
        if (auto* body = Wheel_Colliders[0]->attachedRigidbody()) body->setCenterOfMass(centerOfMass);
    auto* own = gameObject().getComponent<eng::Rigidbody>();
    rigid = own;
    if (own) own->interpolate = true;
    // Only reported: update skips each wheel that has no matching transform, and the others still
    // turn.
    if (Wheel_Transforms.size() < Wheel_Colliders.size())
        eng::logError("Trailer on \"" + gameObject().path() + "\": Wheel_Transforms needs " +
                      std::to_string(Wheel_Colliders.size()) + " entries");
}

// Copies each collider's simulated pose to the visible wheel with the same index, so the two lists
// must be in the same order.
void Trailer::update() {
    for (size_t i = 0; i < Wheel_Colliders.size(); ++i) {
        auto* wc = Wheel_Colliders[i].get();
        if (!wc || i >= Wheel_Transforms.size() || !Wheel_Transforms[i]) continue;
        eng::vec3 p;
        eng::quat q;
        wc->getWorldPose(p, q);
        Wheel_Transforms[i]->transform().setPositionAndRotation(p, q);
    }
    // Overwrites motorTorque every frame, so a value set elsewhere does not last. Wheels in the
    // air get none.
    for (auto& ref : Wheel_Colliders)
        if (auto* wc = ref.get()) wc->motorTorque = wc->isGrounded() ? 0.3f : 0.f;
}

// ---- registration ----------------------------------------------------------------------------

void registerWheelExtras(eng::TypeRegistry& r) {
    r.add<SkidMarks>("SkidMarks", [](auto& t) {
        t.field("CorrespondingCollider", &SkidMarks::CorrespondingCollider);
        t.field("skidMarkTemplate", &SkidMarks::skidMarkTemplate);
        t.field("onSlip", &SkidMarks::onSlip);
        t.field("offSlip", &SkidMarks::offSlip);
        t.field("debug", &SkidMarks::debug);
        t.field("skiding", &SkidMarks::skiding);
        t.field("skid", &SkidMarks::skid);
        t.field("road", &SkidMarks::road);
        t.field("roadFX", &SkidMarks::roadFX);
    });
    r.add<GroundSampler>("GroundSampler", [](auto& t) {
        t.field("wheel", &GroundSampler::wheel);
        t.field("kerbMaterials", &GroundSampler::kerbMaterials);
        t.field("paintMaterials", &GroundSampler::paintMaterials);
        t.field("interval", &GroundSampler::interval);
        t.field("surface", &GroundSampler::surface);
    });
    // The voice is not registered because start creates it.
    r.add<TyreAudio>("TyreAudio", [](auto& t) {
        t.field("samplers", &TyreAudio::samplers);
        t.field("asphaltSkid", &TyreAudio::asphaltSkid);
        t.field("paintSkid", &TyreAudio::paintSkid);
        t.field("kerbRumble", &TyreAudio::kerbRumble);
        t.field("onSlip", &TyreAudio::onSlip);
        t.field("fullSlip", &TyreAudio::fullSlip);
        t.field("forwardSlip", &TyreAudio::forwardSlip);
        t.field("minSpeed", &TyreAudio::minSpeed);
        t.field("rumbleSpeed", &TyreAudio::rumbleSpeed);
        t.field("volume", &TyreAudio::volume);
        t.field("playing", &TyreAudio::playing);
    });
    // Only the tuning values are registered; the cached body and wheels are found again by update.
    r.add<EasySuspension>("EasySuspension", [](auto& t) {
        t.field("naturalFrequency", &EasySuspension::naturalFrequency);
        t.field("dampingRatio", &EasySuspension::dampingRatio);
        t.field("forceShift", &EasySuspension::forceShift);
        t.field("setSuspensionDistance", &EasySuspension::setSuspensionDistance);
    });
    r.add<Trailer>("Trailer", [](auto& t) {
        t.field("Wheel_Colliders", &Trailer::Wheel_Colliders);
        t.field("Wheel_Transforms", &Trailer::Wheel_Transforms);
        t.field("rigid", &Trailer::rigid);
        t.field("centerOfMass", &Trailer::centerOfMass);
    });
}

}  // namespace game
