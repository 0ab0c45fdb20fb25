#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/World.h"
#include "engine/tween/Ease.h"

namespace engine::tween {

enum class LoopType {
    Restart,      // every loop runs from the start value to the end value
    Yoyo,         // odd loops run back, the ease mirrored in time
    Incremental,  // every loop starts where the last one ended
};

enum class RotateMode {
    Fast,           // the shortest way to the end orientation
    FastBeyond360,  // Euler angles interpolated as given, so 0 -> 720 spins twice
};

namespace detail {

// One running animation. Kinds override Begin (take the start values, once the delay is over)
// and Apply (set the value at eased progress e; cycle counts finished loops for incremental loops).
class TweenState {
public:
    virtual ~TweenState() = default;
    virtual void Begin() = 0;
    virtual void Apply(float e, int cycle) = 0;

    float duration = 0.0f;
    float delay = 0.0f;
    Ease ease = Ease::OutQuad;
    int loops = 1;  // -1: for ever
    LoopType loopType = LoopType::Restart;
    bool unscaled = false;
    bool relative = false;
    std::function<void()> onUpdate;
    std::function<void()> onComplete;

    Ref<GameObject> target;
    bool hasTarget = false;

    double elapsed = 0.0;  // since creation, delay included
    long frame = 0;        // last frame counted (the creation frame's own time is not)
    bool started = false;
    bool killed = false;
};

}  // namespace detail

// A running tween, by weak reference: every call on a tween that has ended does nothing. Setters
// chain and take effect when called in the frame the tween was made (it starts moving next frame).
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<detail::TweenState> s) : s_(std::move(s)) {}

    TweenHandle& SetDelay(float seconds);
    TweenHandle& SetEase(Ease ease);
    TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: for ever
    TweenHandle& OnComplete(std::function<void()> fn);  // after the final value is applied
    TweenHandle& OnUpdate(std::function<void()> fn);    // after every value applied
    TweenHandle& SetUpdate(bool unscaledTime);           // true: ignores Time::timeScale
    TweenHandle& SetRelative(bool relative = true);      // end value taken as an offset from the start
    // Stops the tween; with complete, first jumps to the final value and runs OnComplete.
    void Kill(bool complete = false);
    bool IsActive() const;

private:
    std::shared_ptr<detail::TweenState> Live() const;
    std::weak_ptr<detail::TweenState> s_;
};

// The tweens of one world, advanced after routines (Phase::Animate).
//
// A tween made during frame N first advances in frame N+1 and ends in the first frame where its
// accumulated time reaches delay + duration × loops: with 1/60 s frames a one-second tween ends 60
// frames later, on its exact end value. Default ease OutQuad, scaled time. A tween whose target object
// is destroyed (or being destroyed) stops silently: no callbacks. Inactive targets keep animating.
class Tweens : public WorldSystem {
public:
    explicit Tweens(World& world);
    ~Tweens() override;
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    TweenHandle Add(std::shared_ptr<detail::TweenState> t);
    // Returns how many were killed.
    int KillTweensOf(const GameObject* target, bool complete = false);
    std::size_t ActiveCount() const;

    void Run(Phase p) override;
    void OnObjectDestroyed(GameObject* go) override;

private:
    void Advance(detail::TweenState& t);

    std::vector<std::shared_ptr<detail::TweenState>> tweens_;
};

// Ends a tween now: the final value, OnUpdate, then OnComplete (used by Kill(true) too).
void CompleteNow(detail::TweenState& t);

// Transform tweens. Positions, rotations and points are world space unless named Local.
TweenHandle Move(Transform* t, const glm::vec3& to, float duration);
TweenHandle LocalMove(Transform* t, const glm::vec3& to, float duration);
// To Euler angles in degrees. With SetRelative the angles are an amount to turn by, interpolated as
// Euler angles in either mode, so a relative {0, 720, 0} spins twice.
TweenHandle Rotate(Transform* t, const glm::vec3& eulerDegrees, float duration, RotateMode mode = RotateMode::Fast);
TweenHandle LocalRotate(Transform* t, const glm::vec3& eulerDegrees, float duration, RotateMode mode = RotateMode::Fast);
TweenHandle Scale(Transform* t, const glm::vec3& to, float duration);  // local scale
TweenHandle Scale(Transform* t, float to, float duration);
// Pops the local scale out by punch and swings back to the original with vibrato half-swings per
// second; elasticity (0 to 1) is how far it swings past the original inwards.
TweenHandle PunchScale(Transform* t, const glm::vec3& punch, float duration, int vibrato = 10, float elasticity = 1.0f);
// Moves to the target in numJumps hops, each an arc that peaks jumpPower above the straight path.
TweenHandle Jump(Transform* t, const glm::vec3& to, float jumpPower, int numJumps, float duration);
TweenHandle LocalJump(Transform* t, const glm::vec3& to, float jumpPower, int numJumps, float duration);
// Turns to face the point (forward +Z toward it), as Transform::LookAt would.
TweenHandle LookAt(Transform* t, const glm::vec3& worldPoint, float duration, const glm::vec3& up = {0.0f, 1.0f, 0.0f});

// Value tweens (sliders, counters). The target object, when given, bounds the tween's life and picks
// the world; without one the current world runs it.
TweenHandle Value(float from, float to, float duration, std::function<void(float)> onValue, GameObject* target = nullptr);
// The start value is read from getter when the tween starts (after its delay).
TweenHandle To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration,
               GameObject* target = nullptr);

int KillTweensOf(GameObject* target, bool complete = false);
int KillTweensOf(Transform* target, bool complete = false);

}  // namespace engine::tween
