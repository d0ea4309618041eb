/*
 * Fills the view slots by tag and keeps at most one of their cameras enabled. The start routine
 * takes the main camera first and the others after a short wait, then checks CameraID, shows its
 * slot and applies the saved graphics choice. From then on NextCam changes CameraID and showOnly
 * switches the cameras to match, so a change of CameraID needs a showOnly after it.
 */
#include "game/cameras/camera_manager.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/render/render.h"
#include "game/cameras/camera_common.h"
#include "game/state/keys.h"
#include "game/state/store.h"

#include <string>

namespace game {

eng::Ref<CameraManager> CameraManager::instance;

const char* const CameraManager::kSlotTags[kSlots] = {"MainCamera", "Camera1", "Camera2", "Camera3",
                                                      "Camera4"};
const char* const CameraManager::kMissingMessages[kSlots] = {
    "Please drag ManCamera prefab to scene", "Please add dashboard camera to car",
    "Please add top view camera to car", "Please add front view camera to car",
    "Please add orbit view camera to car"};

void CameraManager::start() { startRoutine(gather()); }

void CameraManager::fillSlot(int slot) {
    eng::GameObject* go = world().findWithTag(kSlotTags[slot]);
    if (!go) {
        eng::logLine(kMissingMessages[slot]);
        return;
    }
    // Cams keeps the size it was given and is not grown here, so a slot past its end is reported
    // and left out.
    if (slot >= int(Cams.size())) {
        eng::logWarn("CameraManager: Cams has " + std::to_string(Cams.size()) +
                     " slots; the camera tagged \"" + kSlotTags[slot] + "\" has no slot");
        return;
    }
    auto* camera = go->getComponent<eng::Camera>();
    if (!camera) {
        eng::logWarn(std::string("CameraManager: \"") + go->path() + "\" is tagged \"" +
                     kSlotTags[slot] + "\" but has no Camera");
        return;
    }
    Cams[slot] = camera;
}

eng::Routine CameraManager::gather() {
    // Set before the wait, so others can reach the manager while slots 1 to 4 may still be empty.
    instance = this;
    fillSlot(0);
    co_await eng::waitSeconds(0.3f);

    for (int slot = 1; slot < kSlots; ++slot) fillSlot(slot);
    if (CameraID < 0 || CameraID >= int(Cams.size())) {
        eng::logWarn("CameraManager: CameraID " + std::to_string(CameraID) + " is not a slot; showing 0");
        CameraID = 0;
    }
    // Comes after every slot has been tried, since a camera put in Cams later would keep its own
    // enabled state.
    showOnly();
    eng::Prefs& store = prefsOf(world());
    for (auto& cam : Cams) {
        // Read afresh for every view, as the quality may only change between levels anyway.
        int graphics = store.getInt(keys::kGraphics);
        if (cam) cam::applyGraphics(cam->gameObject(), graphics);
    }
}

void CameraManager::showOnly() {
    // Empty slots are skipped: the scene should fill all five, but a gap must not crash.
    for (auto& cam : Cams)
        if (cam) cam->setEnabled(false);
    if (CameraID >= 0 && CameraID < int(Cams.size()) && Cams[CameraID]) Cams[CameraID]->setEnabled(true);
}

void CameraManager::NextCam() {
    const int n = int(Cams.size());
    if (n == 0) return;
    // Step over slots that hold no camera, so the button never shows a blank screen; with no
    // camera at all it still steps by one.
    auto step = [n](int id) { return id < n - 1 ? id + 1 : 0; };
    int next = step(CameraID);
    // Tries n slots beginning after the shown one, so the shown one comes last. With five slots, 3
    // shown and 4 empty, it tries 4, then 0, and stops there if slot 0 holds a camera.
    for (int id = next, tries = 0; tries < n; id = step(id), ++tries)
        if (Cams[id]) {
            next = id;
            break;
        }
    CameraID = next;
    showOnly();
}

void registerCameraManagerTypes(eng::TypeRegistry& r) {
    r.add<CameraManager>("CameraManager", [](auto& t) {
        t.field("Cams", &CameraManager::Cams);
        t.field("CameraID", &CameraManager::CameraID);
        t.op("NextCam", &CameraManager::NextCam);
    });
    r.add<Next_Camra>("Next_Camra", [](auto& t) { t.op("Next_Cam", &Next_Camra::Next_Cam); });
}

}  // namespace game
