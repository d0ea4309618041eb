#include "engine/core/world.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

namespace eng {

namespace detail {
extern std::function<std::uint64_t(Routine::Handle)>* g_adoptChild;
}

struct World::RoutineState {
    std::uint64_t id = 0;
    Routine::Handle handle;
    Ref<Component> owner;
    const Component* ownerRaw = nullptr;  // for look-ups by owner after it has gone
    bool done = false;
    bool running = false;
    bool startUp = false;   // begun by the owner's start(), or a child of such a routine
    bool paused = false;    // a start-up routine whose object is inactive
    double remaining = 0;   // Seconds / RealSeconds: what was left of the wait when paused
};

std::uint64_t World::freshStamp() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

World::World() {
    clock_ = [] {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    };
}

World::~World() {
    // Components first (their onDestroy may still reach services), then services, newest first.
    // Put-off components were never made: nothing of them to end.
    while (!deferred_.empty()) discardDeferred(deferred_.back().get());
    for (size_t i = 0; i < objects_.size(); ++i) markDestroyed(objects_[i].get());
    collectDestroyed();
    for (auto& r : routines_)
        if (r->handle) r->handle.destroy();
    routines_.clear();
    systems_.clear();
    services_.clear();
    servicesStamp_ = freshStamp();
    while (!serviceOrder_.empty()) serviceOrder_.pop_back();
}

// ---- objects ---------------------------------------------------------------------------------

GameObject* World::createObject(const std::string& name, GameObject* parent) {
    objects_.push_back(std::make_unique<GameObject>(*this, name));
    objectsChanged();
    hierarchyChanged();
    GameObject* go = objects_.back().get();
    if (parent) go->setParent(parent, false);
    return go;
}

// ---- put-off components ----------------------------------------------------------------------

void World::deferBuild(std::unique_ptr<DeferredBuild> build) {
    if (!build) return;
    for (GameObject* go : build->objects) go->deferred_ = build.get();
    if (build->root) ++build->root->deferredRoots_;
    for (GameObject* t : build->targets) ++t->deferredRefs_;
    deferred_.push_back(std::move(build));
}

void World::attachDeferred(GameObject& go, std::unique_ptr<Component> c, std::uint64_t serial, bool enabled) {
    Component* raw = c.get();
    raw->owner_ = &go;
    raw->enabled_ = enabled;
    raw->serial_ = serial;
    auto& own = go.components_;
    own.insert(std::upper_bound(own.begin(), own.end(), serial,
                                [](std::uint64_t s, const std::unique_ptr<Component>& x) { return s < x->serial_; }),
               std::move(c));
    components_.insert(std::upper_bound(components_.begin(), components_.end(), serial,
                                        [](std::uint64_t s, const Component* x) { return s < x->serial_; }),
                       raw);
    ++componentsVersion_;
}

// Unhooks a group from its objects and the objects it points at; the world no longer lists it.
void World::releaseDeferred(DeferredBuild* b) const {
    for (GameObject* go : b->objects) go->deferred_ = nullptr;
    if (b->root) --b->root->deferredRoots_;
    for (GameObject* t : b->targets) --t->deferredRefs_;
}

void World::completeDeferred(DeferredBuild* b) const {
    auto it = std::find_if(deferred_.begin(), deferred_.end(), [&](auto& d) { return d.get() == b; });
    if (it == deferred_.end()) return;
    std::unique_ptr<DeferredBuild> owned = std::move(*it);
    deferred_.erase(it);
    releaseDeferred(b);
    // Fields may ask for components of the group's other objects: all are unhooked first.
    owned->complete(const_cast<World&>(*this));
}

void World::discardDeferred(DeferredBuild* b) {
    auto it = std::find_if(deferred_.begin(), deferred_.end(), [&](auto& d) { return d.get() == b; });
    if (it == deferred_.end()) return;
    releaseDeferred(b);
    deferred_.erase(it);
}

void World::completeAllDeferred() const {
    while (!deferred_.empty()) completeDeferred(deferred_.front().get());
}

bool World::holdsAny(const DeferredBuild& b, ClassTest holds) {
    for (auto* c : b.classes)
        if (!c || holds(c)) return true;
    return false;
}

void World::completeDeferredHolding(ClassTest holds) const {
    for (size_t i = 0; i < deferred_.size();)
        if (holdsAny(*deferred_[i], holds)) completeDeferred(deferred_[i].get());
        else ++i;
}

// The earliest group that may hold a component of the type before `serial` is made.
bool World::completeDeferredBefore(std::uint64_t serial, ClassTest holds) const {
    DeferredBuild* first = nullptr;
    for (auto& d : deferred_)
        if (d->firstSerial < serial && (!first || d->firstSerial < first->firstSerial) && holdsAny(*d, holds))
            first = d.get();
    if (first) completeDeferred(first);
    return first != nullptr;
}

// An object that put-off fields point at is going (or losing a component): the groups are made
// first, so their fields see it as a full build's did and let go of it with everyone else.
void World::completeReferencing(const GameObject* go) {
    for (size_t i = 0; i < deferred_.size();) {
        DeferredBuild* b = deferred_[i].get();
        if (std::find(b->targets.begin(), b->targets.end(), go) != b->targets.end()) {
            completeDeferred(b);
            i = 0;
        } else {
            ++i;
        }
    }
}

void World::registerComponent(Component* c) {
    c->serial_ = nextSerial_++;
    components_.push_back(c);
}

// A component joins the per-frame lists when it starts, at its place in creation order: until
// then every callback would pass it by, and a gameplay scene holds a couple of thousand that
// never start (the other levels' objects, inactive).
void World::listStarted(Component* c) {
    auto bySerial = [](const Component* a, const Component* b) { return a->serial_ < b->serial_; };
    for (auto* list : {&updaters_, &lateUpdaters_, &fixedUpdaters_})
        list->insert(std::upper_bound(list->begin(), list->end(), c, bySerial), c);
}

void World::wake(GameObject& go) {
    if (!go.activeInHierarchy_ || go.destroyed_) return;
    // Index loop: awake may add components to this very object.
    for (size_t i = 0; i < go.components_.size(); ++i) {
        Component* c = go.components_[i].get();
        if (c->destroyed_) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            c->awake();
            if (!go.activeInHierarchy_) return;  // awake may deactivate its own object
        }
        if (c->enabled_ && !c->enableSent_) sendEnable(*c);
    }
}

