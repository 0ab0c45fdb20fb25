/*
 * Each frame LockAxis becomes two turns: pitch is accumulated in XRotation and eased onto this
 * object, while yaw goes straight to PlayerBody as an increment.
 */
#include "game/player/CameraLook.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/reflect/Reflect.h"
#include "game/model/MyHelper.h"

void CameraLook::Update() {
    if (MyHelper::inActionState) return;
    const float dt = engine::Time::deltaTime;
    XMove = LockAxis.x * Sensivity * dt;
    YMove = LockAxis.y * Sensivity * dt;
    // Upward drag lowers the angle. Clamping the running total stops the view from tipping over.
    XRotation = std::clamp(XRotation - YMove, -90.0f, 90.0f);
    glm::quat target = engine::Transform::Euler({XRotation, 0.0f, 0.0f});
    // The cap avoids overshoot: from 0.05 s per frame upwards the blend is 1.
    transform()->SetLocalRotation(glm::slerp(transform()->localRotation(), target, std::min(dt * 20.0f, 1.0f)));
    if (PlayerBody) PlayerBody->transform()->Rotate({0.0f, XMove, 0.0f});
}

PETSHOP_REFLECT(CameraLook) {
    t.Field("XMove", &CameraLook::XMove);
    t.Field("YMove", &CameraLook::YMove);
    t.Field("XRotation", &CameraLook::XRotation);
    t.Field("PlayerBody", &CameraLook::PlayerBody).Required();
    t.Field("LockAxis", &CameraLook::LockAxis);
    t.Field("Sensivity", &CameraLook::Sensivity);
}
