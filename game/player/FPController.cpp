/*
 * Walks the body from stick or axis input while building up fall speed. Awake fills in the
 * controller if none was set; each Update then settles the vertical speed first and joins it with
 * the horizontal input in a single move.
 */
#include "game/player/FPController.h"

#include "engine/core/Time.h"
#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "game/model/MyHelper.h"

void FPController::Awake() {
    if (!_controller) _controller = gameObject()->GetComponent<engine::CharacterController>();
}

void FPController::Update() {
    const float dt = engine::Time::deltaTime;
    engine::CharacterController* cc = _controller.get();
    // On the ground a small downward speed replaces the accumulated one, which would otherwise
    // keep growing. In the air a 0.02 s frame adds -9.81 * 3 * 0.02, about -0.59.
    if (cc && cc->isGrounded() && downwardVelocity < 0.0f) downwardVelocity = -1.0f;
    else downwardVelocity += gravity * gravityMultiplier * dt;
    direction.y = downwardVelocity;

    // The pick-up animation owns the player for its quarter second: no walking, no falling.
    if (MyHelper::inActionState) return;
    float h = _joystick ? _joystick->Horizontal() : engine::VirtualInput::GetAxis("Horizontal");
    float v = _joystick ? _joystick->Vertical() : engine::VirtualInput::GetAxis("Vertical");
    glm::vec3 right = transform()->right(), forward = transform()->forward();
    glm::vec3 move{(right.x * h + forward.x * v) * speedMultiplier * dt, direction.y * dt,
                   (right.z * h + forward.z * v) * speedMultiplier * dt};
    // Without a controller the transform is moved directly.
    if (cc) cc->Move(move);
    else transform()->Translate(move);
}

PETSHOP_REFLECT(FPController) {
    t.Field("_controller", &FPController::_controller);
    t.Field("_joystick", &FPController::_joystick);
    t.Field("gravityMultiplier", &FPController::gravityMultiplier);
    t.Field("speedMultiplier", &FPController::speedMultiplier);
    t.Property("gravity", [](const FPController&) { return FPController::gravity; });
    t.Field("downwardVelocity", &FPController::downwardVelocity);
    t.Field("direction", &FPController::direction);
}