void World::sendEnable(Component& c) {
    c.enableSent_ = true;
    c.onEnable();
    if (!c.started_) pendingStart_.push_back(&c);
    else resumeStartUp(c);
}

void World::sendDisable(Component& c, bool objectDeactivated) {
    c.enableSent_ = false;
    c.onDisable();
    // Routines end with their object's activation, not with the component's enabled flag; a
    // start-up routine only pauses, since start() never runs again to begin it anew.
    if (!objectDeactivated) return;
    for (auto& r : routines_) {
        if (r->done || r->ownerRaw != &c) continue;
        if (!r->startUp) {
            r->done = true;
            liveRoutines_.erase(r->id);
        } else if (!r->paused) {
            r->paused = true;
            const RoutineWait& w = r->handle.promise().wait;
            if (w.kind == RoutineWait::Kind::Seconds) r->remaining = std::max(0.0, w.until - gameTime_);
            if (w.kind == RoutineWait::Kind::RealSeconds) r->remaining = std::max(0.0, w.until - unscaledTime_);
        }
    }
}

// A paused start-up routine carries on from where it waited, with what was left of its wait.
void World::resumeStartUp(const Component& c) {
    for (auto& r : routines_) {
        if (r->done || !r->paused || r->ownerRaw != &c) continue;
        r->paused = false;
        RoutineWait& w = r->handle.promise().wait;
        if (w.kind == RoutineWait::Kind::Seconds) w.until = gameTime_ + r->remaining;
        if (w.kind == RoutineWait::Kind::RealSeconds) w.until = unscaledTime_ + r->remaining;
        if (w.kind == RoutineWait::Kind::NextFrame) w.frame = time_.frameCount;
    }
}

void World::destroy(GameObject* go, float delay) {
    if (!go) return;
    if (delay > 0) {
        delayedDestroy_.emplace_back(gameTime_ + delay, Ref<GameObject>(go));
        return;
    }
    if (std::find(pendingDestroy_.begin(), pendingDestroy_.end(), go) == pendingDestroy_.end())
        pendingDestroy_.push_back(go);
}

void World::destroy(Component* c) {
    if (!c) return;
    if (std::find(pendingComponentDestroy_.begin(), pendingComponentDestroy_.end(), c) ==
        pendingComponentDestroy_.end())
        pendingComponentDestroy_.push_back(c);
}

