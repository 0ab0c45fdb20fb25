#pragma once
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/input/OnScreenJoystick.h"
#include "engine/physics/CharacterController.h"
#include "engine/routines/Routine.h"

// The first-person walker the checkout and the tutorial talk to: walking (optionally running) with
// gravity through the character controller, a light head bob, and the walking step of the controls
// tutorial. While playerFrozen it does nothing at all.
class FirstPersonController : public engine::Behaviour {
public:
    bool playerFrozen = false;
    engine::Ref<engine::CharacterController> _controller;
    engine::Ref<engine::OnScreenJoystick> _joystick;  // unset: the virtual axes directly
    // The walking controls' group: while it is hidden (the tutorial has not come to walking yet)
    // keys and stick do not move the player. Unset: always free.
    engine::Ref<engine::GameObject> _moveControls;
    float walkSpeed = 2.5f;
    bool enableSprint = true;
    float sprintSpeed = 4.5f;
    std::string sprintButton = "Run";
    float gravity = -9.81f;
    float gravityMultiplier = 3.0f;
    float downwardVelocity = 0.0f;
    bool enableHeadBob = true;
    engine::Ref<engine::GameObject> joint;  // what bobs: the camera
    float bobSpeed = 9.0f;                  // radians per second at walking speed
    float bobAmount = 0.03f;                // metres up and down

    // The walking step has fired in this run of the game.
    static inline bool moveTutorialStarted = false;

    void Awake() override;
    void Start() override;
    void Update() override;

    // True at the walking step of an unfinished tutorial, until the hook has fired once.
    bool CheckTutorialStep();
    void TouchTutorialComplete();

private:
    engine::Routine CompleteStepAfterWait();
    float bobTime_ = 0.0f;
    float jointRestY_ = 0.0f;
};
