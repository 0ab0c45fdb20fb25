#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/World.h"
#include "engine/physics/Physics.h"

namespace engine {

class CharacterController;
class Collider;
class Rigidbody;

// The Bullet world behind one World: created on first use (world.GetSystem<PhysicsWorld>()), stepped
// once per fixed step. A step pushes transform changes in, simulates Time::fixedDeltaTime, writes
// dynamic bodies back to their transforms, then reports trigger enter / stay / exit.
class PhysicsWorld : public WorldSystem {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void Run(Phase phase) override;
    void OnComponentDestroyed(Component* c) override;

    // One simulation step of dt seconds (the frame loop calls this with Time::fixedDeltaTime).
    void Simulate(float dt);
    void SyncTransforms();

    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                 int layerMask, QueryTriggerInteraction q);
    std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                       int layerMask, QueryTriggerInteraction q);
    bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* hit,
                    float maxDistance, int layerMask, QueryTriggerInteraction q);
    std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius, int layerMask,
                                         QueryTriggerInteraction q, bool firstOnly = false);
    std::vector<Collider*> OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                      const glm::quat& orientation, int layerMask, QueryTriggerInteraction q,
                                      bool firstOnly = false);

    // Counts for diagnostics and tests.
    std::size_t objectCount() const;    // Bullet collision objects in the world
    std::size_t overlapCount() const;   // trigger pairs currently inside each other

private:
    friend class Collider;
    friend class Rigidbody;
    friend class CharacterController;
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);
    CollisionFlags MoveController(CharacterController& cc, const glm::vec3& motion);
    glm::vec3 BodyVelocity(const Rigidbody& rb, bool angular) const;
    bool BodySleeping(const Rigidbody& rb) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