void World::dontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    go->transform().root().gameObject().survivesLoads_ = true;
}

// One component's end: disable and destroy callbacks, then its routines and invokes stop.
void World::retire(Component& c) {
    if (c.destroyed_) return;
    if (c.owner_->deferredRefs_) completeReferencing(c.owner_);
    if (c.enableSent_) sendDisable(c, true);
    if (c.awoken_) c.onDestroy();
    c.destroyed_ = true;
    ++componentsVersion_;
    stopRoutines(c);
    cancelInvoke(c, nullptr);
    anyDestroyed_ = true;
}

// Marks a whole tree dead: disable and destroy callbacks now, memory at collectDestroyed().
void World::markDestroyed(GameObject* go) {
    if (go->destroyed_) return;
    // A put-off group going with the object above it was never made and never will be; one of
    // its objects going alone makes the group first.
    for (size_t i = 0; go->deferredRoots_ && i < deferred_.size();)
        if (deferred_[i]->root == go) discardDeferred(deferred_[i].get());
        else ++i;
    if (go->deferred_) completeDeferred(go->deferred_);
    if (go->deferredRefs_) completeReferencing(go);
    for (GameObject* ch : std::vector<GameObject*>(go->children_)) markDestroyed(ch);
    for (auto& c : go->components_) retire(*c);
    go->destroyed_ = true;
    go->activeInHierarchy_ = false;
    objectsChanged();
    anyDestroyed_ = true;
}

void World::collectDestroyed() {
    // Callbacks may destroy more, components or objects, so loop until both queues are quiet:
    // a component queued by an onDestroy must be handled before its object's memory goes.
    // An object created or moved under a dying one by those callbacks goes with it, or it would
    // keep a pointer to a freed parent.
    for (bool more = true; more;) {
        while (!pendingComponentDestroy_.empty() || !pendingDestroy_.empty()) {
            auto compList = std::move(pendingComponentDestroy_);
            pendingComponentDestroy_.clear();
            for (Component* c : compList) retire(*c);
            auto list = std::move(pendingDestroy_);
            pendingDestroy_.clear();
            for (GameObject* go : list) markDestroyed(go);
        }
        more = false;
        if (!anyDestroyed_) break;
        for (size_t i = 0; i < objects_.size(); ++i) {
            GameObject* go = objects_[i].get();
            if (!go->destroyed_ && go->parent_ && go->parent_->destroyed_) {
                markDestroyed(go);
                more = true;
            }
        }
    }
    if (!anyDestroyed_) return;
    anyDestroyed_ = false;

    auto deadComp = [](Component* c) { return c->destroyed_; };
    for (auto* list : {&components_, &updaters_, &lateUpdaters_, &fixedUpdaters_})
        list->erase(std::remove_if(list->begin(), list->end(), deadComp), list->end());
    // A list of one type made since they were marked would point at freed components.
    ++componentsVersion_;
    pendingStart_.erase(std::remove_if(pendingStart_.begin(), pendingStart_.end(), deadComp), pendingStart_.end());

    // Unlink dead objects from live parents, then free them.
    for (auto& go : objects_) {
        if (!go->destroyed_) {
            auto& ch = go->children_;
            ch.erase(std::remove_if(ch.begin(), ch.end(), [](GameObject* g) { return g->destroyed_; }), ch.end());
            auto& cs = go->components_;
            cs.erase(std::remove_if(cs.begin(), cs.end(), [](auto& c) { return c->destroyed_; }), cs.end());
        }
    }
    hierarchyChanged();
    std::vector<std::unique_ptr<GameObject>> dead;
    auto keep = std::stable_partition(objects_.begin(), objects_.end(), [](auto& g) { return !g->destroyed_; });
    std::move(keep, objects_.end(), std::back_inserter(dead));
    objects_.erase(keep, objects_.end());
    dead.clear();
}

const std::vector<World::Typed>& World::ofType(std::type_index type, void* (*cast)(Component*)) const {
    if (typedCacheVersion_ != componentsVersion_) {
        typedCache_.clear();
        typedCacheVersion_ = componentsVersion_;
    }
    auto [it, fresh] = typedCache_.try_emplace(type);
    if (fresh)
        for (Component* c : components_)
            if (void* t = cast(c)) it->second.push_back(Typed{c, t});
    return it->second;
}

