// The World: every live object, the clock, the frame loop, scenes, routines and invokes, and the
// services that the other engine layers plug in (physics, renderer, input, audio, store, ads).
//
// One frame, `step(dt)`:
//   systems.frameBegin (input) -> fixed steps of 0.02 s game time as the accumulated scaled time
//   asks (components' fixedUpdate, then systems.fixedStep: physics and its callbacks) -> update
//   -> routines and invokes that are due -> lateUpdate -> systems.lateUpdate -> systems.render
//   -> end-of-frame routines -> systems.frameEnd -> deferred destruction -> pending scene load.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace eng {

struct OpInfo;

struct Time {
    float time = 0;               ///< scaled game time at the start of this frame
    float deltaTime = 0;          ///< scaled; equals fixedDeltaTime inside fixed steps
    float unscaledTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float fixedTime = 0;          ///< game time of the latest fixed step
    float timeScale = 1;          ///< 0 freezes game time, fixed steps, waits and invokes
    float maximumDeltaTime = 0.2f;  ///< a slower frame slows the clock instead of spiralling
    std::int64_t frameCount = 0;
    bool inFixedStep = false;
};

/// Bounds that keep one frame finite whatever game code writes into Time.
constexpr float kMaxTimeScale = 100.f;
constexpr float kMinFixedStep = 0.001f;

/// An engine layer that takes part in the frame. All hooks are optional.
class System {
public:
    virtual ~System() = default;
    virtual void frameBegin(World&) {}
    /// After the components' fixedUpdate of one step; dt is the fixed step.
    virtual void fixedStep(World&, float) {}
    virtual void lateUpdate(World&) {}
    virtual void render(World&) {}
    virtual void frameEnd(World&) {}
    /// Just before the objects of the old scene go.
    virtual void sceneUnloading(World&) {}
    /// Just after a new scene has been built and woken.
    virtual void sceneLoaded(World&) {}
    /// Lower runs first within each hook.
    int order = 0;
};

/// Components a scene builder has put off: those of an inactive group of objects (a level
/// waiting for its turn), which exist as objects with names, tags and poses but no components.
/// They are made, with their serials reserved at the build so the order of updates and of
/// look-ups is the one a full build gives, and their fields set with the objects found at the
/// build, the first time anything asks for a component of one of the objects, one of them
/// becomes active or moves, a look-up includes inactive objects, or an object a field will
/// point at is about to go.
class DeferredBuild {
public:
    virtual ~DeferredBuild() = default;
    /// Makes every component (World::attachDeferred) and sets its fields.
    virtual void complete(World& world) = 0;
    GameObject* root = nullptr;          // above the group, itself complete
    std::vector<GameObject*> objects;    // the group, in creation order
    std::vector<GameObject*> targets;    // objects its fields will point at
    std::uint64_t firstSerial = ~std::uint64_t(0);
    /// For each class it will make, a function throwing a null pointer of that class.
    std::vector<void (*)()> classes;
};

namespace detail {
// Whether a class that `throwNull` names derives from T (or is T), remembered per class.
template <class T>
bool classIs(void (*throwNull)()) {
    thread_local std::vector<std::pair<void (*)(), bool>> known;
    for (auto& [f, yes] : known)
        if (f == throwNull) return yes;
    bool yes = false;
    try {
        throwNull();
    } catch (T*) {
        yes = true;
    } catch (...) {
    }
    known.emplace_back(throwNull, yes);
    return yes;
}
}  // namespace detail

/// A scene known to the build: name, build index, and what builds it.
struct SceneEntry {
    std::string name;
    /// Builds the scene's objects into the world; returns false (having logged why) on failure.
    std::function<bool(World&)> build;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- objects ----
    /// A new active root object (or child of `parent`).
    GameObject* createObject(const std::string& name, GameObject* parent = nullptr);
    /// Destroyed at the end of the frame, with its children; it works until then.
    void destroy(GameObject* go, float delay = 0);
    void destroy(Component* c);
    /// Keep this object's tree alive across scene loads.
    void dontDestroyOnLoad(GameObject* go);

