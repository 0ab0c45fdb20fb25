#pragma once
#include <glm/glm.hpp>

#include "engine/physics/Collider.h"

namespace engine {

// An upright capsule moved by Move: it slides along walls, climbs steps up to stepOffset and slopes up
// to slopeLimit, and is blocked by static colliders, kinematic bodies and other controllers (not by
// triggers, dynamic bodies or colliders of its own children). For triggers it counts as a kinematic body.
// It keeps skinWidth of air between itself and what it touches.
class CharacterController : public Collider {
public:
    CharacterController() : Collider(Shape::Controller) {}
    float radius = 0.5f;   // scaled by the larger of the object's x and z scale
    float height = 2.0f;   // total, caps included; scaled by the object's y scale
    float slopeLimit = 45.0f;  // degrees
    float stepOffset = 0.3f;
    float skinWidth = 0.08f;

    // Moves by `motion` (world units) with collisions and reports what was touched.
    CollisionFlags Move(const glm::vec3& motion);
    // Touching ground at the end of the last Move.
    bool isGrounded() const { return grounded_; }
    CollisionFlags collisionFlags() const { return flags_; }
    // Distance actually travelled in the last Move over that frame's time.
    glm::vec3 velocity() const { return velocity_; }

    Bounds bounds() const override;

private:
    friend class PhysicsWorld;
    bool grounded_ = false;
    CollisionFlags flags_ = CollisionFlags::None;
    glm::vec3 velocity_{0.0f};
};

}  // namespace engine
