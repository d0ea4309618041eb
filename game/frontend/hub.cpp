/*
 * Carries the player from launch to the menu and on to a level. The splash counts the launch and
 * loads the menu scene after a delay; there the hub prepares the store as it wakes, then answers
 * the menu's buttons. The stored preferences are what the parts share: a class key written when a
 * run starts is dropped by the splash at launch, but read and used up by the menu's return helper,
 * which opens that class's panel and fills an empty showroom. The registration at the end ties
 * text names to these members.
 */
#include "game/frontend/hub.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/ads/ads_manager.h"
#include "game/frontend/car_select.h"
#include "game/state/keys.h"
#include "game/state/store_pages.h"
#include "game/state/store.h"

namespace game {

eng::Ref<MainUtility> MainUtility::instance;

namespace {

void setActive(const eng::Ref<eng::GameObject>& go, bool active) {
    if (go) go->setActive(active);
}

// With no platform service the address goes to the log, so a button press still leaves a trace.
void openAddress(eng::World& world, const std::string& url) {
    if (auto* p = world.service<eng::Platform>()) p->openURL(url);
    else eng::logLine("open address " + url);
}

}  // namespace

// ---- splash -------------------------------------------------------------------------------------

void splash_screen::start() {
    eng::Prefs& prefs = prefsOf(world());
    // Seeded only when absent, so the 0 written by ratepressed or nothankspressed survives later
    // launches.
    if (!prefs.hasKey(keys::kRate)) prefs.setInt(keys::kRate, 1);
    addToStored(prefs, keys::kPlayed, 1);
    // A fresh launch opens on the main menu, not on the class of a level left long ago.
    if (prefs.hasKey(kMenuClassKey)) prefs.deleteKey(kMenuClassKey);
    // The method is named by text here and registered under the same text in registerHub; rename
    // both together.
    invoke("LoadMainMenu", 3);
}

void splash_screen::LoadMainMenu() { world().loadScene(1); }

// ---- simple menu --------------------------------------------------------------------------------

void MainMenu::LoadLevel(std::string name) {
    setActive(Loading, true);
    world().loadScene(name);
}

void MainMenu::Exit() { world().quit(0); }

// ---- hub ----------------------------------------------------------------------------------------

void MainUtility::awake() {
    // The hub that woke last is the one that instance refers to.
    instance = this;
    // A phone goes full screen at the menu's size with a 16:9 camera; a desktop keeps the
    // player's window, and every camera follows its viewport.
    auto* p = world().service<eng::Platform>();
    if (p) p->requestScreenSize("menu", xx, yy);
    if (p && p->phone)
        if (auto* cam = eng::Camera::main(world())) cam->setAspect(16.f / 9.f);
    eng::Prefs& prefs = prefsOf(world());
    // Done in awake, ahead of the start calls, so that CoinBalance::start reads the balance the
    // first-run set-up has left.
    runFirstRunInitialisation(prefs, startingScore);
    // A player whose progress is not being kept should know before playing, not after.
    if (storeStatus) {
        storeStatus->setText(prefs.statusText());
        storeStatus->gameObject().setActive(!prefs.saving());
    }
}

void MainUtility::update() {
    if (sett_btn && MainMenuOBJ) {
        bool shown = MainMenuOBJ->activeSelf();
        // The button copies the main menu panel's own active flag each frame, so code that opens
        // or closes the panel need not know about the button. The comparison avoids a call when
        // nothing has changed.
        if (sett_btn->activeSelf() != shown) sett_btn->setActive(shown);
    }
    if (auto* in = world().service<eng::Input>(); in && in->getKeyDown("E")) {
        addToStored(prefsOf(world()), keys::kCoins, 14000);
    }
}

void MainUtility::ratepressed() {
    // The flag is cleared before the page is opened, so the answer is stored whatever becomes of
    // the page.
    prefsOf(world()).setInt(keys::kRate, 0);
    RateUs();
}

// Only the launch count restarts: the rate flag keeps its value, and the next splash brings the
// count to 1. Declining, below, does the reverse, clearing the flag and leaving the count.
void MainUtility::laterpressed() { prefsOf(world()).setInt(keys::kPlayed, 0); }
void MainUtility::nothankspressed() { prefsOf(world()).setInt(keys::kRate, 0); }
void MainUtility::Exit() { world().quit(0); }

void MainUtility::SetTrue(eng::GameObject* target) {
    if (target) target->setActive(true);
}
void MainUtility::SetFalse(eng::GameObject* target) {
    if (target) target->setActive(false);
}
void MainUtility::ToggleObject(eng::GameObject* target) {
    if (target) target->setActive(!target->activeSelf());
}

void MainUtility::LoadLevel(std::string name) {
    // The loading panel is turned on first, so it is already active when the scene load is
    // requested.
    setActive(Loading, true);
    world().loadScene(name);
}

void MainUtility::OpenURL(std::string val) { openAddress(world(), val); }

void MainUtility::Ad_btnClicked() {
    if (Ads_Manager::instance) Ads_Manager::instance->ShowVideoAd();
    else eng::logLine("no advert manager: the video advert is not shown");
}

void MainUtility::MoreGames() { openAddress(world(), storePages(world()).publisherPage); }
void MainUtility::RateUs() { openAddress(world(), storePages(world()).gameStorePage()); }
void MainUtility::AboutUs() { setActive(aboutus, true); }
void MainUtility::Crosspromo_zorpel() { openAddress(world(), storePages(world()).zorpelPage); }
void MainUtility::Crosspromo_quintaro() { openAddress(world(), storePages(world()).quintaroPage); }

// ---- background ---------------------------------------------------------------------------------

void Parallax::update() {
    // Worked out from the clock instead of added up frame by frame, so the frame rate does not
    // change the speed: with start 0 and speed 0.5, time 3 gives 1.5. Only x moves; y keeps the
    // value it was given. A UI image on the object takes precedence over a mesh material.
    offset.x = start_ + time().time * speed;
    if (auto* img = gameObject().getComponent<eng::ui::Image>()) img->textureOffset = offset;
    else if (auto* r = gameObject().getComponent<eng::MeshRenderer>(); r && r->material())
        r->material()->textureOffset = offset;
}

// ---- return to the class last played -------------------------------------------------------------

void MenuReturn::awake() {
    for (auto& panel : hideOnWake)
        if (panel) panel->setActive(false);
}

void MenuReturn::start() {
    eng::Prefs& prefs = prefsOf(world());
    // Read before the key is deleted, because the value serves a single return: the next visit
    // opens the main panel unless another run has written the key.
    int cls = prefs.getInt(kMenuClassKey);
    if (prefs.hasKey(kMenuClassKey)) prefs.deleteKey(kMenuClassKey);
    // Classes count from 1 and panels from 0, so class 2 (bus) opens classPanels[1]. A value of 0,
    // one beyond the list or an unset panel leaves the main panel as it is.
    if (cls >= 1 && cls <= int(classPanels.size()) && classPanels[cls - 1]) {
        setActive(mainPanel, false);
        classPanels[cls - 1]->setActive(true);
    }
    // The same shift from class to index: class 3 asks for vehicleSelects[2], while no class ends
    // up at entry 0 through the fallback in fillShowroom.
    startRoutine(fillShowroom(addClamped(cls, -1)));
}

eng::Routine MenuReturn::fillShowroom(int index) {
    // The panels opened this frame have shown their vehicle by the end of it.
    co_await eng::endOfFrame();
    // An object tagged "Player" means a vehicle is already on show, and a second one must not be
    // added.
    if (world().findWithTag("Player")) co_return;
    // An index outside the list, or an unset entry, falls back to the car's panel at 0. The test
    // is repeated afterwards because the list may be empty or its first entry unset; then the
    // showroom stays as it is.
    if (index < 0 || index >= int(vehicleSelects.size()) || !vehicleSelects[index]) index = 0;
    if (index < int(vehicleSelects.size()) && vehicleSelects[index]) {
        CarSelect* panel = vehicleSelects[index].get();
        panel->showModel(panel->storedIndex());
    }
}


void CoinBalance::onEnable() {
    if (auto* t = gameObject().getComponent<eng::ui::Text>())
        t->setText(std::to_string(prefsOf(world()).getInt(keys::kCoins)));
}

// ---- registration -------------------------------------------------------------------------------

void registerHub(eng::TypeRegistry& r) {
    // The quoted strings are the names a member is known by outside C++. Renaming a member does
    // not change them, and changing a string breaks whatever refers to it.
    r.add<splash_screen>("splash_screen", [](auto& t) { t.op("LoadMainMenu", &splash_screen::LoadMainMenu); });
    r.add<MainMenu>("MainMenu", [](auto& t) {
        t.field("Loading", &MainMenu::Loading);
        t.op("LoadLevel", &MainMenu::LoadLevel);
        t.op("Exit", &MainMenu::Exit);
    });
    r.add<MainUtility>("MainUtility", [](auto& t) {
        t.field("Loading", &MainUtility::Loading);
        t.field("MainMenuOBJ", &MainUtility::MainMenuOBJ);
        t.field("CarSelectOBJ", &MainUtility::CarSelectOBJ);
        t.field("levelselectobj", &MainUtility::levelselectobj);
        t.field("sett_btn", &MainUtility::sett_btn);
        t.field("startingScore", &MainUtility::startingScore);
        t.field("xx", &MainUtility::xx);
        t.field("yy", &MainUtility::yy);
        t.field("car_details", &MainUtility::car_details);
        t.field("rateus_panel", &MainUtility::rateus_panel);
        t.field("message", &MainUtility::message);
        t.field("aboutus", &MainUtility::aboutus);
        t.field("coins_text", &MainUtility::coins_text);
        t.field("storeStatus", &MainUtility::storeStatus);
        t.op("ratepressed", &MainUtility::ratepressed);
        t.op("laterpressed", &MainUtility::laterpressed);
        t.op("nothankspressed", &MainUtility::nothankspressed);
        t.op("Exit", &MainUtility::Exit);
        t.op("SetTrue", &MainUtility::SetTrue);
        t.op("SetFalse", &MainUtility::SetFalse);
        t.op("ToggleObject", &MainUtility::ToggleObject);
        t.op("LoadLevel", &MainUtility::LoadLevel);
        t.op("OpenURL", &MainUtility::OpenURL);
        t.op("Ad_btnClicked", &MainUtility::Ad_btnClicked);
        t.op("MoreGames", &MainUtility::MoreGames);
        t.op("RateUs", &MainUtility::RateUs);
        t.op("AboutUs", &MainUtility::AboutUs);
        t.op("Crosspromo_zorpel", &MainUtility::Crosspromo_zorpel);
        t.op("Crosspromo_quintaro", &MainUtility::Crosspromo_quintaro);
    });
    r.add<Parallax>("Parallax", [](auto& t) {
        t.field("speed", &Parallax::speed);
        // The registered name differs from the member's, since a field called start would hide the
        // component's start method.
        t.field("start", &Parallax::start_);
        t.field("offset", &Parallax::offset);
    });
    r.add<CoinBalance>("CoinBalance");
    r.add<MenuReturn>("MenuReturn", [](auto& t) {
        t.field("classPanels", &MenuReturn::classPanels);
        t.field("mainPanel", &MenuReturn::mainPanel);
        t.field("vehicleSelects", &MenuReturn::vehicleSelects);
        t.field("hideOnWake", &MenuReturn::hideOnWake);
    });
}

}  // namespace game
