#include "game/stock/PetIdle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace {

constexpr float kTau = 6.28318531f;

float Wave(float t, float period, float shift = 0.0f) { return std::sin(kTau * (t / period + shift)); }

// A wave that lingers at its ends: a head that turns, holds, and turns back.
float Sweep(float t, float period) {
    float u = Wave(t, period);
    return u * (1.5f - 0.5f * u * u);
}

// A short smooth bump once per period: an ear flick, a tail flick.
float Flick(float t, float period, float width) {
    float f = t / period - std::floor(t / period);
    if (f >= width) return 0.0f;
    float s = std::sin(3.14159265f * f / width);
    return s * s;
}

}  // namespace

void PetIdle::Awake() {
    if (!_animator) _animator.Reset(gameObject()->GetComponent<engine::Animator>());
    Record();
    // Each pet joins its cycles somewhere else, so a carrier of twelve does not breathe in unison.
    time_ = engine::Random::Global().Range(0.0f, 60.0f);
    swim_ = time_;
}

void PetIdle::Record() {
    engine::Ref<engine::GameObject> refs[kParts] = {body, head, tail, earLeft, earRight};
    for (int i = 0; i < kParts; ++i) {
        Part& p = parts_[i];
        p.object = refs[i];
        p.recorded = static_cast<bool>(p.object);
        if (!p.recorded) continue;
        const engine::Transform* t = p.object->transform();
        p.position = t->localPosition();
        p.rotation = t->localRotation();
        p.scale = t->localScale();
    }
}

int PetIdle::CurrentIdle() const {
    int i = _animator ? _animator->GetInteger("Idle_") : 0;
    return i >= 0 && i < kIdleCount ? i : 0;
}

void PetIdle::Update() {
    const float dt = std::max(engine::Time::deltaTime, 0.0f);
    const int idle = CurrentIdle();
    // From the rest pose (all weights 0) or from the last idle, the asked-for one blends in.
    const float step = blendTime > 0.0f ? dt / blendTime : 1.0f;
    for (int i = 0; i < kIdleCount; ++i)
        weights_[i] = i == idle ? std::min(1.0f, weights_[i] + step) : std::max(0.0f, weights_[i] - step);
    time_ += dt * speed;
    if (kind == PetKind::Fish) {
        // The pace itself blends, so the swim cycle speeds up or slows down without skipping.
        static constexpr float kPace[kIdleCount] = {1.0f, 1.4f, 0.6f, 1.8f};
        float pace = 0.0f, total = 0.0f;
        for (int i = 0; i < kIdleCount; ++i) {
            pace += weights_[i] * kPace[i];
            total += weights_[i];
        }
        pace += 1.0f - total;
        swim_ += dt * speed * pace;
    }

    std::array<Offset, kParts> o{};
    if (kind == PetKind::Fish) PoseFish(o);
    else PoseLand(o);
    for (int i = 0; i < kParts; ++i) {
        Part& p = parts_[i];
        if (!p.recorded || !p.object) continue;
        engine::Transform* t = p.object->transform();
        t->SetLocalPosition(p.position + o[i].position);
        // Turned about the part's own pivot in its parent's axes: a tail authored pointing back
        // still wags side to side.
        t->SetLocalRotation(engine::Transform::Euler(o[i].euler) * p.rotation);
        t->SetLocalScale(p.scale * o[i].scale);
    }
}

