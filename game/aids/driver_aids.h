// Driver aids on the driving panel: a speedometer with a D / R / N letter, parking sensors (a bar
// of coloured segments and a beep that quickens as an obstacle nears), and hit feedback (a red
// edge flash and a shake of the view for a counted hit, a soft knock for a touch during the
// cool-down). Each aid has a switch in Settings; none of them changes how a level is judged.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "game/aids/ghost.h"

#include <optional>
#include <string>
#include <vector>

namespace eng {
class AudioSource;
class Camera;
class Joint;
class Mesh;
class PhysicsWorld;
class Rigidbody;
class ScreenPicture;
class Texture;
class Prefs;
namespace ui {
class Image;
class Text;
class Toggle;
}  // namespace ui
}  // namespace eng

namespace game {

class CarController;

namespace aids {

// Store keys of the switches. The aids are on unless their "...Off" key holds kYes, so a player
// who never opened Settings gets them; the ghost is the one aid off by default.
inline constexpr const char* kSpeedoOff = "AidSpeedoOff";
inline constexpr const char* kSensorsOff = "AidSensorsOff";
inline constexpr const char* kHitFlashOff = "AidHitFlashOff";
inline constexpr const char* kRearViewOff = "AidRearViewOff";
inline constexpr const char* kReduceMotion = "ReduceMotion";  ///< kYes: no shaking of the view

/// The rear-view inset's place on a 16:9 screen (normalised x, y, w, h from the bottom left):
/// bottom centre, above the engine button and clear of the pedals and steering. At any other shape
/// the inset follows its frame on the panel.
inline constexpr eng::vec4 kRearViewport{462 / 1280.f, 115 / 720.f, 356 / 1280.f, 200 / 720.f};
/// The rear camera draws at this share of the inset's size on the screen, stretched into it (the
/// guide lines and frame are drawn sharp over it): it was a second pass over the scene each frame.
inline constexpr float kRearPictureScale = 0.6f;
/// The rear picture lies this share of the frame's width in from each of its sides, under the
/// frame's border (3 of its 356 units): stretched up with the scene from a smaller target, its
/// edge is soft, and would otherwise show a faint line just outside the frame.
inline constexpr float kRearPictureInset = 1.5f / 356;
/// Frames from one new rear picture to the next (20 a second at 60 frames): reversing at walking
/// pace, the picture moves a few pixels between two.
inline constexpr int kRearPictureEvery = 3;
/// Metres the rear camera sees: the bay and what stands around it, not the far end of the level.
inline constexpr float kRearViewFar = 40.f;

/// Sensors hear obstacles nearer than this (metres from the bumper).
inline constexpr float kSensorRange = 1.5f;
/// Nearer than this the beep becomes a steady tone.
inline constexpr float kSteadyBelow = 0.3f;
/// Front sensors sound only while moving forward slower than this (km/h).
inline constexpr float kFrontSensorMaxKmh = 10;

/// Seconds from one beep to the next at `distance`: 1 at the edge of the range, shrinking in
/// step with the distance to 0.15 just above kSteadyBelow; 0 for the steady tone; negative for
/// silence (out of range, or nothing seen).
float beepInterval(float distance);
/// Lit segments of a bar of `segments` for `distance`: none out of range, all at kSteadyBelow.
int litSegments(float distance, int segments);
/// "23 km/h" or "14 mph" from metres per second, rounded to a whole number.
std::string speedText(float metresPerSecond, bool mph);
/// "N" while the vehicle cannot be driven (engine off or belt open), else "R" or "D".
const char* gearLetter(bool drivable, bool reverse);

/// The body's outline as its sensors see it, in the vehicle's own frame (z forward).
struct SensorOutline {
    float front = 0, back = 0;   ///< z of the bumpers
    float halfWidth = 0;
    float height = 0.5f;         ///< y of the casts
    /// y of a second, lower row of casts for a body that rides high over the ground (a trailer,
    /// whose box starts at its floor); equal to `height` when one row is enough.
    float lowHeight = 0.5f;
    bool valid = false;
};
/// The outline of the non-trigger box colliders under `vehicle` (its own and its children's)
/// on its own body.
SensorOutline outlineOf(eng::GameObject& vehicle);
/// The joint that hitches a trailer (a body of its own under `vehicle`) to the vehicle's `body`;
/// null for a vehicle with no trailer.
eng::Joint* trailerHitch(eng::GameObject& vehicle, const eng::Rigidbody* body);
/// The trailer `hitch` holds while it still holds it to `body` and the trailer is active.
eng::GameObject* hitchedTrailer(eng::Joint* hitch, const eng::Rigidbody* body);
/// Metres from the front (forward) or back bumper to the nearest non-trigger collider of
/// anything but `body`, within kSensorRange, from three casts across the width; negative when
/// nothing is that near.
float sensorDistance(const eng::PhysicsWorld& physics, const eng::Rigidbody* body, const eng::GameObject& vehicle,
                     const SensorOutline& outline, bool forward);

/// Parts of the ghost smaller than this share of the vehicle's size (the diagonal of its box)
/// are left out of it, as are parts lying within another part's box give or take kGhostSlack
/// metres: a see-through copy would show each of them as one more layer of blended pixels.
inline constexpr float kGhostDetail = 0.14f;
inline constexpr float kGhostSlack = 0.01f;

/// One mesh of the visible solid meshes under `from` (not under `skip`; see-through parts, small
/// ones and ones inside another left out), in `from`'s own frame: the ghost's single draw. Kept in the library under `name` and
/// rewritten each time, so retries reuse it; null with nothing solid to copy or no library.
eng::Mesh* ghostMesh(eng::World& world, eng::GameObject& from, const eng::GameObject* skip, const std::string& name);

}  // namespace aids

class DriverAids : public eng::Component {
public:
    eng::Ref<eng::ui::Text> speedText;
    eng::Ref<eng::ui::Text> gearText;
    /// The working throttle: shown once the engine runs and the belt is fastened.
    eng::Ref<eng::GameObject> throttle;
    eng::Ref<eng::GameObject> speedo;
    eng::Ref<eng::GameObject> sensorBar;
    std::vector<eng::Ref<eng::ui::Image>> sensorSegments;
    eng::Ref<eng::ui::Text> sensorLabel;
    eng::Ref<eng::AudioSource> beep;
    eng::Ref<eng::AudioSource> tone;
    eng::Ref<eng::GameObject> hitFlash;
    std::vector<eng::Ref<eng::ui::Image>> hitEdges;  ///< the red bars along the screen's edges
    eng::Ref<eng::AudioSource> touchSound;
    /// The inset's frame and guide lines, drawn over the rear camera's picture.
    eng::Ref<eng::GameObject> rearView;
    float flashSeconds = 0.3f;
    float shakeSeconds = 0.25f;
    float shakeMetres = 0.08f;

