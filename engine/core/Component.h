#pragma once
#include <cstdint>

#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Transform;
class World;
class Collider;
namespace physics_detail {
class TriggerTracker;
}

// Lifecycle, as every game component relies on it:
//  - Awake once, when its object is first active in the hierarchy (or at AddComponent if it already is);
//  - OnEnable right after Awake and whenever the behaviour or its object is switched back on;
//  - Start once, before the first Update that follows the first OnEnable (a behaviour switched on
//    mid-frame starts before the next frame's updates);
//  - FixedUpdate every physics step, Update every frame, LateUpdate after routines and tweens;
//  - OnDisable when switched off or before destruction; OnDestroy once, at the end of the frame of Destroy.
// Objects are visited parent first, components in the order they were added.
class Component : public Object {
public:
    ~Component() override = default;
    GameObject* gameObject() const { return owner_; }
    Transform* transform() const;
    World* world() const;
    // Destroy was called; it goes at the end of the frame.
    bool destroyPending() const { return destroyPending_; }

    virtual void Awake() {}
    virtual void OnDestroy() {}

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class World;
    void MarkDeadFromOwner() { MarkDead(); }
    GameObject* owner_ = nullptr;
    bool awoken_ = false;
    bool destroyPending_ = false;
};

class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;

    virtual void OnEnable() {}
    virtual void Start() {}
    // The base steps only note that the type has none of its own, so the frame loop stops calling
    // them: most behaviours of a shop (goods, slots, interface pieces) have no step. An override
    // must not call these.
    virtual void Update() { noStep_[kUpdateStep] = true; }
    virtual void FixedUpdate() { noStep_[kFixedStep] = true; }
    virtual void LateUpdate() { noStep_[kLateStep] = true; }
    virtual void OnDisable() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}
    // Trigger volumes report to the behaviours of both objects involved. The base stay, like the
    // base steps, notes that the type has none of its own and is not sent it again; an override
    // must not call it.
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerStay(Collider* /*other*/) { noTriggerStay_ = true; }
    virtual void OnTriggerExit(Collider* /*other*/) {}

    // Global sequence numbers of the first OnEnable and of Start (0 = not yet): start-up order checks.
    std::uint64_t enableOrder() const { return enableOrder_; }
    std::uint64_t startOrder() const { return startOrder_; }

private:
    friend class GameObject;
    friend class World;
    friend class physics_detail::TriggerTracker;
    bool enabled_ = true;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not
    enum { kFixedStep, kUpdateStep, kLateStep, kSteps };
    bool noStep_[kSteps] = {false, false, false};
    bool noTriggerStay_ = false;
    std::uint64_t enableOrder_ = 0;
    std::uint64_t startOrder_ = 0;
};

}  // namespace engine