    /// First active object with this tag, or null.
    GameObject* findWithTag(const std::string& tag) const;
    std::vector<GameObject*> findAllWithTag(const std::string& tag) const;
    /// Active object by path ("Canvas/Drive/SeatBelt" from a root; "Name" anywhere), or null.
    GameObject* find(const std::string& path) const;
    /// Object by path, active or not.
    GameObject* findAny(const std::string& path) const;
    std::vector<GameObject*> roots() const;
    /// Components of a type on active objects.
    template <class T>
    std::vector<T*> findAll(bool includeInactive = false) const {
        if (includeInactive) completeDeferredHolding(&detail::classIs<T>);
        std::vector<T*> out;
        for (const Typed& t : ofType(typeid(T), &castTo<T>))
            if (!t.component->destroyed_ && (includeInactive || t.component->gameObject().activeInHierarchy()))
                out.push_back(static_cast<T*>(t.cast));
        return out;
    }
    template <class T>
    T* findFirst(bool includeInactive = false) const {
        for (;;) {
            T* hit = nullptr;
            std::uint64_t at = ~std::uint64_t(0);
            for (const Typed& t : ofType(typeid(T), &castTo<T>))
                if (!t.component->destroyed_ && (includeInactive || t.component->gameObject().activeInHierarchy())) {
                    hit = static_cast<T*>(t.cast);
                    at = t.component->serial_;
                    break;
                }
            // A put-off group made before the hit may hold an earlier one.
            if (!includeInactive || !completeDeferredBefore(at, &detail::classIs<T>)) return hit;
        }
    }
    size_t objectCount() const { return objects_.size(); }
    /// Changes whenever a component is added or destroyed (an object's destruction included):
    /// components found under an object hold while this reads the same.
    std::uint64_t componentsVersion() const { return componentsVersion_; }
    /// Changes whenever an object is created, destroyed, (de)activated or retagged: lists of
    /// active objects' components hold while this and componentsVersion() read the same.
    std::uint64_t objectsVersion() const { return objectsVersion_; }

    /// Build objects without waking them; the scope's end wakes every object it built, in order.
    class BuildScope {
    public:
        explicit BuildScope(World& w);
        ~BuildScope();
        /// Drop everything built in the scope instead of waking it (a bad scene file).
        void abandon();
    private:
        World& w_;
        size_t firstObject_;
        bool abandoned_ = false;
    };

    // ---- components put off by a builder (see DeferredBuild) ----
    /// A component serial for a component made later.
    std::uint64_t reserveSerial() { return nextSerial_++; }
    /// Hands the world a put-off group; its objects must exist and be inactive.
    void deferBuild(std::unique_ptr<DeferredBuild> build);
    /// Adds a put-off component to its object in the place its serial gives it.
    void attachDeferred(GameObject& go, std::unique_ptr<Component> c, std::uint64_t serial, bool enabled);
    /// Groups still waiting.
    size_t deferredBuilds() const { return deferred_.size(); }
    void completeAllDeferred() const;

    // ---- time and frames ----
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    /// Run one frame that took `dt` seconds of real time.
    void step(float dt);
    /// Microseconds of the device clock, for what must follow the wall clock (the rate prompt).
    std::int64_t clockMicros() const { return clock_(); }
    void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

    // ---- scenes ----
    /// Scenes in build order: the first added is build index 0.
    void addScene(SceneEntry scene);
    const std::vector<SceneEntry>& scenes() const { return scenes_; }
    /// Loads at the end of this frame (before the next starts).
    void loadScene(const std::string& name);
    void loadScene(int buildIndex);
    /// Load now; used at start-up and by tests between frames. False if it failed. Called
    /// inside a frame it acts as loadScene (at the frame's end) and returns false.
    bool loadSceneNow(const std::string& name);
    const std::string& activeSceneName() const { return activeScene_; }
    int activeSceneIndex() const;
    bool sceneLoadPending() const { return !pendingScene_.empty(); }

    // ---- quitting ----
    void quit(int exitCode = 0);
    bool quitRequested() const { return quit_; }
    int exitCode() const { return exitCode_; }

    // ---- services and systems ----
    template <class T>
    T* service() const {
        // Components ask for their services every frame, and hashing the type's name each time
        // was a few per cent of a level. Each thread keeps its last answer per type, good while
        // the stamp (unique to one world and one set of its services) reads the same.
        struct Memo {
            std::uint64_t stamp;
            void* found;
        };
        thread_local Memo memo{0, nullptr};
        if (memo.stamp == servicesStamp_) return static_cast<T*>(memo.found);
        auto it = services_.find(typeid(T));
        T* found = it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
        memo = Memo{servicesStamp_, found};
        return found;
    }
    /// Own a service; if it is also a System it joins the frame.
    template <class T>
    T* addService(std::unique_ptr<T> s) {
        T* raw = s.get();
        if constexpr (std::is_base_of_v<System, T>) addSystem(raw);
        std::shared_ptr<void> owned(s.release(), [](void* p) { delete static_cast<T*>(p); });
        services_[typeid(T)] = owned;
        serviceOrder_.push_back(std::move(owned));
        servicesStamp_ = freshStamp();
        return raw;
    }
    /// A system the world does not own (it must outlive the world or be removed). One added by a
    /// system's hook joins from the next hook on; one removed by a hook gets no further calls.
    void addSystem(System* s);
    void removeSystem(System* s);

    // ---- routines and invokes (used through Component) ----
    RoutineId startRoutine(Component& owner, Routine r);
    void stopRoutine(RoutineId id);
    void stopRoutines(const Component& owner);
    void invoke(Component& owner, const std::string& op, float delay, float period);
    void cancelInvoke(const Component& owner, const std::string* op);
    bool isInvoking(const Component& owner, const std::string& op) const;
    size_t routineCount() const;

private:
    friend class GameObject;
    friend class Component;
    struct RoutineState;
    struct InvokeEntry {
        Ref<Component> owner;
        const OpInfo* op;
        double due;
        float period;  // < 0: once
        bool cancelled = false;
    };