    /// What the sensors read in the latest frame (negative: nothing near, or not sounding).
    float frontDistance = -1, rearDistance = -1;
    /// The distance the beep and bar follow this frame, negative for none.
    float sounding = -1;

    /// Whether the rear-view inset is shown (its camera draws a new picture every
    /// aids::kRearPictureEvery frames).
    bool rearViewShown() const { return rearShown_; }
    /// The rear camera's picture, kRearPictureScale of the inset's size on the screen.
    eng::Texture* rearTexture() const { return rearTexture_; }
    /// What puts that picture in the frame: the renderer copies it into the scene's own target
    /// before the scene, which is not shaded under it (the UI drawing it over the finished frame
    /// paid for both).
    eng::ScreenPicture* rearPicture() const { return rearPicture_.get(); }
    /// The best-run ghost's recorder and replay, on the player's vehicle; null while switched off.
    class RunGhost* runGhost() const { return runGhost_.get(); }
    /// The inset's place on the screen (normalised x, y, w, h from the bottom left): inside the
    /// frame the panel draws, at whatever shape the window has.
    eng::vec4 rearViewport() const;

    /// A touch of the player's vehicle with a scored obstacle, counted or not (the vehicle's
    /// listener calls it from the physics step).
    void touched() { touches_ += 1; }
    void start() override;
    void update() override;
    void lateUpdate() override;

private:
    bool findVehicle();
    /// Takes the shake back off after each drawing, so the view's own follow never sees it.
    eng::Routine unshake();
    void updateSpeedo(CarController& car, bool drivable, bool reverse);
    void updateSensors(CarController& car, bool drivable, bool reverse);
    void updateHits();
    void showSensors(float distance, bool rear);
    void updateRearView(bool drivable, bool reverse);
    void placeRearCamera();
    void fitRearFrame(const eng::vec2& screen);
    /// Sizes the camera's texture to the inset and shows it in the frame.
    void fitRearPicture(const eng::vec2& screen);
    /// The trailer while it is hitched, else null.
    eng::GameObject* hitchedTrailer() const;

