#pragma once
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

class World;

// Points in a frame where engine modules (physics, routines, tweens, rendering) run.
enum class Phase {
    FixedStep,    // once per physics step, after every FixedUpdate
    AfterUpdate,  // routines and delayed calls
    Animate,      // tweens
    EndOfFrame,   // after late updates and deferred destroys
};

class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    virtual void Run(Phase) {}
    virtual void OnComponentDestroyed(Component*) {}
    virtual void OnObjectDestroyed(GameObject*) {}
    // The object has just gone inactive in the hierarchy (after its behaviours' OnDisable).
    virtual void OnObjectDeactivated(GameObject*) {}
};

// Owns every scene object and runs the lifecycle and the frame.
//
// One frame: pending Starts → fixed steps (FixedUpdate, then FixedStep systems: physics, triggers)
// → Update → AfterUpdate systems (routines, delayed calls) → Animate systems (tweens) → LateUpdate
// → deferred destroys → EndOfFrame systems.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* Current() { return current_; }
    static void SetCurrent(World* w) { current_ = w; }

    GameObject* CreateObject(const std::string& name, Transform* parent = nullptr);

    // While constructing a hierarchy (scene load, template instantiation) lifecycle calls wait;
    // EndConstruct runs Awake/OnEnable for the finished tree in order.
    void BeginConstruct() { ++constructDepth_; }
    void EndConstruct(GameObject* root);
    bool constructing() const { return constructDepth_ > 0; }

    void Destroy(GameObject* go);
    void Destroy(Component* c);
    void DestroyImmediate(GameObject* go);

    void Step(float unscaledDt);

    // Scenes: every object belongs to one; objects kept across loads live in the persistent scene.
    static constexpr int kPersistentScene = -1;
    int CreateScene(const std::string& name);
    void SetActiveScene(int handle) { activeScene_ = handle; }
    int activeScene() const { return activeScene_; }
    std::string SceneName(int handle) const;
    void UnloadScene(int handle);
    void DontDestroyOnLoad(GameObject* go);

    GameObject* FindWithTag(const std::string& tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag) const;
    GameObject* Find(const std::string& name) const;  // active objects only

    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& go : objects_) {
            if (!go->IsAlive() || go->destroyPending_) continue;
            if (!includeInactive && !go->activeInHierarchy()) continue;
            for (T* t : go->GetComponents<T>()) out.push_back(t);
        }
        return out;
    }
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& go : objects_) {
            if (!go->IsAlive() || go->destroyPending_) continue;
            if (!includeInactive && !go->activeInHierarchy()) continue;
            if (T* t = go->GetComponent<T>()) return t;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    void BroadcastApplicationPause(bool paused);
    void BroadcastApplicationQuit();

    template <class T>
    T& GetSystem() {
        auto it = systems_.find(typeid(T));
        if (it == systems_.end()) {
            auto sys = std::make_unique<T>(*this);
            T* raw = sys.get();
            systems_.emplace(typeid(T), raw);
            systemOrder_.push_back(std::move(sys));
            return *raw;
        }
        return *static_cast<T*>(it->second);
    }
    template <class T>
    T* FindSystem() const {
        auto it = systems_.find(typeid(T));
        return it == systems_.end() ? nullptr : static_cast<T*>(it->second);
    }

    // Internal: lifecycle entry points used by GameObject and Behaviour.
    void SyncActivation(GameObject* go);
    void Deactivate(GameObject* go);
    void EnableBehaviour(Behaviour* b);
    void DisableBehaviour(Behaviour* b);
    void OnAttached(Component* c);

    // Told how long each system took in each phase; unset, systems run untimed. Benchmarks split a
    // frame's cost with it.
    using SystemProbe = std::function<void(const WorldSystem&, Phase, double seconds)>;
    void SetSystemProbe(SystemProbe probe) { systemProbe_ = std::move(probe); }

    float fixedAccumulator = 0.0f;
    float maximumDeltaTime = 1.0f / 3.0f;

private:
    void RunStarts();
    void FlushDestroys();
    void DestroyNow(GameObject* go);
    void SweepDestroyed();
    void DestroyComponentNow(Component* c);
    void RunSystems(Phase p);
    void RunStep(int step, void (Behaviour::*fn)());
    void CompactBehaviours();

    static inline World* current_ = nullptr;
    SystemProbe systemProbe_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Behaviour*> behaviours_;  // creation order; null once destroyed
    // Per frame step (fixed, update, late): the started behaviours that may have one, in creation
    // order (taken again when one starts); null once destroyed, dropped once they turn out to leave
    // the step to the base.
    std::vector<Behaviour*> steppers_[3];
    std::vector<Ref<Behaviour>> pendingStart_;
    std::vector<Ref<GameObject>> destroyQueue_;
    std::vector<Ref<Component>> destroyComponentQueue_;
    std::unordered_map<std::type_index, WorldSystem*> systems_;
    std::vector<std::unique_ptr<WorldSystem>> systemOrder_;
    std::unordered_map<int, std::string> scenes_;
    int nextScene_ = 1;
    int activeScene_ = 0;
    int constructDepth_ = 0;
    std::uint64_t lifecycleSeq_ = 0;
    bool behavioursDirty_ = false;
    // Destroyed but still listed. Inside a flush the lists are swept once for all of them (a sweep
    // per destroyed object was most of a busy frame's destroying); the objects stay allocated, dead,
    // until then.
    std::vector<const Component*> unswept_;
    std::vector<const GameObject*> unsweptObjects_;
    bool batchingSweeps_ = false;
};

}  // namespace engine