GameObject* World::findWithTag(const std::string& tag) const {
    if (tagCacheVersion_ != objectsVersion_) {
        tagCache_.clear();
        tagCacheVersion_ = objectsVersion_;
    }
    for (const auto& [known, found] : tagCache_)
        if (known == tag) return found;
    GameObject* found = nullptr;
    for (auto& go : objects_)
        if (go->activeInHierarchy_ && !go->destroyed_ && go->tag_ == tag) {
            found = go.get();
            break;
        }
    tagCache_.emplace_back(tag, found);
    return found;
}

std::vector<GameObject*> World::findAllWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    for (auto& go : objects_)
        if (go->activeInHierarchy_ && !go->destroyed_ && go->tag_ == tag) out.push_back(go.get());
    return out;
}

std::vector<GameObject*> World::roots() const {
    std::vector<GameObject*> out;
    for (GameObject* go : rootList())
        if (!go->destroyed_) out.push_back(go);
    return out;
}

const std::vector<GameObject*>& World::rootList() const {
    if (rootsVersion_ != hierarchyVersion_) {
        roots_.clear();
        for (auto& go : objects_)
            if (!go->parent_) roots_.push_back(go.get());
        rootsVersion_ = hierarchyVersion_;
    }
    return roots_;
}

// "Name" anywhere, "Root/Child/..." from a root, "/Name" a root only.
static GameObject* findPath(const std::vector<std::unique_ptr<GameObject>>& objects,
                            const std::vector<GameObject*>& roots, std::string_view path, bool activeOnly) {
    auto usable = [&](const GameObject* g) { return !g->destroyed() && (!activeOnly || g->activeInHierarchy()); };
    bool rootOnly = !path.empty() && path[0] == '/';
    if (rootOnly) path.remove_prefix(1);
    size_t slash = path.find('/');
    if (slash == std::string_view::npos && !rootOnly) {
        for (auto& go : objects)
            if (usable(go.get()) && go->name() == path) return go.get();
        return nullptr;
    }
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    for (GameObject* go : roots) {
        if (go->destroyed() || go->name() != first) continue;
        GameObject* g = rest.empty() ? go : go->findChild(rest);
        if (g && usable(g)) return g;
    }
    return nullptr;
}

GameObject* World::findAny(const std::string& path) const { return findPath(objects_, rootList(), path, false); }
GameObject* World::find(const std::string& path) const { return findPath(objects_, rootList(), path, true); }

World::BuildScope::BuildScope(World& w) : w_(w), firstObject_(w.objects_.size()) { ++w_.buildDepth_; }

void World::BuildScope::abandon() { abandoned_ = true; }

World::BuildScope::~BuildScope() {
    --w_.buildDepth_;
    size_t end = w_.objects_.size();
    if (abandoned_) {
        // Never woken, so no callbacks: just free them.
        for (size_t i = firstObject_; i < end; ++i) {
            GameObject* go = w_.objects_[i].get();
            for (size_t k = 0; go->deferredRoots_ && k < w_.deferred_.size();)
                if (w_.deferred_[k]->root == go) w_.discardDeferred(w_.deferred_[k].get());
                else ++k;
            for (auto& c : go->components_) c->destroyed_ = true;
            go->destroyed_ = true;
        }
        w_.objectsChanged();
        ++w_.componentsVersion_;
        w_.anyDestroyed_ = true;
        // Inside a frame (a template copied from an update) the frame's loops still walk the
        // component list by index: free at the frame's end, not under their feet.
        if (!w_.stepping_) w_.collectDestroyed();
        return;
    }
    if (w_.buildDepth_ > 0) return;
    for (size_t i = firstObject_; i < end && i < w_.objects_.size(); ++i) {
        GameObject* go = w_.objects_[i].get();
        if (go->activeInHierarchy_ && !go->destroyed_) w_.wake(*go);
    }
}

// ---- the frame -------------------------------------------------------------------------------

void World::flushStarts() {
    while (!pendingStart_.empty()) {
        auto list = std::move(pendingStart_);
        pendingStart_.clear();
        for (Component* c : list) {
            if (c->started_ || c->destroyed_ || !c->isActiveAndEnabled()) continue;
            c->started_ = true;
            listStarted(c);
            const Component* outer = std::exchange(starting_, c);
            c->start();
            starting_ = outer;
        }
    }
}

