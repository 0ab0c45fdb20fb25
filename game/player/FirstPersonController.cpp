/*
 * Walks the player from stick or axis input, with gravity, sprinting and head bob, and reports the
 * walking step of the tutorial. Awake finds the controller and Start records the joint's rest
 * height, around which Update bobs it. The started flag is static, so all instances share it and
 * the step is reported once per run.
 */
#include "game/player/FirstPersonController.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "game/tutorial/TutorialManager.h"
#include "game/model/MyHelper.h"

using engine::VirtualInput;

void FirstPersonController::Awake() {
    if (!_controller) _controller = gameObject()->GetComponent<engine::CharacterController>();
}

void FirstPersonController::Start() {
    // Must be read before the first bob, or a displaced height would become the rest height.
    if (joint) jointRestY_ = joint->transform()->localPosition().y;
}

bool FirstPersonController::CheckTutorialStep() {
    return TutorialManager::IsWaitingAt(TutorialStep::Walk) && !moveTutorialStarted;
}

void FirstPersonController::TouchTutorialComplete() { engine::StartCoroutine(this, CompleteStepAfterWait()); }

engine::Routine FirstPersonController::CompleteStepAfterWait() {
    // The event is raised only after the wait, so the step completes a while after the first
    // movement.
    co_await *MyHelper::GetWait(4);
    TutorialManager::a_OnTutorialStepComplete.Raise();
}

void FirstPersonController::Update() {
    // Leaving before the gravity code also keeps downwardVelocity as it was.
    if (playerFrozen) return;
    const float dt = engine::Time::deltaTime;
    engine::CharacterController* cc = _controller.get();
    // Resting on the ground holds the speed at -1 instead of letting it grow, so stepping off a
    // ledge starts a gentle fall. A positive speed is left to gravity.
    if (cc && cc->isGrounded() && downwardVelocity < 0.0f) downwardVelocity = -1.0f;
    else downwardVelocity += gravity * gravityMultiplier * dt;

    // Like the own walker, it holds still during the pick-up animation.
    if (MyHelper::inActionState) return;
    glm::vec2 in(_joystick ? _joystick->Horizontal() : VirtualInput::GetAxis("Horizontal"),
                 _joystick ? _joystick->Vertical() : VirtualInput::GetAxis("Vertical"));
    // Until the tutorial comes to walking, neither keys nor stick move the player (gravity still does).
    if (_moveControls && !_moveControls->activeInHierarchy()) in = glm::vec2(0.0f);
    // Only longer input is shortened: (1, 1) becomes about (0.71, 0.71), while a half-tilted stick
    // stays at 0.5 and walks slowly.
    if (glm::length(in) > 1.0f) in = glm::normalize(in);  // diagonals are no faster
    // The walking step counts from the player's first steps, not from the step's appearance.
    if (glm::length(in) > 0.1f && CheckTutorialStep()) {
        // Set before the coroutine starts, so CheckTutorialStep is false during the wait and no
        // second one begins.
        moveTutorialStarted = true;
        TouchTutorialComplete();
    }
    bool running = enableSprint && VirtualInput::GetButton(sprintButton);
    float speed = running ? sprintSpeed : walkSpeed;
    glm::vec3 right = transform()->right(), forward = transform()->forward();
    // Dropping the vertical part leaves height to gravity alone, even if the body is tilted.
    right.y = forward.y = 0.0f;
    glm::vec3 flat = (right * in.x + forward * in.y) * speed;
    glm::vec3 move(flat.x * dt, downwardVelocity * dt, flat.z * dt);
    if (cc) cc->Move(move);
    else transform()->Translate(move);

    if (enableHeadBob && joint) {
        glm::vec3 lp = joint->transform()->localPosition();
        // Asked after the move, and a body without a controller counts as grounded.
        bool walking = glm::length(in) > 0.1f && (!cc || cc->isGrounded());
        if (walking) {
            // The bob quickens with the pace: sprinting at 4.5 against 2.5 gives 1.8 times 9, or
            // 16.2 radians per second. The lower bound prevents division by a zero walkSpeed.
            bobTime_ += dt * bobSpeed * (speed / std::max(walkSpeed, 0.01f));
            lp.y = jointRestY_ + std::sin(bobTime_) * bobAmount * glm::length(in);
        } else {
            // Restarting the phase makes the next walk begin from the rest height.
            bobTime_ = 0.0f;
            // A 0.02 s frame closes a fifth of the gap; the cap prevents overshoot on long frames.
            lp.y += (jointRestY_ - lp.y) * std::min(dt * 10.0f, 1.0f);  // settle back smoothly
        }
        joint->transform()->SetLocalPosition(lp);
    }
}

PETSHOP_REFLECT(FirstPersonController) {
    t.Field("playerFrozen", &FirstPersonController::playerFrozen);
    t.Field("_controller", &FirstPersonController::_controller);
    t.Field("_joystick", &FirstPersonController::_joystick);
    t.Field("_moveControls", &FirstPersonController::_moveControls);
    t.Field("walkSpeed", &FirstPersonController::walkSpeed);
    t.Field("enableSprint", &FirstPersonController::enableSprint);
    t.Field("sprintSpeed", &FirstPersonController::sprintSpeed);
    t.Field("sprintButton", &FirstPersonController::sprintButton);
    t.Field("gravity", &FirstPersonController::gravity);
    t.Field("gravityMultiplier", &FirstPersonController::gravityMultiplier);
    t.Field("downwardVelocity", &FirstPersonController::downwardVelocity);
    t.Field("enableHeadBob", &FirstPersonController::enableHeadBob);
    t.Field("joint", &FirstPersonController::joint);
    t.Field("bobSpeed", &FirstPersonController::bobSpeed);
    t.Field("bobAmount", &FirstPersonController::bobAmount);
    t.Static("moveTutorialStarted", &FirstPersonController::moveTutorialStarted);
    t.Op("CheckTutorialStep", &FirstPersonController::CheckTutorialStep);
    t.Op("TouchTutorialComplete", &FirstPersonController::TouchTutorialComplete);
}
