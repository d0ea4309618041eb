/*
 * Shows the game's own panels as adverts, built from scene templates, with a timed reward for
 * videos and a strip for banners. The advert handles queue their loads in a shared Core, which
 * decides at the due time whether each is filled and keeps at most one full-screen panel on
 * screen. Showing an advert hands Core copies of the event handlers, so the panel can still report
 * after its handle is gone. Once per frame frameBegin finishes due loads, advances the shown panel
 * and then delivers the queued events, so whatever the first two steps post is heard in that same
 * frame.
 */
#include "engine/ads/house_ads.h"

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/core/world.h"
#include "engine/data/scene_library.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>

namespace eng::ads {

// ---- settings ----------------------------------------------------------------------------------

HouseAdsSettings HouseAdsSettings::fromOptions(const std::map<std::string, std::string>& extra,
                                               std::vector<std::string>* warnings) {
    // Starts from the defaults and replaces a field only when its option is present and valid; a
    // rejected value leaves the default in place and adds a warning if the caller passed a list.
    HouseAdsSettings s;
    auto warn = [&](const std::string& key, const std::string& value, const std::string& want,
                    const std::string& kept) {
        if (warnings)
            warnings->push_back("adverts: " + key + "=\"" + value + "\" is not " + want + "; keeping " + kept);
    };
    // Both bounds are accepted, and a NaN fails the comparisons and is rejected like a value out
    // of range. With ads.fill set to 1.5, fillRate keeps its default and the warning quotes both.
    auto number = [&](const char* key, float lo, float hi, float& field, const char* want) {
        auto it = extra.find(key);
        if (it == extra.end()) return;
        float v = 0;
        if (parseNumber(it->second, v) && v >= lo && v <= hi) field = v;
        else warn(key, it->second, want, std::to_string(field));
    };
    number("ads.fill", 0, 1, s.fillRate, "a number from 0 to 1");
    number("ads.delay", 0, 60, s.loadDelay, "a number of seconds from 0 to 60");
    number("ads.video", 0.1f, 120, s.videoSeconds, "a number of seconds from 0.1 to 120");
    if (auto it = extra.find("ads.seed"); it != extra.end()) {
        const std::string& v = it->second;
        // At most nine digits, so the largest value, 999999999, fits in 32 bits and std::stoul
        // cannot overflow. Signs, spaces and an empty value are refused.
        bool digits = !v.empty() && v.size() <= 9 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) s.seed = std::uint32_t(std::stoul(v));
        else warn("ads.seed", v, "a whole number up to 999999999", std::to_string(s.seed));
    }
    if (auto it = extra.find("ads.visit"); it != extra.end()) {
        // An empty value is accepted and means no link, which hides the visit button.
        if (it->second.empty() || Platform::isAllowedURL(it->second)) s.visitURL = it->second;
        else warn("ads.visit", it->second, "an http, https or store address", "no link");
    }
    return s;
}

// ---- the panel ---------------------------------------------------------------------------------

void HouseAdvertPanel::Close() {
    // Core::close resets onClose while it is running, which would destroy the function being
    // executed; the copy keeps it alive until the call returns.
    if (onClose) {
        auto close = onClose;  // the call clears the panel's hooks
        close();
    }
}

void HouseAdvertPanel::Visit() {
    // Runs from a copy as in Close, so the hook may be replaced or cleared during the call.
    if (onVisit) {
        auto visit = onVisit;
        visit();
    }
}

// ---- the shared state --------------------------------------------------------------------------

// Shared with the advert handles through weak pointers, so a handle that outlives the SDK (or the
// world) does nothing instead of reaching freed memory.
struct HouseAds::Core : std::enable_shared_from_this<HouseAds::Core> {
    // settings is declared before rng, so the generator is seeded from the stored settings and not
    // from s, which has been moved from. Seeds 0 and 1 give the same sequence, because
    // std::minstd_rand replaces a zero state by 1.
    Core(World& w, HouseAdsSettings s) : world(w), settings(std::move(s)), rng(settings.seed) {}

    World& world;
    HouseAdsSettings settings;
    EventQueue events;
    std::minstd_rand rng;

    struct Load {
        std::weak_ptr<void> alive;
        // In seconds on the clock of now().
        double due = 0;
        std::string templateName;
        std::function<void(bool filled, const std::string& message)> finish;
    };
    std::vector<Load> loads;