// Index loop over the list as it stood: a callback may add components (they wait for the next
// frame) or destroy them (freed at the frame's end). Components that turned out to leave this
// callback empty drop out of the list afterwards.
template <class Call>
void World::runFrameCallback(std::vector<Component*>& list, unsigned char silentBit, Call call) {
    size_t n = list.size();
    bool silenced = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c->destroyed_ || !c->started_ || !c->enabled_ || !c->owner_->activeInHierarchy_) continue;
        call(*c);
        silenced |= (c->silent_ & silentBit) != 0;
    }
    if (silenced)
        list.erase(std::remove_if(list.begin(), list.end(), [&](Component* c) { return (c->silent_ & silentBit) != 0; }),
                   list.end());
}

void World::step(float dt) {
    // A clock glitch (negative, NaN or infinite frame time) must not poison the clocks.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    stepping_ = true;
    time_.unscaledDeltaTime = dt;
    unscaledTime_ += dt;
    time_.unscaledTime = float(unscaledTime_);
    // An infinite or absurd scale (a division by zero in game code) would ask for endless fixed
    // steps in one frame: it counts as a stop, and a finite scale is held to 100.
    const float scale = std::isfinite(time_.timeScale) ? std::clamp(time_.timeScale, 0.f, kMaxTimeScale) : 0.f;
    float scaled = std::min(dt, time_.maximumDeltaTime) * scale;
    gameTime_ += scaled;
    time_.time = float(gameTime_);
    time_.deltaTime = scaled;
    time_.frameCount++;

    eachSystem([&](System& s) { s.frameBegin(*this); });
    flushStarts();

    accumulator_ += scaled;
    // A step far below a millisecond (or NaN) would never let the frame end.
    const double fixedDt = time_.fixedDeltaTime >= kMinFixedStep ? time_.fixedDeltaTime : 0.0;
    while (fixedDt > 0 && accumulator_ + 1e-7 >= fixedDt) {
        accumulator_ -= fixedDt;
        time_.inFixedStep = true;
        time_.deltaTime = float(fixedDt);
        time_.fixedTime += float(fixedDt);
        flushStarts();
        runFrameCallback(fixedUpdaters_, Component::kSilentFixedUpdate, [](Component& c) { c.fixedUpdate(); });
        eachSystem([&](System& s) { s.fixedStep(*this, float(fixedDt)); });
        time_.inFixedStep = false;
    }
    time_.deltaTime = scaled;

    flushStarts();
    runFrameCallback(updaters_, Component::kSilentUpdate, [](Component& c) { c.update(); });
    runRoutines(false);
    runInvokes();
    runFrameCallback(lateUpdaters_, Component::kSilentLateUpdate, [](Component& c) { c.lateUpdate(); });
    eachSystem([&](System& s) { s.lateUpdate(*this); });
    eachSystem([&](System& s) { s.render(*this); });
    runRoutines(true);
    eachSystem([&](System& s) { s.frameEnd(*this); });

    stepping_ = false;
    // Delayed destruction, then everything destroyed this frame.
    for (auto& [due, ref] : delayedDestroy_)
        if (due <= gameTime_ && ref) destroy(ref.get());
    delayedDestroy_.erase(std::remove_if(delayedDestroy_.begin(), delayedDestroy_.end(),
                                         [&](auto& d) { return d.first <= gameTime_ || !d.second; }),
                          delayedDestroy_.end());
    collectDestroyed();

    // Compact finished routines and invokes.
    for (auto& r : routines_)
        if (r->done && r->handle && !r->running) {
            r->handle.destroy();
            r->handle = {};
        }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](auto& r) { return r->done && !r->handle; }),
                    routines_.end());
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](auto& e) { return e.cancelled; }),
                   invokes_.end());

    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        doLoad(name);
    }
}

// ---- routines --------------------------------------------------------------------------------

RoutineId World::startRoutine(Component& owner, Routine r) {
    if (!r.valid()) return 0;
    if (owner.destroyed_ || !owner.gameObject().activeInHierarchy()) {
        logWarn("routine not started: \"" + owner.gameObject().path() + "\" is inactive");
        return 0;
    }
    auto st = std::make_unique<RoutineState>();
    st->id = nextRoutineId_++;
    st->handle = r.release();
    st->owner = &owner;
    st->ownerRaw = &owner;
    st->startUp = starting_ == &owner;
    RoutineState* raw = st.get();
    routines_.push_back(std::move(st));
    liveRoutines_[raw->id] = raw;
    resume(*raw);
    return raw->done ? 0 : raw->id;
}

