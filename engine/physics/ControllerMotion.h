#pragma once
#include <optional>

#include <glm/glm.hpp>

#include "engine/physics/Physics.h"

namespace engine {
class CharacterController;
}

namespace engine::physics_detail {

class BulletScene;

// What a character controller is left with after a move.
struct ControllerState {
    CollisionFlags flags = CollisionFlags::None;
    bool grounded = false;
    glm::vec3 velocity{0.0f};
};

// Moves character controllers through the scene: out of anything they were left inside, up, along
// walls and over steps, then down onto what can be stood on.
class ControllerMotion {
public:
    explicit ControllerMotion(BulletScene& scene) : scene_(scene) {}

    // Moves the controller's transform by `motion` with collisions. Empty when the controller has no
    // shape in the scene: then it is moved straight and keeps its state.
    std::optional<ControllerState> Move(CharacterController& cc, const glm::vec3& motion);

private:
    BulletScene& scene_;
};

}  // namespace engine::physics_detail