    void registerComponent(Component* c);
    void listStarted(Component* c);
    void wake(GameObject& go);
    void sendEnable(Component& c);
    void sendDisable(Component& c, bool objectDeactivated);
    void resumeStartUp(const Component& c);
    void flushStarts();
    template <class Call>
    void runFrameCallback(std::vector<Component*>& list, unsigned char silentBit, Call call);
    void runRoutines(bool endOfFrame);
    void runInvokes();
    void resume(RoutineState& r);
    void arm(RoutineState& r);
    void destroyNow(GameObject* go);
    void collectDestroyed();
    void doLoad(const std::string& name);
    void markDestroyed(GameObject* go);
    void retire(Component& c);
    void completeDeferred(DeferredBuild* b) const;
    void discardDeferred(DeferredBuild* b);
    void releaseDeferred(DeferredBuild* b) const;
    using ClassTest = bool (*)(void (*)());
    bool completeDeferredBefore(std::uint64_t serial, ClassTest holds) const;
    void completeDeferredHolding(ClassTest holds) const;
    static bool holdsAny(const DeferredBuild& b, ClassTest holds);
    void completeReferencing(const GameObject* go);

    Time time_;
    double gameTime_ = 0, unscaledTime_ = 0, accumulator_ = 0;
    std::function<std::int64_t()> clock_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    // findWithTag's answers, good while nothing was created, destroyed, (de)activated or retagged:
    // cameras and vehicle parts ask for "Player" every step.
    void objectsChanged() { ++objectsVersion_; }
    // The root objects in creation order, for paths from a root: kept while no object is made,
    // freed or re-parented (a level scene has thousands of objects and a dozen roots).
    const std::vector<GameObject*>& rootList() const;
    void hierarchyChanged() { ++hierarchyVersion_; }
    std::uint64_t hierarchyVersion_ = 0;
    mutable std::uint64_t rootsVersion_ = ~std::uint64_t(0);
    mutable std::vector<GameObject*> roots_;
    std::uint64_t objectsVersion_ = 0;
    std::uint64_t componentsVersion_ = 0;
    mutable std::uint64_t tagCacheVersion_ = ~std::uint64_t(0);
    // A handful of tags are ever asked for: a short list compared as text beats hashing each ask.
    mutable std::vector<std::pair<std::string, GameObject*>> tagCache_;
    std::vector<Component*> components_;
    // Components of one C++ type (subclasses included) in creation order, good while the
    // components version holds: the UI, the renderer and the game ask for them every frame, and a
    // dynamic_cast over every component of a level is most of such a frame.
    struct Typed {
        Component* component;
        void* cast;  // the component as the type asked for
    };
    template <class T>
    static void* castTo(Component* c) {
        return detail::componentCast<T>(c);
    }
    const std::vector<Typed>& ofType(std::type_index type, void* (*cast)(Component*)) const;
    mutable std::uint64_t typedCacheVersion_ = ~std::uint64_t(0);
    mutable std::unordered_map<std::type_index, std::vector<Typed>> typedCache_;
    // The started components still owed each per-frame callback, in creation order; one whose
    // class leaves a callback empty leaves that list after its first call.
    std::vector<Component*> updaters_, lateUpdaters_, fixedUpdaters_;
    std::uint64_t nextSerial_ = 0;
    std::vector<Component*> pendingStart_;
    mutable std::vector<std::unique_ptr<DeferredBuild>> deferred_;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<std::pair<double, Ref<GameObject>>> delayedDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    int buildDepth_ = 0;
    bool anyDestroyed_ = false;
    bool stepping_ = false;  // between a frame's start and its end-of-frame destruction

    std::vector<std::unique_ptr<RoutineState>> routines_;
    std::unordered_map<std::uint64_t, RoutineState*> liveRoutines_;
    int resumeDepth_ = 0;
    const Component* starting_ = nullptr;  // the component whose start() runs now
    std::vector<InvokeEntry> invokes_;
    std::uint64_t nextRoutineId_ = 1;

    std::vector<SceneEntry> scenes_;
    std::string activeScene_;
    std::string pendingScene_;

    bool quit_ = false;
    int exitCode_ = 0;

    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    static std::uint64_t freshStamp();
    std::uint64_t servicesStamp_ = freshStamp();  // never 0, never shared with another world
    std::vector<std::shared_ptr<void>> serviceOrder_;  // destroyed last-added first
    std::vector<System*> systems_;
    // A hook may add or remove a system while the systems are walked: additions wait here and
    // removals leave an empty slot until the outermost walk ends.
    int walkingSystems_ = 0;
    std::vector<System*> addedSystems_;
    template <class F>
    void eachSystem(F&& call);
    void settleSystems();
};

}  // namespace eng
