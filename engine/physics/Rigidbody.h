#pragma once
#include <optional>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"
#include "engine/physics/Physics.h"

namespace engine {

class PhysicsWorld;

// Makes its object (and the colliders on it and its children) move under physics. Dynamic bodies write
// their pose back to the transform every step; kinematic bodies follow their transform and push
// dynamic ones. Field changes (mass, kinematic, gravity, ...) take effect at the next step; forces and
// velocity changes are applied at that step too, after any switch between kinematic and dynamic.
class Rigidbody : public Behaviour {
public:
    float mass = 1.0f;
    float drag = 0.0f;          // linear slowing per second
    float angularDrag = 0.05f;  // angular slowing per second
    bool useGravity = true;
    bool isKinematic = false;
    CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;

    glm::vec3 velocity() const;
    void SetVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;  // radians per second, world axes
    void SetAngularVelocity(const glm::vec3& w);

    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    // A force given in the body's own axes (x right, y up, z forward).
    void AddRelativeForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    // Torque in world axes; Acceleration and VelocityChange are taken as Force and Impulse.
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);

    // Kinematic bodies travel to the pose during the next step (pushing what is in the way);
    // dynamic ones are placed there.
    void MovePosition(const glm::vec3& position);
    void MoveRotation(const glm::quat& rotation);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* physics() const;

    // Applied at the next step (world axes).
    glm::vec3 pendingForce_{0.0f};
    glm::vec3 pendingImpulse_{0.0f};
    glm::vec3 pendingTorque_{0.0f};
    glm::vec3 pendingAngularImpulse_{0.0f};
    std::optional<glm::vec3> pendingVelocity_;
    std::optional<glm::vec3> pendingAngularVelocity_;
    std::optional<glm::vec3> movePosition_;
    std::optional<glm::quat> moveRotation_;
    enum class SleepRequest { None, Sleep, Wake } sleepRequest_ = SleepRequest::None;
};

}  // namespace engine