void World::resume(RoutineState& r) {
    // While this routine runs, `co_await child()` starts the child on the same owner.
    std::function<std::uint64_t(Routine::Handle)> adopt = [this, &r](Routine::Handle child) -> std::uint64_t {
        Component* owner = r.owner.get();
        if (!owner) {
            child.destroy();
            return 0;
        }
        auto st = std::make_unique<RoutineState>();
        st->id = nextRoutineId_++;
        st->handle = child;
        st->owner = owner;
        st->ownerRaw = owner;
        st->startUp = r.startUp;
        RoutineState* raw = st.get();
        routines_.push_back(std::move(st));
        liveRoutines_[raw->id] = raw;
        resume(*raw);
        return raw->done ? 0 : raw->id;
    };
    auto* saved = detail::g_adoptChild;
    detail::g_adoptChild = &adopt;
    r.running = true;
    ++resumeDepth_;
    r.handle.resume();
    --resumeDepth_;
    r.running = false;
    detail::g_adoptChild = saved;
    if (r.handle.done() || r.handle.promise().failed) r.done = true;
    if (r.done) liveRoutines_.erase(r.id);
    else arm(r);
}

void World::arm(RoutineState& r) {
    RoutineWait& w = r.handle.promise().wait;
    if (w.armed) return;
    w.armed = true;
    switch (w.kind) {
        case RoutineWait::Kind::Seconds: w.until = gameTime_ + w.amount; break;
        case RoutineWait::Kind::RealSeconds: w.until = unscaledTime_ + w.amount; break;
        case RoutineWait::Kind::NextFrame: w.frame = time_.frameCount; break;
        default: break;
    }
}

void World::runRoutines(bool endOfFrame) {
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineState& r = *routines_[i];
        if (r.done || r.running || r.paused) continue;
        Component* owner = r.owner.get();
        if (!owner || owner->destroyed_) {
            r.done = true;
            liveRoutines_.erase(r.id);
            continue;
        }
        const RoutineWait& w = r.handle.promise().wait;
        bool ready = false;
        if (endOfFrame) {
            ready = w.kind == RoutineWait::Kind::EndOfFrame;
        } else {
            switch (w.kind) {
                case RoutineWait::Kind::None: ready = true; break;
                case RoutineWait::Kind::Seconds: ready = gameTime_ + 1e-9 >= w.until; break;
                case RoutineWait::Kind::RealSeconds: ready = unscaledTime_ + 1e-9 >= w.until; break;
                case RoutineWait::Kind::NextFrame: ready = time_.frameCount > w.frame; break;
                case RoutineWait::Kind::EndOfFrame: ready = false; break;
                case RoutineWait::Kind::Until: ready = !w.predicate || w.predicate(); break;
                case RoutineWait::Kind::Child: ready = !liveRoutines_.count(w.child); break;
            }
        }
        if (ready) resume(r);
    }
}

void World::stopRoutine(RoutineId id) {
    auto it = liveRoutines_.find(id);
    if (it == liveRoutines_.end()) return;
    it->second->done = true;
    liveRoutines_.erase(it);
}

void World::stopRoutines(const Component& owner) {
    for (auto& r : routines_)
        if (!r->done && r->ownerRaw == &owner) {
            r->done = true;
            liveRoutines_.erase(r->id);
        }
}

size_t World::routineCount() const { return liveRoutines_.size(); }

// ---- invokes ---------------------------------------------------------------------------------

void World::invoke(Component& owner, const std::string& opName, float delay, float period) {
    const TypeInfo* info = owner.typeInfo();
    const OpInfo* op = info ? info->findOp(opName) : nullptr;
    if (!op || op->arg != ArgKind::None) {
        logError("invoke: " + owner.typeName() + " has no operation \"" + opName + "\" without arguments");
        return;
    }
    InvokeEntry e{Ref<Component>(&owner), op, gameTime_ + std::max(0.f, delay), period};
    invokes_.push_back(std::move(e));
}

void World::cancelInvoke(const Component& owner, const std::string* op) {
    for (auto& e : invokes_)
        if (e.owner.get() == &owner && (!op || e.op->name == *op)) e.cancelled = true;
}

bool World::isInvoking(const Component& owner, const std::string& op) const {
    for (auto& e : invokes_)
        if (!e.cancelled && e.owner.get() == &owner && e.op->name == op) return true;
    return false;
}

