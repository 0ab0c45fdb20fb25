/*
 * Turns two Animator bools into a walking, paying and breathing pose for seven joints. Record
 * stores each joint's rest pose, and Update then moves two blend weights, advances the stride
 * phase by the distance walked and writes every joint as rest pose plus offset. Because each frame
 * starts from the recorded pose and not from the last one, offsets never pile up. Record therefore
 * has to run while the joints stand at rest, and again if they are replaced. ResetPose, also
 * called on disabling, puts the joints back and drops both weights.
 */
#include "game/customers/PersonMotion.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Application.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace {

constexpr float kTau = 6.28318531f;

// Moves at a constant rate and stops exactly on the target, from either side. The step must not be
// negative, or the value would move away.
float Toward(float value, float target, float step) {
    return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

}  // namespace

void PersonMotion::Awake() {
    if (!_animator) _animator.Reset(gameObject()->GetComponentInParent<engine::Animator>());
    // Customers who walk in together do not step in time.
    phase_ = engine::Random::Global().Range(0.0f, 1.0f);
    // A random start on the breathing clock as well, so that a waiting crowd does not breathe in
    // unison.
    time_ = engine::Random::Global().Range(0.0f, 10.0f);
    Record();
}

void PersonMotion::Record() {
    // Must keep the order of the kHips to kLegR enum, since Update indexes its offsets by those
    // names.
    engine::Ref<engine::GameObject> refs[kParts] = {hips, torso, head, armLeft, armRight, legLeft, legRight};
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
    // Forgets the last position, so the next frame measures no speed from a stale one.
    hasLast_ = false;
}

void PersonMotion::Update() {
    const float dt = std::max(engine::Time::deltaTime, 0.0f);
    const bool run = _animator && _animator->GetBool("Run");
    const bool give = _animator && _animator->GetBool("GiveCash");
    // A blendTime of 0.2 s at 0.02 s a frame gives steps of 0.1, so full swing takes ten frames. A
    // time of zero switches at once.
    walk_ = Toward(walk_, run ? 1.0f : 0.0f, blendTime > 0.0f ? dt / blendTime : 1.0f);
    pay_ = Toward(pay_, give ? 1.0f : 0.0f, payBlendTime > 0.0f ? dt / payBlendTime : 1.0f);
    time_ += dt;

    // The limbs are only seen: with nothing drawn (tests, bots, benchmarks) they are left as they
    // stand and their step is not kept; the walk and pay weights above still follow the figure.
    if (engine::Application::isHeadless) return;

    // How far the figure went this frame sets the pace; a taller person takes longer strides.
    const glm::vec3 here = transform()->position();
    float speed = 0.0f;
    // Height is left out, so going up or down does not quicken the steps.
    if (hasLast_ && dt > 0.0f) speed = glm::length(glm::vec2(here.x - lastPosition_.x, here.z - lastPosition_.z)) / dt;
    lastPosition_ = here;
    hasLast_ = true;
    if (walk_ > 0.0f) {
        // The hips' world scale includes the figure's height: at scale 1.1 a stride of 1.3 becomes
        // 1.43, and the legs cycle more slowly at the same speed.
        const engine::Transform* scaled = hips ? hips->transform() : transform();
        const float stride = strideLength * std::max(scaled->lossyScale().y, 0.01f);
        // In cycles per second: 2.6 m/s over a 1.3 m stride gives 2. Below 0.1 m/s the figure
        // counts as standing and steps by cycleTime.
        const float rate = speed > 0.1f ? speed / stride : (cycleTime > 0.0f ? 1.0f / cycleTime : 0.0f);
        phase_ += dt * rate;
        phase_ -= std::floor(phase_);
    }

    glm::vec3 euler[kParts]{};
    glm::vec3 offset[kParts]{};
    glm::vec3 scale[kParts];
    for (glm::vec3& s : scale) s = glm::vec3(1.0f);

    // Legs swing against each other and each arm against the leg on its side. The head turns back
    // 3 of the torso's 4 degrees, so the face stays nearly forward.
    const float s = std::sin(kTau * phase_) * walk_;
    // Hips are highest as the legs pass each other and dip at full stride, twice a cycle.
    const float dip = 0.5f - 0.5f * std::cos(2.0f * kTau * phase_);
    offset[kHips].y = -0.025f * dip * walk_;
    euler[kLegL].x = -legSwing * s;
    euler[kLegR].x = legSwing * s;
    euler[kArmL].x = armSwing * s;
    euler[kArmR].x = -armSwing * s;
    euler[kTorso].y = 4.0f * s;
    euler[kHead].y = -3.0f * s;

    // Paying: the right arm comes up and a little inwards towards the counter, a slight lean.
    euler[kArmR].x = euler[kArmR].x * (1.0f - pay_) + payArm * pay_;
    euler[kArmR].z = -8.0f * pay_;
    euler[kTorso].x = 4.0f * pay_;
    euler[kHead].x = 6.0f * pay_;

    // One breath takes 3.6 s and goes on whatever the two weights are.
    const float breath = std::sin(kTau * time_ / 3.6f);
    scale[kTorso] = {1.0f + 0.008f * breath, 1.0f + 0.012f * breath, 1.0f + 0.008f * breath};

    for (int i = 0; i < kParts; ++i) {
        Part& p = parts_[i];
        if (!p.recorded || !p.object) continue;
        engine::Transform* t = p.object->transform();
        t->SetLocalPosition(p.position + offset[i]);
        // The swing is multiplied on the left, so it turns about the parent's axes after the rest
        // rotation.
        t->SetLocalRotation(engine::Transform::Euler(euler[i]) * p.rotation);
        t->SetLocalScale(p.scale * scale[i]);
    }
}

void PersonMotion::OnDisable() { ResetPose(); }

void PersonMotion::ResetPose() {
    for (Part& p : parts_) {
        if (!p.recorded || !p.object) continue;
        engine::Transform* t = p.object->transform();
        t->SetLocalPosition(p.position);
        t->SetLocalRotation(p.rotation);
        t->SetLocalScale(p.scale);
    }
    // With the weights at zero, a person enabled again blends in from rest.
    walk_ = pay_ = 0.0f;
}

PETSHOP_REFLECT(PersonMotion) {
    t.Field("_animator", &PersonMotion::_animator);
    t.Field("hips", &PersonMotion::hips);
    t.Field("torso", &PersonMotion::torso);
    t.Field("head", &PersonMotion::head);
    t.Field("armLeft", &PersonMotion::armLeft);
    t.Field("armRight", &PersonMotion::armRight);
    t.Field("legLeft", &PersonMotion::legLeft);
    t.Field("legRight", &PersonMotion::legRight);
    t.Field("strideLength", &PersonMotion::strideLength);
    t.Field("cycleTime", &PersonMotion::cycleTime);
    t.Field("legSwing", &PersonMotion::legSwing);
    t.Field("armSwing", &PersonMotion::armSwing);
    t.Field("payArm", &PersonMotion::payArm);
    t.Field("blendTime", &PersonMotion::blendTime);
    t.Field("payBlendTime", &PersonMotion::payBlendTime);
    t.Property("walkWeight", [](const PersonMotion& m) { return m.walkWeight(); });
    t.Property("payWeight", [](const PersonMotion& m) { return m.payWeight(); });
    t.Op("ResetPose", &PersonMotion::ResetPose);
}
