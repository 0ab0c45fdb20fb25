/*
 * Turns the body and the camera from mouse, stick and touch input, and reports the looking step of
 * the tutorial. Input changes targetYaw and targetPitch, and the transforms merely follow them. A
 * rotation made elsewhere is therefore pulled back unless the targets are updated too, which is
 * the purpose of SyncToTransforms and of the callbacks in LookAtPosition.
 */
#include "game/player/FirstPersonLook.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "engine/tween/Tween.h"
#include "game/tutorial/TutorialManager.h"
#include "game/model/MyHelper.h"

namespace {

// Brings an angle into -180..180, so 350 becomes -10 and -190 becomes 170. Without it a slight
// upward pitch read as 350 would be clamped to the opposite limit.
float Signed(float deg) {
    deg = std::fmod(deg, 360.0f);
    if (deg > 180.0f) deg -= 360.0f;
    if (deg < -180.0f) deg += 360.0f;
    return deg;
}

}  // namespace

// The result is null when no character is set and there is no parent, so callers check it.
engine::Transform* FirstPersonLook::Character() const {
    if (_character) return _character->transform();
    return transform()->parent();
}

void FirstPersonLook::Start() { SyncToTransforms(); }

void FirstPersonLook::SyncToTransforms() {
    if (engine::Transform* body = Character()) targetYaw = body->localEulerAngles().y;
    // Pitch needs the signed form because it is clamped around zero; yaw has no such fixed limit.
    targetPitch = Signed(transform()->localEulerAngles().x);
}

bool FirstPersonLook::CheckTutorialStep() {
    return TutorialManager::IsWaitingAt(TutorialStep::LookAround) && !lookTutorialStarted;
}

void FirstPersonLook::TouchTutorialComplete() { engine::StartCoroutine(this, CompleteStepAfterWait()); }

engine::Routine FirstPersonLook::CompleteStepAfterWait() {
    // The flag was set before this wait, so further looking does not start another.
    co_await *MyHelper::GetWait(4);
    TutorialManager::a_OnTutorialStepComplete.Raise();
}

void FirstPersonLook::Update() {
    if (!enableMouseLook) return;
    // Until the tutorial comes to looking around, no mouse, stick or finger turns the view.
    if (_lookControls && !_lookControls->activeInHierarchy()) return;
    glm::vec2 drag = engine::VirtualInput::lookDelta();
    if (_touchField && _touchField->isActiveAndEnabled()) drag += _touchField->TouchDist;
    // The looking step counts from the player's first look, not from the step's appearance.
    if (drag != glm::vec2(0.0f) && CheckTutorialStep()) {
        lookTutorialStarted = true;
        TouchTutorialComplete();
    }
    if (MyHelper::inActionState) return;
    const float dt = engine::Time::deltaTime;
    // The drag is used as a distance, not a rate, hence no dt here.
    targetYaw += drag.x * sensitivity;
    targetPitch = std::clamp(targetPitch - drag.y * sensitivity, -pitchLimit, pitchLimit);
    if (restrictLook) {
        // The limits lie around the yaw and pitch held when the restriction began, not around
        // zero.
        targetYaw = std::clamp(targetYaw, restrictYawCentre_ - restrictYaw, restrictYawCentre_ + restrictYaw);
        targetPitch = std::clamp(targetPitch, restrictPitchCentre_ - restrictPitch, restrictPitchCentre_ + restrictPitch);
    }
    // The exponential makes the easing independent of frame rate: with smoothing 0.1, one 0.1 s
    // frame covers about 63% of the gap, and so do two of 0.05 s. Zero or negative smoothing jumps
    // to the target.
    float t = smoothing > 0.0f ? 1.0f - std::exp(-dt / smoothing) : 1.0f;
    if (engine::Transform* body = Character())
        body->SetLocalRotation(glm::slerp(body->localRotation(), engine::Transform::Euler({0.0f, targetYaw, 0.0f}), t));
    transform()->SetLocalRotation(glm::slerp(transform()->localRotation(), engine::Transform::Euler({targetPitch, 0.0f, 0.0f}), t));
}

// Narrows the player's look range, then after a one-second delay turns the body towards the
// position and levels the camera over 0.6 s.
void FirstPersonLook::LookAtPosition(engine::Transform* character, engine::Transform* camera, glm::vec3 position) {
    if (!character || !camera) return;
    restrictLook = true;
    restrictYawCentre_ = targetYaw;
    restrictPitchCentre_ = targetPitch;
    glm::vec3 d = position - character->position();
    // Measured from +z towards +x: a point straight along +x gives 90. Height is ignored.
    float yaw = glm::degrees(std::atan2(d.x, d.z));
    // The callbacks run later and test this reference, in case the component has gone by then.
    engine::Ref<FirstPersonLook> self(this);
    engine::tween::LocalRotate(character, {0.0f, yaw, 0.0f}, 0.6f).SetDelay(1.0f).OnComplete([self, character] {
        // Without this the next Update would turn the body back to the old yaw.
        if (self) self->targetYaw = character->localEulerAngles().y;
    });
    engine::tween::LocalRotate(camera, {0.0f, 0.0f, 0.0f}, 0.6f).SetDelay(1.0f).OnComplete([self, camera] {
        if (!self) return;
        // The new pitch is stored before the restriction is lifted, and detection is switched on
        // last, once the view has settled.
        self->targetPitch = Signed(camera->localEulerAngles().x);
        self->restrictLook = false;
        MyHelper::CanDetect = true;
    });
}

// Without a body to turn, the null check in LookAtPosition makes this do nothing.
void FirstPersonLook::LookAtTarget(glm::vec3 position) { LookAtPosition(Character(), transform(), position); }

PETSHOP_REFLECT(FirstPersonLook) {
    t.Field("enableMouseLook", &FirstPersonLook::enableMouseLook);
    t.Field("_character", &FirstPersonLook::_character);
    t.Field("_touchField", &FirstPersonLook::_touchField);
    t.Field("_lookControls", &FirstPersonLook::_lookControls);
    t.Field("sensitivity", &FirstPersonLook::sensitivity);
    t.Field("smoothing", &FirstPersonLook::smoothing);
    t.Field("pitchLimit", &FirstPersonLook::pitchLimit);
    t.Field("restrictLook", &FirstPersonLook::restrictLook);
    t.Field("restrictYaw", &FirstPersonLook::restrictYaw);
    t.Field("restrictPitch", &FirstPersonLook::restrictPitch);
    t.Field("targetYaw", &FirstPersonLook::targetYaw);
    t.Field("targetPitch", &FirstPersonLook::targetPitch);
    t.Static("lookTutorialStarted", &FirstPersonLook::lookTutorialStarted);
    t.Op("LookAtTarget", &FirstPersonLook::LookAtTarget);
    t.Op("SyncToTransforms", &FirstPersonLook::SyncToTransforms);
    t.Op("CheckTutorialStep", &FirstPersonLook::CheckTutorialStep);
    t.Op("TouchTutorialComplete", &FirstPersonLook::TouchTutorialComplete);
}
