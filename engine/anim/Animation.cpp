/*
 * Moves and turns objects between two fixed poses over a clip's length, and registers these types'
 * members for reflection. Play shows the first pose, then Update adds up frame time and passes the
 * elapsed fraction to Apply, which writes the eased pose to the tracks' targets. The selected clip
 * is looked up by name at each use.
 */
#include "engine/anim/Animation.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/tween/Ease.h"

namespace engine {

const AnimationClip* Animation::CurrentClip() const {
    for (const AnimationClip& c : clips)
        if (c.name == clip) return &c;
    return nullptr;
}

// Changes only the name: during playback the elapsed time carries over to the new clip until Play
// resets it. An unknown name keeps the old selection.
bool Animation::SetClip(const std::string& name) {
    for (const AnimationClip& c : clips)
        if (c.name == name) {
            clip = name;
            return true;
        }
    return false;
}

void Animation::Play() {
    if (!CurrentClip()) return;
    playing_ = true;
    time_ = 0.0f;
    Apply(*CurrentClip(), 0.0f);
}

float Animation::normalizedTime() const {
    const AnimationClip* c = CurrentClip();
    // A missing or zero-length clip counts as finished, which also avoids dividing by zero.
    if (!c || c->length <= 0.0f) return 1.0f;
    return std::clamp(time_ / c->length, 0.0f, 1.0f);
}

// Jumps to the end pose without starting playback.
void Animation::Awake() {
    if (playAutomatically)
        if (const AnimationClip* c = CurrentClip()) Apply(*c, 1.0f);
}

void Animation::Update() {
    if (!playing_) return;
    const AnimationClip* c = CurrentClip();
    if (!c) {
        playing_ = false;
        return;
    }
    time_ += Time::deltaTime;
    // With length 0.5, 0.2 s elapsed gives 0.4, and 0.6 s is capped at 1 so an overlong frame
    // still lands on the end pose.
    float t = c->length > 0.0f ? std::min(time_ / c->length, 1.0f) : 1.0f;
    Apply(*c, t);
    if (t >= 1.0f) playing_ = false;
}

void Animation::Apply(const AnimationClip& c, float t) {
    const float e = tween::Evaluate(tween::Ease::InOutSine, t);
    for (const AnimationTrack& tr : c.tracks) {
        // A track without a target moves this component's own object.
        GameObject* go = tr.target ? tr.target.get() : gameObject();
        if (!go) continue;
        Transform* x = go->transform();
        if (tr.animatePosition) x->SetLocalPosition(glm::mix(tr.fromPosition, tr.toPosition, e));
        // Angles blend per axis as plain numbers: 350 to 10 turns back through 180, not across 0.
        if (tr.animateRotation) x->SetLocalEulerAngles(glm::mix(tr.fromEuler, tr.toEuler, e));
    }
}

}  // namespace engine

namespace engine {

PETSHOP_REFLECT(AnimationTrack) {
    t.Field("target", &AnimationTrack::target);
    t.Field("animatePosition", &AnimationTrack::animatePosition);
    t.Field("fromPosition", &AnimationTrack::fromPosition);
    t.Field("toPosition", &AnimationTrack::toPosition);
    t.Field("animateRotation", &AnimationTrack::animateRotation);
    t.Field("fromEuler", &AnimationTrack::fromEuler);
    t.Field("toEuler", &AnimationTrack::toEuler);
}

PETSHOP_REFLECT(AnimationClip) {
    t.Field("name", &AnimationClip::name);
    t.Field("length", &AnimationClip::length);
    t.Field("tracks", &AnimationClip::tracks);
}

PETSHOP_REFLECT(Animation) {
    t.Field("clips", &Animation::clips);
    t.Field("clip", &Animation::clip);
    t.Field("playAutomatically", &Animation::playAutomatically);
    t.Property("isPlaying", [](const Animation& a) { return a.isPlaying(); });
    t.Op("Play", &Animation::Play);
    t.Op("SetClip", &Animation::SetClip);
}

PETSHOP_REFLECT(Animator) {
    t.Field("integers", &Animator::integers);
    t.Field("bools", &Animator::bools);
    t.Op("SetInteger", &Animator::SetInteger);
    t.Op("SetBool", &Animator::SetBool);
}

}  // namespace engine