void World::runInvokes() {
    size_t n = invokes_.size();
    for (size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled) continue;
        Component* owner = invokes_[i].owner.get();
        if (!owner || owner->destroyed_) {
            invokes_[i].cancelled = true;
            continue;
        }
        if (gameTime_ + 1e-9 < invokes_[i].due) continue;
        const OpInfo* op = invokes_[i].op;
        if (invokes_[i].period < 0) invokes_[i].cancelled = true;
        else invokes_[i].due += std::max(invokes_[i].period, 0.001f);
        op->call(*owner, OpArg{});  // may push to invokes_: index access only from here on
    }
}

// ---- scenes ----------------------------------------------------------------------------------

void World::addScene(SceneEntry scene) {
    for (auto& s : scenes_)
        if (s.name == scene.name) {
            s = std::move(scene);
            return;
        }
    scenes_.push_back(std::move(scene));
}

void World::loadScene(const std::string& name) { pendingScene_ = name; }

void World::loadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= int(scenes_.size())) {
        logError("no scene with build index " + std::to_string(buildIndex));
        return;
    }
    pendingScene_ = scenes_[size_t(buildIndex)].name;
}

bool World::loadSceneNow(const std::string& name) {
    // Inside a frame the old scene's objects are still being walked (the caller among them):
    // the load waits for the frame's end like loadScene, and has not happened yet.
    if (stepping_) {
        loadScene(name);
        return false;
    }
    doLoad(name);
    return activeScene_ == name && !quit_;
}

int World::activeSceneIndex() const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == activeScene_) return int(i);
    return -1;
}

void World::doLoad(const std::string& name) {
    const SceneEntry* entry = nullptr;
    for (auto& s : scenes_)
        if (s.name == name) entry = &s;
    if (!entry) {
        logError("no scene named \"" + name + "\"");
        return;
    }
    eachSystem([&](System& s) { s.sceneUnloading(*this); });
    // Put-off groups going with the scene are dropped before anything they point at goes.
    for (size_t i = 0; i < deferred_.size();)
        if (!deferred_[i]->root || !deferred_[i]->root->transform().root().gameObject().survivesLoads_) discardDeferred(deferred_[i].get());
        else ++i;
    for (size_t i = 0; i < objects_.size(); ++i) {
        GameObject* go = objects_[i].get();
        if (!go->parent_ && !go->survivesLoads_) markDestroyed(go);
    }
    collectDestroyed();
    activeScene_ = name;
    bool ok;
    {
        BuildScope scope(*this);
        ok = entry->build && entry->build(*this);
        if (!ok) scope.abandon();
    }
    if (!ok) {
        logError("scene \"" + name + "\" could not be loaded");
        quit(2);
        return;
    }
    eachSystem([&](System& s) { s.sceneLoaded(*this); });
}

void World::quit(int exitCode) {
    if (!quit_) exitCode_ = exitCode;
    quit_ = true;
}

// ---- systems ---------------------------------------------------------------------------------

void World::addSystem(System* s) {
    if (!s || std::find(systems_.begin(), systems_.end(), s) != systems_.end() ||
        std::find(addedSystems_.begin(), addedSystems_.end(), s) != addedSystems_.end())
        return;
    addedSystems_.push_back(s);
    if (walkingSystems_ == 0) settleSystems();
}

void World::removeSystem(System* s) {
    addedSystems_.erase(std::remove(addedSystems_.begin(), addedSystems_.end(), s), addedSystems_.end());
    if (walkingSystems_ > 0)
        std::replace(systems_.begin(), systems_.end(), s, static_cast<System*>(nullptr));
    else
        systems_.erase(std::remove(systems_.begin(), systems_.end(), s), systems_.end());
}

template <class F>
void World::eachSystem(F&& call) {
    // By index over a list that keeps its length while walked (see addSystem / removeSystem).
    ++walkingSystems_;
    for (size_t i = 0, n = systems_.size(); i < n; ++i)
        if (System* s = systems_[i]) call(*s);
    if (--walkingSystems_ == 0) settleSystems();
}

void World::settleSystems() {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), static_cast<System*>(nullptr)), systems_.end());
    if (addedSystems_.empty()) return;
    systems_.insert(systems_.end(), addedSystems_.begin(), addedSystems_.end());
    addedSystems_.clear();
    std::stable_sort(systems_.begin(), systems_.end(), [](System* a, System* b) { return a->order < b->order; });
}

}  // namespace eng
