#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/World.h"
#include "engine/routines/Routine.h"

namespace engine {

// Names one delayed call; lets engine code cancel a call it made with a function.
struct InvokeHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const InvokeHandle&) const = default;
};

class Routines;

namespace detail {

struct RoutineEntry {
    std::uint64_t id = 0;
    Routines* system = nullptr;
    Ref<Behaviour> owner;
    const Component* ownerKey = nullptr;  // identity only, compared when the owner goes away
    Routine::Handle root;                 // the started routine
    Routine::Handle leaf;                 // the innermost sub-routine, the one that waits
    bool running = false;                 // inside resume(): stopping must wait until it suspends
    bool stopped = false;
    bool finished = false;
};

struct InvokeEntry {
    std::uint64_t id = 0;
    Ref<Behaviour> owner;
    const Component* ownerKey = nullptr;
    std::string operation;  // empty for a function call
    std::function<void()> fn;
    double delay = 0.0;
    double rate = 0.0;
    bool repeating = false;
    bool fired = false;
    double elapsed = 0.0;
    long frame = 0;  // last frame whose time has been counted
    bool cancelled = false;
};

}  // namespace detail

// Timed routines and delayed calls of one world, run after the frame's updates (Phase::AfterUpdate).
//
// Timing, in frames: a wait or delay of S seconds counts the frame time of each frame after the one
// it began in and is due in the first routine pass where that sum reaches S (so with 1/60 s frames,
// one second is 60 frames later). Scaled waits and delayed calls use Time::deltaTime (a time scale
// of 0 holds them); real-time waits use Time::unscaledDeltaTime. Any wait resumes one frame later at
// the earliest; a condition is polled in every pass after the one it began in.
//
// Lifetime: a routine ends with its owner — when the owner is destroyed and also when the owner's
// object is deactivated (it is not resumed when the object comes back); disabling the behaviour
// alone does not stop it. A routine cannot be started on an inactive object. Delayed calls end only
// when the owner is destroyed: they go on while the behaviour is disabled or the object inactive,
// as the scene objects that schedule them expect. A null owner means the world owns it (engine code).
//
// An exception thrown by a routine or a delayed call is logged and ends that routine (a repeating
// call goes on); it never reaches the frame loop.
class Routines : public WorldSystem {
public:
    explicit Routines(World& world);
    ~Routines() override;
    Routines(const Routines&) = delete;
    Routines& operator=(const Routines&) = delete;

    // Runs the routine at once up to its first wait.
    RoutineHandle StartCoroutine(Behaviour* owner, Routine routine);
    void StopCoroutine(RoutineHandle h);
    void StopAllCoroutines(Behaviour* owner);
    bool IsRunning(RoutineHandle h) const;

    // Calls the owner's reflected public operation `operation` (no arguments) after a scaled delay.
    InvokeHandle Invoke(Behaviour* owner, const std::string& operation, float delaySeconds);
    // The first call after delaySeconds, then one every repeatRate seconds (no drift).
    InvokeHandle InvokeRepeating(Behaviour* owner, const std::string& operation, float delaySeconds, float repeatRate);
    InvokeHandle Invoke(Behaviour* owner, std::function<void()> fn, float delaySeconds);
    InvokeHandle InvokeRepeating(Behaviour* owner, std::function<void()> fn, float delaySeconds, float repeatRate);
    void CancelInvoke(Behaviour* owner);  // every delayed call of the owner, by name or function
    void CancelInvoke(Behaviour* owner, const std::string& operation);
    void CancelInvoke(InvokeHandle h);
    bool IsInvoking(Behaviour* owner) const;
    bool IsInvoking(Behaviour* owner, const std::string& operation) const;

    void Run(Phase p) override;
    void OnComponentDestroyed(Component* c) override;
    void OnObjectDeactivated(GameObject* go) override;

    // Internal, for the awaiters.
    std::uint64_t passId() const { return pass_; }

private:
    void Resume(detail::RoutineEntry* e);
    bool Due(detail::RoutineEntry* e);
    void Stop(detail::RoutineEntry* e);
    void Finish(detail::RoutineEntry* e);
    void RunRoutines();
    void RunInvokes();
    void Call(detail::InvokeEntry* e);
    InvokeHandle Schedule(Behaviour* owner, std::string operation, std::function<void()> fn, float delay,
                          float rate, bool repeating);
    void Compact();

    std::vector<std::unique_ptr<detail::RoutineEntry>> routines_;
    std::unordered_map<std::uint64_t, detail::RoutineEntry*> byId_;
    std::vector<std::unique_ptr<detail::InvokeEntry>> invokes_;
    std::uint64_t nextId_ = 0;
    std::uint64_t pass_ = 0;
};

// Behaviour-side helpers: the owner's world runs them.
RoutineHandle StartCoroutine(Behaviour* self, Routine routine);
void StopCoroutine(Behaviour* self, RoutineHandle h);
void StopAllCoroutines(Behaviour* self);
InvokeHandle Invoke(Behaviour* self, const std::string& operation, float delaySeconds);
InvokeHandle InvokeRepeating(Behaviour* self, const std::string& operation, float delaySeconds, float repeatRate);
InvokeHandle Invoke(Behaviour* self, std::function<void()> fn, float delaySeconds);
void CancelInvoke(Behaviour* self);
void CancelInvoke(Behaviour* self, const std::string& operation);
bool IsInvoking(Behaviour* self);
bool IsInvoking(Behaviour* self, const std::string& operation);

}  // namespace engine
