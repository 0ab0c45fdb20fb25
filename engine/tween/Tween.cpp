/*
 * Animates transforms and plain values over time. Functions such as Move build a TweenState
 * subclass and add it to the Tweens system of a World, which keeps it alive; the caller gets a
 * TweenHandle that refers to it weakly. In the Animate phase Run calls Advance on the tweens,
 * which waits out the delay, calls Begin once to read the start values, and then calls Apply with
 * eased progress until CompleteNow ends the tween. Killing just sets a flag, and Run removes
 * flagged tweens after its pass.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "engine/core/Time.h"

namespace engine::tween {

namespace {

// Frame times are floats summed in double; this absorbs the rounding so 60 frames of 1/60 s are 1 s.
constexpr double kTimeEpsilon = 1e-6;

// Exact at both ends (a at 0, b at 1), which is what lets a tween land on its end value.
template <class T>
T Lerp(const T& a, const T& b, float e) {
    // Progress outside 0 to 1 extrapolates, which lets Back and Elastic overshoot: from 0 to 10 at
    // e = 1.1 gives 11.
    return a * (1.0f - e) + b * e;
}

// Unlike Lerp, this stops at the ends, so an overshooting ease holds the end rotation instead of
// turning past it.
glm::quat Slerp(const glm::quat& a, const glm::quat& b, float e) {
    if (e <= 0.0f) return a;
    if (e >= 1.0f) return b;
    return glm::normalize(glm::slerp(a, b, e));
}

void PlaceAt(Transform* tr, bool local, const glm::vec3& p) {
    if (local)
        tr->SetLocalPosition(p);
    else
        tr->SetPosition(p);
}

// The Transform is held as a plain pointer here and in the classes below. Launch records its
// object as the target, and TargetGone is checked before Begin or Apply touches the pointer.
class MoveTween : public detail::TweenState {
public:
    MoveTween(Transform* t, glm::vec3 to, bool local) : tr_(t), to_(to), local_(local) {}
    void Begin() override {
        // The start is read when the tween begins, not when it is made, so a delayed tween sets
        // out from wherever the object is by then.
        from_ = local_ ? tr_->localPosition() : tr_->position();
        end_ = relative ? from_ + to_ : to_;
    }
    void Apply(float e, int cycle) override {
        // ApplyAt and CompleteNow pass a cycle other than 0 for Incremental loops alone. Each
        // finished cycle adds the whole distance: from 0 to 10, halfway through cycle 2, gives 5 +
        // 20 = 25.
        glm::vec3 p = Lerp(from_, end_, e) + (end_ - from_) * static_cast<float>(cycle);
        PlaceAt(tr_, local_, p);
    }

private:
    Transform* tr_;
    glm::vec3 to_, from_{0.0f}, end_{0.0f};
    bool local_;
};

class RotateTween : public detail::TweenState {
public:
    RotateTween(Transform* t, glm::vec3 euler, RotateMode mode, bool local)
        : tr_(t), euler_(euler), mode_(mode), local_(local) {}
    void Begin() override {
        q0_ = local_ ? tr_->localRotation() : tr_->rotation();
        // Turning by an amount (or past a full turn) needs the angles themselves; a quaternion
        // would forget every whole turn.
        byEuler_ = relative || mode_ == RotateMode::FastBeyond360;
        // By angles, a relative turn of 360 from 90 runs to 450, and halfway it stands at 270. As
        // quaternions both ends would be the same rotation and nothing would move.
        if (byEuler_) {
            e0_ = Transform::ToEuler(q0_);
            e1_ = relative ? e0_ + euler_ : euler_;
        } else {
            q1_ = Transform::Euler(euler_);
        }
    }
    void Apply(float e, int cycle) override {
        glm::quat q = byEuler_ ? Transform::Euler(Lerp(e0_, e1_, e) + (e1_ - e0_) * static_cast<float>(cycle))
                               : Slerp(q0_, q1_, e);
        if (local_)
            tr_->SetLocalRotation(glm::normalize(q));
        else
            tr_->SetRotation(q);
    }

private:
    Transform* tr_;
    glm::vec3 euler_, e0_{0.0f}, e1_{0.0f};
    glm::quat q0_{1, 0, 0, 0}, q1_{1, 0, 0, 0};
    RotateMode mode_;
    bool local_;
    bool byEuler_ = false;
};

class ScaleTween : public detail::TweenState {
public:
    ScaleTween(Transform* t, glm::vec3 to) : tr_(t), to_(to) {}
    void Begin() override {
        from_ = tr_->localScale();
        end_ = relative ? from_ + to_ : to_;
    }
    void Apply(float e, int cycle) override {
        tr_->SetLocalScale(Lerp(from_, end_, e) + (end_ - from_) * static_cast<float>(cycle));
    }

private:
    Transform* tr_;
    glm::vec3 to_, from_{1.0f}, end_{1.0f};
};

// A damped swing about the original scale: out by the punch, back past the original (elasticity),
// smaller each half-swing, and exactly home at the end.
class PunchScaleTween : public detail::TweenState {
public:
    PunchScaleTween(Transform* t, glm::vec3 punch, int halfSwings, float elasticity)
        : tr_(t), punch_(punch), halfSwings_(halfSwings), elasticity_(elasticity) {}
    void Begin() override { original_ = tr_->localScale(); }
    void Apply(float e, int) override {
        // The clamp keeps an overshooting ease from swinging past the end, where 1 - p is 0 and
        // the scale is the original again.
        float p = std::clamp(e, 0.0f, 1.0f);
        float swing = std::sin(std::numbers::pi_v<float> * static_cast<float>(halfSwings_) * p);
        // Elasticity weakens the swings below the original scale. With 10 half-swings and
        // elasticity 0.5, e = 0.05 gives 0.95 of the punch and e = 0.15 gives -0.85 * 0.5 = -0.425
        // of it.
        if (swing < 0.0f) swing *= elasticity_;
        tr_->SetLocalScale(original_ + punch_ * ((1.0f - p) * swing));
    }

private:
    Transform* tr_;
    glm::vec3 punch_, original_{1.0f};
    int halfSwings_;
    float elasticity_;
};

class JumpTween : public detail::TweenState {
public:
    JumpTween(Transform* t, glm::vec3 to, float power, int jumps, bool local)
        : tr_(t), to_(to), power_(power), jumps_(jumps), local_(local) {}
    void Begin() override {
        from_ = local_ ? tr_->localPosition() : tr_->position();
        end_ = relative ? from_ + to_ : to_;
    }
    void Apply(float e, int cycle) override {
        glm::vec3 p = Lerp(from_, end_, e) + (end_ - from_) * static_cast<float>(cycle);
        // One parabola per hop, 0 at both feet and 1 at the top.
        float f = std::clamp(e, 0.0f, 1.0f) * static_cast<float>(jumps_);
        // The fraction of the current hop. With 2 jumps, e = 0.25 gives 0.5 and the full height; e
        // = 1 gives 0, so the last hop ends on the ground at the end point.
        float hop = f - std::floor(f);
        p.y += power_ * 4.0f * hop * (1.0f - hop);
        PlaceAt(tr_, local_, p);
    }

private:
    Transform* tr_;
    glm::vec3 to_, from_{0.0f}, end_{0.0f};
    float power_;
    int jumps_;
    bool local_;
};

class LookAtTween : public detail::TweenState {
public:
    LookAtTween(Transform* t, glm::vec3 point, glm::vec3 up) : tr_(t), point_(point), up_(up) {}
    void Begin() override {
        q0_ = tr_->rotation();
        // The end orientation is whatever the transform's own LookAt gives.
        glm::quat saved = tr_->localRotation();
        // The transform is really turned for a moment to learn the end rotation, then put back.
        // The result is fixed here, so moving the object during the tween does not change the
        // rotation it ends with.
        tr_->LookAt(point_, up_);
        q1_ = tr_->rotation();
        tr_->SetLocalRotation(saved);
    }
    void Apply(float e, int) override { tr_->SetRotation(Slerp(q0_, q1_, e)); }

private:
    Transform* tr_;
    glm::vec3 point_, up_;
    glm::quat q0_{1, 0, 0, 0}, q1_{1, 0, 0, 0};
};

class ValueTween : public detail::TweenState {
public:
    ValueTween(std::function<float()> getter, std::function<void(float)> setter, float from, float to)
        : getter_(std::move(getter)), setter_(std::move(setter)), from_(from), to_(to) {}
    void Begin() override {
        // To supplies a getter, so its start is read now; Value passes none and starts from the
        // number it was given.
        a_ = getter_ ? getter_() : from_;
        b_ = relative ? a_ + to_ : to_;
    }
    void Apply(float e, int cycle) override {
        if (setter_) setter_(Lerp(a_, b_, e) + (b_ - a_) * static_cast<float>(cycle));
    }

private:
    std::function<float()> getter_;
    std::function<void(float)> setter_;
    float from_, to_, a_ = 0.0f, b_ = 0.0f;
};

bool TargetGone(const detail::TweenState& t) {
    // hasTarget separates a tween that was never tied to an object from one whose object has gone;
    // the reference is null in both cases.
    if (!t.hasTarget) return false;
    const GameObject* g = t.target.get();
    return !g || g->destroyPending();
}

void ApplyAt(detail::TweenState& t, int cycle, float local) {
    switch (t.loopType) {
        case LoopType::Restart:
            t.Apply(Evaluate(t.ease, local), 0);
            break;
        case LoopType::Yoyo:
            // Odd cycles run backwards. Time is reversed before easing, so the way back retraces
            // the same curve: a quarter into cycle 1 is eased as 0.75.
            t.Apply(Evaluate(t.ease, cycle % 2 ? 1.0f - local : local), 0);
            break;
        case LoopType::Incremental:
            t.Apply(Evaluate(t.ease, local), cycle);
            break;
    }
}

// Ties the tween to the transform's object, so it ends when the object does, and turns a negative
// duration into 0. Without a world it returns an empty handle, on which the setters and Kill do
// nothing.
template <class T>
TweenHandle Launch(Transform* tr, std::shared_ptr<T> s, float duration, const char* what) {
    GameObject* go = tr ? tr->gameObject() : nullptr;
    World* w = go ? go->world() : nullptr;
    if (!w) {
        spdlog::error("tween: a {} tween has no transform in a world to animate; no tween is made", what);
        return {};
    }
    s->target.Reset(go);
    s->hasTarget = true;
    s->duration = std::max(duration, 0.0f);
    return w->GetSystem<Tweens>().Add(std::move(s));
}

TweenHandle LaunchValue(std::shared_ptr<ValueTween> s, float duration, GameObject* target) {
    // A value tween without a target runs in the current world, and no object's destruction ends
    // it.
    World* w = target ? target->world() : World::Current();
    if (!w) {
        spdlog::error("tween: a value tween has no world to run it; no tween is made");
        return {};
    }
    if (target) {
        s->target.Reset(target);
        s->hasTarget = true;
    }
    s->duration = std::max(duration, 0.0f);
    return w->GetSystem<Tweens>().Add(std::move(s));
}

}  // namespace

// ---- the system ----

Tweens::Tweens(World&) {}
Tweens::~Tweens() = default;

TweenHandle Tweens::Add(std::shared_ptr<detail::TweenState> t) {
    if (!t) return {};
    // Advance skips a tween until a later frame than this one. That leaves the caller time to
    // chain SetDelay, SetEase or SetRelative before Begin reads them.
    t->frame = Time::frameCount;
    tweens_.push_back(t);
    return TweenHandle(t);
}

// Jumps to the end state and runs the callbacks. Advance uses it for a normal finish, and the kill
// functions use it when asked to complete. A tween already killed is left alone, so onComplete
// runs at most once.
void CompleteNow(detail::TweenState& t) {
    if (t.killed) return;
    if (TargetGone(t)) {
        t.killed = true;
        return;
    }
    // A tween still waiting on its delay has not read its start values yet; without them the end
    // cannot be worked out.
    if (!t.started) {
        t.started = true;
        t.Begin();
    }
    // Index of the last cycle; endless tweens count as having one. Two Yoyo loops end back at the
    // start, and three Incremental loops from 0 to 10 end at 10 + 20 = 30.
    int last = t.loops > 0 ? t.loops - 1 : 0;
    switch (t.loopType) {
        case LoopType::Restart:
            t.Apply(1.0f, 0);
            break;
        case LoopType::Yoyo:
            t.Apply(last % 2 ? 0.0f : 1.0f, 0);
            break;
        case LoopType::Incremental:
            t.Apply(1.0f, last);
            break;
    }
    t.killed = true;  // before the callbacks: they may start, kill or complete tweens themselves
    if (t.onUpdate) t.onUpdate();
    if (t.onComplete) t.onComplete();
}

void Tweens::Advance(detail::TweenState& t) {
    if (t.killed) return;
    if (TargetGone(t)) {
        t.killed = true;
        return;
    }
    // Blocks the frame in which the tween was added, and a second step within one frame.
    if (Time::frameCount <= t.frame) return;
    t.frame = Time::frameCount;
    t.elapsed += t.unscaled ? Time::unscaledDeltaTime : Time::deltaTime;
    if (t.elapsed + kTimeEpsilon < t.delay) return;
    if (!t.started) {
        t.started = true;
        t.Begin();
    }
    // Time beyond the delay is not lost: with a delay of 0.5 and 0.52 elapsed, the tween is
    // already 0.02 in.
    double run = std::max(0.0, t.elapsed - t.delay);
    double d = t.duration;
    // A negative loop count does not finish by time. A zero duration completes at once whatever
    // the loop count, which also keeps d from dividing by zero below.
    if (d <= 0.0 || (t.loops >= 0 && run + kTimeEpsilon >= d * std::max(t.loops, 1))) {
        CompleteNow(t);
        return;
    }
    double cycles = std::floor((run + kTimeEpsilon) / d);
    // For a duration of 0.5 and a run of 1.2, two cycles are done and local is 0.2 / 0.5 = 0.4.
    // The epsilon may count a cycle slightly early, leaving a tiny negative remainder that the
    // clamp makes 0.
    float local = static_cast<float>(std::clamp((run - cycles * d) / d, 0.0, 1.0));
    // The remainder keeps the cycle within an int for endless tweens. 1e9 is even, so Yoyo's odd
    // and even cycles stay in step.
    ApplyAt(t, static_cast<int>(std::fmod(cycles, 1e9)), local);
    if (t.onUpdate) t.onUpdate();
}

void Tweens::Run(Phase p) {
    if (p != Phase::Animate) return;
    // Tweens made during the pass start next frame; callbacks may add to the list, so keep each alive.
    std::size_t n = tweens_.size();
    // Goes by index because a callback that adds a tween may make the vector move its storage,
    // which would break iterators.
    for (std::size_t i = 0; i < n; ++i) {
        std::shared_ptr<detail::TweenState> t = tweens_[i];
        // A throwing callback stops its own tween and the rest of the pass goes on.
        try {
            Advance(*t);
        } catch (const std::exception& ex) {
            spdlog::error("tween: a callback threw: {}; the tween is stopped", ex.what());
            t->killed = true;
        } catch (...) {
            spdlog::error("tween: a callback threw an unknown exception; the tween is stopped");
            t->killed = true;
        }
    }
    // The one place where tweens leave the list. Elsewhere they are just flagged, so a kill from
    // inside a callback cannot shift the indexes of a loop in progress.
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](auto& t) { return t->killed; }), tweens_.end());
}

void Tweens::OnObjectDestroyed(GameObject* go) {
    // The tweens end where they are, without onUpdate or onComplete.
    for (auto& t : tweens_)
        if (t->hasTarget && t->target.get() == go) t->killed = true;
}

int Tweens::KillTweensOf(const GameObject* target, bool complete) {
    if (!target) return 0;
    int n = 0;
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        // The copy keeps the tween alive while its callbacks run. The size is read again each time
        // round, so tweens the callbacks add are looked at too.
        std::shared_ptr<detail::TweenState> t = tweens_[i];
        if (t->killed || !t->hasTarget || t->target.get() != target) continue;
        ++n;
        if (complete)
            CompleteNow(*t);
        else
            t->killed = true;
    }
    return n;
}

std::size_t Tweens::ActiveCount() const {
    // Killed tweens may wait in the list until the next pass, so the list's size would count too
    // many.
    return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(), [](auto& t) { return !t->killed; }));
}

// ---- handle ----

std::shared_ptr<detail::TweenState> TweenHandle::Live() const {
    // A tween that is flagged but not yet removed already counts as gone. The setters, Kill and
    // IsActive all go through here, so an old handle can still be called and has no effect.
    auto s = s_.lock();
    return s && !s->killed ? s : nullptr;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (auto s = Live()) s->delay = std::max(seconds, 0.0f);
    return *this;
}
TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto s = Live()) s->ease = ease;
    return *this;
}
TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
    if (auto s = Live()) {
        // Any negative count means endless and is stored as -1; 0 becomes 1.
        s->loops = loops < 0 ? -1 : std::max(loops, 1);
        s->loopType = type;
    }
    return *this;
}
TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
    if (auto s = Live()) s->onComplete = std::move(fn);
    return *this;
}
TweenHandle& TweenHandle::OnUpdate(std::function<void()> fn) {
    if (auto s = Live()) s->onUpdate = std::move(fn);
    return *this;
}
TweenHandle& TweenHandle::SetUpdate(bool unscaledTime) {
    if (auto s = Live()) s->unscaled = unscaledTime;
    return *this;
}
TweenHandle& TweenHandle::SetRelative(bool relative) {
    // Begin reads this flag once, so it has to be set before the tween's first step.
    if (auto s = Live()) s->relative = relative;
    return *this;
}
void TweenHandle::Kill(bool complete) {
    auto s = Live();
    if (!s) return;
    if (complete)
        CompleteNow(*s);
    else
        s->killed = true;
}
bool TweenHandle::IsActive() const { return Live() != nullptr; }

// ---- the tween kinds ----

TweenHandle Move(Transform* t, const glm::vec3& to, float duration) {
    return Launch(t, std::make_shared<MoveTween>(t, to, false), duration, "move");
}
TweenHandle LocalMove(Transform* t, const glm::vec3& to, float duration) {
    return Launch(t, std::make_shared<MoveTween>(t, to, true), duration, "local move");
}
TweenHandle Rotate(Transform* t, const glm::vec3& eulerDegrees, float duration, RotateMode mode) {
    return Launch(t, std::make_shared<RotateTween>(t, eulerDegrees, mode, false), duration, "rotate");
}
TweenHandle LocalRotate(Transform* t, const glm::vec3& eulerDegrees, float duration, RotateMode mode) {
    return Launch(t, std::make_shared<RotateTween>(t, eulerDegrees, mode, true), duration, "local rotate");
}
TweenHandle Scale(Transform* t, const glm::vec3& to, float duration) {
    return Launch(t, std::make_shared<ScaleTween>(t, to), duration, "scale");
}
TweenHandle Scale(Transform* t, float to, float duration) { return Scale(t, glm::vec3(to), duration); }
TweenHandle PunchScale(Transform* t, const glm::vec3& punch, float duration, int vibrato, float elasticity) {
    // vibrato counts half-swings per second: 10 over 0.5 seconds gives 5. At least two are kept,
    // so the scale goes both out and back past the original.
    int halfSwings = std::max(2, static_cast<int>(std::lround(static_cast<double>(vibrato) * duration)));
    return Launch(t, std::make_shared<PunchScaleTween>(t, punch, halfSwings, std::clamp(elasticity, 0.0f, 1.0f)),
                  duration, "punch scale");
}
TweenHandle Jump(Transform* t, const glm::vec3& to, float jumpPower, int numJumps, float duration) {
    // At least one hop, since zero would flatten the path into a plain move.
    return Launch(t, std::make_shared<JumpTween>(t, to, jumpPower, std::max(numJumps, 1), false), duration, "jump");
}
TweenHandle LocalJump(Transform* t, const glm::vec3& to, float jumpPower, int numJumps, float duration) {
    return Launch(t, std::make_shared<JumpTween>(t, to, jumpPower, std::max(numJumps, 1), true), duration, "local jump");
}
TweenHandle LookAt(Transform* t, const glm::vec3& worldPoint, float duration, const glm::vec3& up) {
    return Launch(t, std::make_shared<LookAtTween>(t, worldPoint, up), duration, "look at");
}

TweenHandle Value(float from, float to, float duration, std::function<void(float)> onValue, GameObject* target) {
    return LaunchValue(std::make_shared<ValueTween>(nullptr, std::move(onValue), from, to), duration, target);
}
TweenHandle To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration,
               GameObject* target) {
    // The 0 is the start value in case the getter is empty; otherwise Begin reads the getter.
    return LaunchValue(std::make_shared<ValueTween>(std::move(getter), std::move(setter), 0.0f, to), duration, target);
}

int KillTweensOf(GameObject* target, bool complete) {
    World* w = target ? target->world() : nullptr;
    Tweens* s = w ? w->FindSystem<Tweens>() : nullptr;
    // A null target, an object outside any world or a world without a tween system gives 0.
    return s ? s->KillTweensOf(target, complete) : 0;
}
int KillTweensOf(Transform* target, bool complete) {
    return target ? KillTweensOf(target->gameObject(), complete) : 0;
}

}  // namespace engine::tween