    // What a shown panel still reports; the handlers are copies taken at show time, because the
    // game drops its interstitial handle right after showing it.
    struct Shown {
        Ref<GameObject> root;
        Ref<HouseAdvertPanel> panel;
        // Chooses between the countdown with a reward and the plain "Advert" text.
        bool video = false;
        float elapsed = 0;
        std::function<void()> reward;  // null once paid
        std::function<void()> leave;
        std::function<void()> close;
    };
    std::unique_ptr<Shown> shown;
    // Texts already logged by warnOnce, kept so that a problem met on each load does not fill the
    // log.
    std::set<std::string> warned;

    // Unscaled time, so load delays do not stretch or stop with the game's time scale.
    double now() const { return world.time().unscaledTime; }

    void warnOnce(const std::string& text) {
        if (warned.insert(text).second) logWarn(text);
    }

    /// Why a template cannot be used, or empty when it can.
    std::string templateProblem(const std::string& name) {
        auto* library = world.service<SceneLibrary>();
        if (!library) return "no scene library to build house adverts from";
        if (!library->findTemplate(name)) return "house advert template \"" + name + "\" is missing";
        return {};
    }

    // Returns null when there is no library or no such template, or when the template cannot be
    // instantiated. The root is marked to outlive scene loads, so the code that put it up must
    // also destroy it.
    GameObject* instantiate(const std::string& name) {
        auto* library = world.service<SceneLibrary>();
        TemplateFile* t = library ? library->findTemplate(name) : nullptr;
        if (!t) return nullptr;
        GameObject* root = t->instantiate(world, vec3(0), quat(1, 0, 0, 0));
        if (root) world.dontDestroyOnLoad(root);
        return root;
    }

    void queueLoad(std::weak_ptr<void> alive, std::string templateName,
                   std::function<void(bool, const std::string&)> finish) {
        // Even with a delay of 0 the load ends in finishDueLoads, not inside the caller's loadAd.
        loads.push_back(Load{std::move(alive), now() + settings.loadDelay, std::move(templateName), std::move(finish)});
    }

