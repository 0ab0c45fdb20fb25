#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/input/OnScreenJoystick.h"
#include "engine/physics/CharacterController.h"

// Walking under the on-screen joystick, with gravity, through the character controller.
class FPController : public engine::Behaviour {
public:
    engine::Ref<engine::CharacterController> _controller;
    engine::Ref<engine::OnScreenJoystick> _joystick;  // unset: the virtual axes directly
    float gravityMultiplier = 3.0f;
    float speedMultiplier = 2.0f;
    static constexpr float gravity = -9.81f;
    float downwardVelocity = 0.0f;
    glm::vec3 direction{0.0f};

    void Awake() override;
    void Update() override;
};