    eng::Ref<CarController> car_;
    eng::Ref<eng::Rigidbody> body_;
    aids::SensorOutline outline_;
    eng::Ref<eng::Joint> hitch_;
    aids::SensorOutline trailerOutline_;
    bool speedoOn_ = true, sensorsOn_ = true, hitsOn_ = true, shakeOn_ = true, rearOn_ = true;
    eng::Ref<class RunGhost> runGhost_;
    eng::Ref<eng::Camera> rearCamera_;
    eng::Texture* rearTexture_ = nullptr;  ///< the library's; reused by each attempt
    eng::Ref<eng::ScreenPicture> rearPicture_;
    bool rearShown_ = false;
    int rearWaited_ = 0;  ///< frames since the camera last drew
    eng::vec2 viewportFor_{0};  ///< the screen size the inset's viewport was last fitted to
    int shownSpeed_ = -1;
    const char* shownGear_ = nullptr;
    int shownLit_ = -1;
    bool shownRear_ = false;
    float nextBeep_ = 0;
    int lastCount_ = 0;
    int touches_ = 0;
    float flashLeft_ = 0;
    float shakeLeft_ = 0;
    eng::vec3 shaken_{0};  ///< offset given to the chase view for this frame's drawing
    eng::Ref<eng::GameObject> shakenView_;

};

/// The best-run ghost, put on the player's vehicle by DriverAids when switched on (the vehicle
/// outlives the driving panel, which hides at the completion): records this attempt from the
/// moment the vehicle can be driven, offers it to the GhostStore once the level is completed,
/// and replays the level's kept run as a translucent vehicle on the same clock.
class RunGhost : public eng::Component {
public:
    /// Shown once the vehicle can be driven: the run's clock starts then.
    eng::Ref<eng::GameObject> throttle;

    /// The translucent vehicle, while a kept run is replayed.
    eng::GameObject* ghost() const { return ghost_.get(); }
    /// Seconds into the replayed run (0 until the vehicle can be driven).
    float seconds() const { return clock_; }
    void update() override;
    void onDestroy() override;

private:
    void build();

    bool levelKnown_ = false;
    VehicleType class_ = VehicleType::Car;
    int level_ = 0;
    eng::Ref<eng::Rigidbody> body_;
    eng::Ref<eng::Joint> hitch_;
    aids::GhostRecorder recorder_;
    std::optional<aids::GhostRun> replay_;
    float runStart_ = -1;  ///< game time the vehicle became drivable; negative before
    float clock_ = 0;
    eng::Ref<eng::GameObject> ghost_, ghostTrailer_;
};

/// Put on the player's vehicle by DriverAids: passes its touches with scored obstacles on.
class AidTouchListener : public eng::Component {
public:
    eng::Ref<DriverAids> aids;
    void onCollisionEnter(const eng::Collision& collision) override;
};

/// One aid's switch in Settings, on the Toggle it drives: shows the stored choice when the panel
/// starts and stores each flip at once. `inverted` keys hold kYes when the switch is off, so an
/// absent key leaves the aid on.
class AidSwitch : public eng::Component {
public:
    std::string key;
    bool inverted = true;

    /// The toggle's onValueChanged.
    void Save();
    void start() override;
};

void registerDriverAids(eng::TypeRegistry& r);

}  // namespace game