void PetIdle::PoseLand(std::array<Offset, kParts>& o) const {
    const float t = time_;
    const float w0 = weights_[0], w1 = weights_[1], w2 = weights_[2], w3 = weights_[3];

    // Breathing never quite stops; idle 0 is nothing but.
    const float breath = Wave(t, 2.4f) * (0.35f * (w0 + w1 + w2 + w3) + 0.65f * w0);
    o[kBody].scale = {1.0f + 0.015f * breath, 1.0f + 0.03f * breath, 1.0f + 0.015f * breath};
    o[kHead].euler.x += -2.0f * breath;

    // Look around: turn, hold, turn the other way, with a curious tilt.
    const float look = Sweep(t, 5.0f);
    o[kHead].euler.y += 40.0f * look * w1;
    o[kHead].euler.z += 6.0f * look * w1;
    o[kHead].euler.x += -6.0f * Wave(t, 2.5f) * w1;

    // Tail wag, ear twitches, a happy little wiggle.
    o[kTail].euler.y += 35.0f * Wave(t, 0.45f) * w2;
    o[kTail].euler.x += -10.0f * w2;
    o[kEarL].euler.z += 18.0f * Flick(t, 1.7f, 0.18f) * w2;
    o[kEarR].euler.z += -18.0f * Flick(t + 0.6f, 2.1f, 0.18f) * w2;
    o[kBody].euler.y += 3.0f * Wave(t, 0.9f) * w2;

    // Sit and hop: leaning back on the haunches, a hop, a little squash on landing.
    const float period = 1.4f;
    const float f = t / period - std::floor(t / period);
    const float air = f < 0.35f ? std::sin(3.14159265f * f / 0.35f) : 0.0f;
    const float land = f >= 0.35f && f < 0.5f ? std::sin(3.14159265f * (f - 0.35f) / 0.15f) : 0.0f;
    o[kBody].position.y += 0.012f * air * w3;
    o[kBody].euler.x += -5.0f * (1.0f - air) * w3;
    o[kBody].scale *= glm::vec3(1.0f + 0.03f * land * w3, 1.0f - 0.06f * land * w3, 1.0f + 0.03f * land * w3);
    o[kEarL].euler.z += 10.0f * air * w3;
    o[kEarR].euler.z += -10.0f * air * w3;
    o[kTail].euler.x += -15.0f * air * w3;
}

void PetIdle::PoseFish(std::array<Offset, kParts>& o) const {
    const float s = swim_;
    // Swimming fades in from the rest pose like any idle.
    const float on = weights_[0] + weights_[1] + weights_[2] + weights_[3];
    // Where in the water each idle hangs: a little higher, lower, turned.
    static constexpr float kRise[kIdleCount] = {0.0f, 0.006f, -0.004f, 0.003f};
    static constexpr float kTurn[kIdleCount] = {0.0f, 12.0f, -10.0f, 0.0f};
    float rise = 0.0f, turn = 0.0f;
    for (int i = 0; i < kIdleCount; ++i) {
        rise += weights_[i] * kRise[i];
        turn += weights_[i] * kTurn[i];
    }
    o[kBody].euler.y = turn + 7.0f * Wave(s, 1.1f) * on;
    o[kBody].euler.z = 3.0f * Wave(s, 2.2f, 0.25f) * on;
    o[kBody].position = {0.002f * Wave(s, 1.1f, 0.25f) * on, rise + 0.0025f * Wave(s, 2.9f) * on, 0.0f};
    o[kTail].euler.y = (25.0f * Wave(s, 0.55f, -0.15f) + 15.0f * Flick(s, 2.3f, 0.2f)) * on;
    const float fin = (20.0f * Wave(s, 0.45f) + 10.0f * Flick(s + 0.7f, 1.9f, 0.25f)) * on;
    o[kEarL].euler.z = fin;
    o[kEarR].euler.z = -fin;
    o[kHead].euler.y = -3.0f * Wave(s, 1.1f) * on;
}

void PetIdle::OnDisable() { ResetPose(); }

void PetIdle::ResetPose() {
    for (Part& p : parts_) {
        if (!p.recorded || !p.object) continue;
        engine::Transform* t = p.object->transform();
        t->SetLocalPosition(p.position);
        t->SetLocalRotation(p.rotation);
        t->SetLocalScale(p.scale);
    }
    weights_.fill(0.0f);
}

PETSHOP_REFLECT(PetIdle) {
    t.Field("_animator", &PetIdle::_animator);
    t.Field("body", &PetIdle::body);
    t.Field("head", &PetIdle::head);
    t.Field("tail", &PetIdle::tail);
    t.Field("earLeft", &PetIdle::earLeft);
    t.Field("earRight", &PetIdle::earRight);
    t.Field("kind", &PetIdle::kind);
    t.Field("blendTime", &PetIdle::blendTime);
    t.Field("speed", &PetIdle::speed);
    t.Property("CurrentIdle", [](const PetIdle& p) { return p.CurrentIdle(); });
    t.Op("ResetPose", &PetIdle::ResetPose);
}