    void finishDueLoads() {
        if (loads.empty()) return;
        double t = now();
        // Due loads are moved out before any finish runs, so a callback that queues another load
        // cannot disturb the loop over loads. Their order is kept, which also keeps the order of
        // the random rolls.
        std::vector<Load> due;
        for (auto it = loads.begin(); it != loads.end();) {
            // The small tolerance absorbs rounding: a load due at 10.5 s is finished by a frame at
            // 10.4999995 s instead of one frame later.
            if (it->due <= t + 1e-6) {
                due.push_back(std::move(*it));
                it = loads.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& l : due) {
            // Tested just before finish, which uses the advert through a raw pointer. A dropped
            // advert is skipped before the roll and so uses up no random number.
            if (l.alive.expired()) continue;
            // Roll for every load, so the sequence of fills depends only on the seed and the order.
            bool filled = std::uniform_real_distribution<double>(0, 1)(rng) < settings.fillRate;
            // Checked after the roll, so a missing template does not shift the fills of later
            // loads. The template problem is reported even when the roll would have given no fill.
            std::string problem = templateProblem(l.templateName);
            if (!problem.empty()) {
                warnOnce("adverts: " + problem + "; house adverts cannot be shown");
                l.finish(false, problem);
            } else if (!filled) {
                l.finish(false, settings.noFillMessage);
            } else {
                l.finish(true, {});
            }
        }
    }

    /// Puts the advert panel on screen; false when it cannot be built.
    bool present(Shown s) {
        // Only one panel at a time: the earlier one is closed first, so its close event is queued
        // ahead of the new advert's opened event. It stays closed even if the new panel then
        // cannot be built.
        if (shown) close();
        GameObject* root = instantiate(settings.advertTemplate);
        HouseAdvertPanel* panel = root ? root->getComponentInChildren<HouseAdvertPanel>() : nullptr;
        // Covers both a template that could not be instantiated and one without the component; in
        // the second case the root already exists and has to be removed again.
        if (!panel) {
            if (root) world.destroy(root);
            warnOnce("adverts: the house advert template \"" + settings.advertTemplate +
                     "\" has no HouseAdvertPanel; nothing is shown");
            return false;
        }
        s.root = root;
        s.panel = panel;
        // The panel's hooks hold Core weakly, so a panel left in the world does not keep Core
        // alive and its buttons do nothing once Core is gone. weak_from_this needs Core to be
        // owned by a shared_ptr, as the HouseAds constructor arranges.
        std::weak_ptr<Core> self = weak_from_this();
        panel->onClose = [self] {
            if (auto c = self.lock()) c->close();
        };
        panel->onVisit = [self] {
            if (auto c = self.lock()) c->visit();
        };
        if (panel->progressGroup) panel->progressGroup->setActive(s.video);
        if (panel->progressBar) panel->progressBar->fillAmount = 0;
        if (panel->visitButton) panel->visitButton->setActive(!settings.visitURL.empty());
        // Must come before showStatus, which reads the panel and the times from shown.
        shown = std::make_unique<Shown>(std::move(s));
        showStatus();
        return true;
    }

    void showStatus() {
        HouseAdvertPanel* panel = shown ? shown->panel.get() : nullptr;
        if (!panel) return;
        // With videoSeconds 5 and 2 s elapsed the bar stands at 0.4. fromOptions accepts no length
        // below 0.1, which keeps the divisor above zero for settings read from there.
        if (panel->progressBar && shown->video)
            panel->progressBar->fillAmount = std::clamp(shown->elapsed / settings.videoSeconds, 0.f, 1.f);
        if (!panel->status) return;
        if (!shown->video) {
            panel->status->setText("Advert");
        } else if (shown->reward) {
            // Rounded up so the text does not reach 0 before the reward is due: 5 s less 3.2 s
            // elapsed leaves 1.8 and shows "Reward in 2 s".
            int left = int(std::ceil(std::max(0.f, settings.videoSeconds - shown->elapsed)));
            panel->status->setText("Reward in " + std::to_string(left) + " s");
        } else {
            panel->status->setText("Reward earned");
        }
    }

    // Closing a video before its end drops the unpaid reward: only the close handler is called
    // here.
    void close() {
        if (!shown) return;
        // Taking the state out of shown first means a nested close finds nothing to do, and shown
        // is already empty when the close handler runs.
        auto s = std::move(shown);
        if (HouseAdvertPanel* panel = s->panel.get()) {
            // Cleared before the root is destroyed, so a press that still reaches the panel does
            // nothing.
            panel->onClose = nullptr;
            panel->onVisit = nullptr;
        }
        // The root may be gone or already on its way out, and must not be destroyed a second time.
        if (GameObject* root = s->root.get(); root && !root->destroyed()) world.destroy(root);
        if (s->close) s->close();
    }

    void visit() {
        if (!shown || settings.visitURL.empty()) return;
        auto* platform = world.service<Platform>();
        if (!platform) {
            warnOnce("adverts: no platform to open " + settings.visitURL);
            return;
        }
        // The leaving event is sent only if the address was really opened. The panel stays on
        // screen, so the player still has to close it.
        if (platform->openURL(settings.visitURL) && shown->leave) shown->leave();
    }

    void tick() {
        if (!shown) return;
        if (!shown->root) {
            // Removed by something else (a test, a tool): that is a close too.
            auto s = std::move(shown);
            if (s->close) s->close();
            return;
        }
        // The clock runs only while the reward is unpaid; after that the panel waits for the
        // player to close it.
        if (shown->video && shown->reward) {
            // A negative frame time counts as zero, so the countdown cannot run backwards.
            shown->elapsed += std::max(0.f, world.time().unscaledDeltaTime);
            // The tolerance keeps rounding in the summed frame times from delaying the reward by a
            // frame.
            if (shown->elapsed + 1e-4f >= settings.videoSeconds) {
                auto reward = std::move(shown->reward);
                // A moved-from std::function is not guaranteed to be empty, and a null reward is
                // what marks the video as paid, so it is reset explicitly. Without this the reward
                // could be paid again.
                shown->reward = nullptr;
                reward();
            }
        }
        // Runs after the reward, so the text changes to "Reward earned" in the frame that pays it.
        showStatus();
    }
};

namespace {

using Core = HouseAds::Core;

// Returns a function that posts the event instead of firing it. The handler list is copied now, so
// later changes to the event are not seen, and the arguments are copied when it is called, so a
// string passed by reference is still valid at delivery. The queue is held by reference and must
// outlive the result.
template <class... Args>
std::function<void(Args...)> fireLater(EventQueue& q, const AdEvent<Args...>& event) {
    return [&q, event](Args... args) { q.post([event, args...] { event.fire(args...); }); };
}

// Goes from loading to loaded to shown, once. After a failed load the flags are clear again and
// loadAd may be retried.
class HouseInterstitial : public InterstitialAd {
public:
    HouseInterstitial(std::weak_ptr<Core> core, std::string unit) : core_(std::move(core)) { unitId_ = std::move(unit); }
    void loadAd(const AdRequest&) override {
        auto core = core_.lock();
        // A repeated call while loading, loaded or shown is ignored without any event.
        if (!core || loading_ || loaded_ || shown_) return;
        loading_ = true;
        std::weak_ptr<void> alive = alive_;
        // The token is checked twice: by Core before this callback runs, and again at delivery,
        // because a handler run earlier in the same batch may have dropped the advert.
        core->queueLoad(alive, core->settings.advertTemplate, [this, alive, q = &core->events](bool filled, const std::string& message) {
            // The flags change before the event is delivered, so isLoaded already answers true
            // inside an onAdLoaded handler.
            loading_ = false;
            loaded_ = filled;
            q->post([this, alive, filled, message] {
                if (alive.expired()) return;
                if (filled) onAdLoaded.fire();
                else onAdFailedToLoad.fire(message);
            });
        });
    }
    bool isLoaded() const override { return loaded_ && !shown_; }
    void show() override {
        auto core = core_.lock();
        if (!core || !loaded_ || shown_) return;
        // Set before present, so the advert is used up even when the panel cannot be built; in
        // that case no opened or closed event follows.
        shown_ = true;
        Core::Shown s;
        auto leave = fireLater(core->events, onAdLeavingApplication);
        auto close = fireLater(core->events, onAdClosed);
        s.leave = [leave] { leave(); };
        s.close = [close] { close(); };
        if (core->present(std::move(s))) fireLater(core->events, onAdOpened)();
    }

private:
    std::weak_ptr<Core> core_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    bool loading_ = false, loaded_ = false, shown_ = false;
};

// One object serves video after video: showing clears loaded_, so the next load may start while
// the current video is still on screen.
class HouseVideo : public RewardBasedVideoAd {
public:
    explicit HouseVideo(std::weak_ptr<Core> core) : core_(std::move(core)) {}
    void loadAd(const AdRequest&, const std::string&) override {
        auto core = core_.lock();
        if (!core || loading_ || loaded_) return;
        loading_ = true;
        core->queueLoad(alive_, core->settings.advertTemplate, [this, q = &core->events](bool filled, const std::string& message) {
            loading_ = false;
            loaded_ = filled;
            // Needs no life check at delivery, unlike the interstitial: HouseAds owns this object
            // and its frameBegin delivers the queue.
            q->post([this, filled, message] {
                if (filled) onAdLoaded.fire();
                else onAdFailedToLoad.fire(message);
            });
        });
    }
    bool isLoaded() const override { return loaded_; }
    void show() override {
        auto core = core_.lock();
        if (!core || !loaded_) return;
        // Cleared before present, so a show that fails still spends the load and another loadAd is
        // needed.
        loaded_ = false;
        Core::Shown s;
        s.video = true;
        auto reward = fireLater(core->events, onAdRewarded);
        auto leave = fireLater(core->events, onAdLeavingApplication);
        auto close = fireLater(core->events, onAdClosed);
        std::string type = core->settings.rewardType;
        double amount = core->settings.rewardAmount;
        // Type and amount are fixed at show time, and the pair is passed on when tick reaches the
        // end of the video.
        s.reward = [reward, type, amount] { reward(type, amount); };
        s.leave = [leave] { leave(); };
        s.close = [close] { close(); };
        if (core->present(std::move(s))) {
            fireLater(core->events, onAdOpened)();
            // Posted after the opened event, and the queue keeps that order.
            fireLater(core->events, onAdStarted)();
        }
    }

private:
    std::weak_ptr<Core> core_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    bool loading_ = false, loaded_ = false;
};

// A banner shows itself when it loads, like a network's; destroying it (or dropping the handle)
// takes the strip off the screen.
class HouseBanner : public BannerView {
public:
    HouseBanner(std::weak_ptr<Core> core, std::string unit, AdSize size, AdPosition position)
        : core_(std::move(core)), size_(size), position_(position) {
        unitId_ = std::move(unit);
    }
    ~HouseBanner() override { removeStrip(); }
    void loadAd(const AdRequest&) override {
        auto core = core_.lock();
        // Unlike the interstitial, a banner may be loaded repeatedly: each call queues a load with
        // its own event, while placeStrip keeps a strip that is already up.
        if (!core || destroyed_) return;
        std::weak_ptr<void> alive = alive_;
        core->queueLoad(alive, core->settings.bannerTemplate, [this, alive, q = &core->events](bool filled, const std::string& message) {
            // The life token covers only a dropped handle; destroy leaves the handle alive, so it
            // needs its own flag here and again at delivery.
            if (destroyed_) return;
            if (filled) placeStrip();
            q->post([this, alive, filled, message] {
                if (alive.expired() || destroyed_) return;
                if (filled) onAdLoaded.fire();
                else onAdFailedToLoad.fire(message);
            });
        });
    }
    void destroy() override {
        destroyed_ = true;
        removeStrip();
    }

private:
    void placeStrip() {
        auto core = core_.lock();
        if (!core || root_) return;
        GameObject* root = core->instantiate(core->settings.bannerTemplate);
        if (!root) return;
        // Kept so that removeStrip can find the strip again; it also marks the strip as placed.
        root_ = root;
        // The strip is the first laid-out object of the template: size it and pin it to its edge.
        if (auto* rt = root->getComponentInChildren<ui::RectTransform>()) {
            // Anchors and pivot share this y, 1 for the top and 0 for the bottom, so the strip
            // touches its edge and extends inward from it.
            float y = position_ == AdPosition::Top ? 1.f : 0.f;
            rt->anchorMin = vec2(0.5f, y);
            rt->anchorMax = vec2(0.5f, y);
            rt->pivot = vec2(0.5f, y);
            rt->anchoredPosition = vec2(0);
            // Twice the advert's nominal size: the standard 320 by 50 banner gets a size of 640 by
            // 100.
            rt->sizeDelta = vec2(float(size_.width), float(size_.height)) * 2.f;
        }
    }
    void removeStrip() {
        auto core = core_.lock();
        GameObject* root = root_.get();
        // Cleared at once, so the destructor finds nothing left to remove after an explicit
        // destroy.
        root_ = nullptr;
        // Already going (the world is tearing down): leave it to the world.
        if (core && root && !root->destroyed()) core->world.destroy(root);
    }

    std::weak_ptr<Core> core_;
    AdSize size_;
    AdPosition position_;
    Ref<GameObject> root_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    bool destroyed_ = false;
};

}  // namespace

// ---- the SDK -----------------------------------------------------------------------------------

HouseAds::HouseAds(World& world, HouseAdsSettings settings)
    : core_(std::make_shared<Core>(world, std::move(settings))), video_(std::make_unique<HouseVideo>(core_)) {
    order = kAdsSystemOrder;
}

HouseAds::~HouseAds() = default;

const HouseAdsSettings& HouseAds::settings() const { return core_->settings; }

void HouseAds::initialize(std::function<void()> onComplete) {
    if (onComplete) core_->events.post(std::move(onComplete));
}

std::unique_ptr<InterstitialAd> HouseAds::createInterstitial(const std::string& unitId) {
    // The unit id is only stored for unitId(); what appears on screen comes from the template
    // named in the settings.
    return std::make_unique<HouseInterstitial>(core_, unitId);
}

std::unique_ptr<BannerView> HouseAds::createBanner(const std::string& unitId, AdSize size, AdPosition position) {
    return std::make_unique<HouseBanner>(core_, unitId, size, position);
}

RewardBasedVideoAd& HouseAds::rewardBasedVideo() { return *video_; }

void HouseAds::frameBegin(World&) {
    // The order matters: delivering last lets load results, rewards and closes from this frame
    // reach their handlers now instead of a frame later.
    core_->finishDueLoads();
    core_->tick();
    core_->events.deliver();
}

// Null when nothing is shown, and also when the panel was removed but tick has not yet noticed.
HouseAdvertPanel* HouseAds::shownPanel() const { return core_->shown ? core_->shown->panel.get() : nullptr; }

// Loads of dropped adverts still count until they fall due and are discarded.
size_t HouseAds::pendingLoads() const { return core_->loads.size(); }

HouseAds& installHouseAds(World& world, HouseAdsSettings settings) {
    auto* raw = new HouseAds(world, std::move(settings));
    // The service owns the object, and the system entry is the same object, registered so that its
    // frameBegin is called.
    world.addService<AdsSdk>(std::unique_ptr<AdsSdk>(raw));
    world.addSystem(raw);
    return *raw;
}

// Gives the type registry the panel's fields and its two button operations by name. onClose and
// onVisit are left out because present sets them in code.
void registerHouseAdTypes(TypeRegistry& r) {
    r.add<HouseAdvertPanel>("HouseAdvertPanel", [](auto& t) {
        t.field("progressGroup", &HouseAdvertPanel::progressGroup);
        t.field("progressBar", &HouseAdvertPanel::progressBar);
        t.field("status", &HouseAdvertPanel::status);
        t.field("visitButton", &HouseAdvertPanel::visitButton);
        t.op("Close", &HouseAdvertPanel::Close);
        t.op("Visit", &HouseAdvertPanel::Visit);
    });
}

}  // namespace eng::ads
