/*
 * Declares the read-only questions that can be put to the physics scene: casts along a direction
 * and overlap tests against a volume. All of them work on one BulletScene that the class borrows
 * and does not own. PhysicsWorld forwards its public query calls here with the arguments
 * unchanged.
 */
#pragma once
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/Physics.h"

class btCollisionShape;
class btTransform;

namespace engine::physics_detail {

class BulletScene;

// Rays, sphere sweeps and volume overlaps against the scene, filtered by layer mask and trigger
// setting. Each query first brings the scene up to date if something changed.
class PhysicsQueries {
public:
    explicit PhysicsQueries(BulletScene& scene) : scene_(scene) {}

    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                 int layerMask, QueryTriggerInteraction q);
    std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                       int layerMask, QueryTriggerInteraction q);
    bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* hit,
                    float maxDistance, int layerMask, QueryTriggerInteraction q);
    std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius, int layerMask,
                                         QueryTriggerInteraction q, bool firstOnly);
    std::vector<Collider*> OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                      const glm::quat& orientation, int layerMask, QueryTriggerInteraction q,
                                      bool firstOnly);

private:
    // Works on a ready-made Bullet shape and pose, so it fits a sphere as well as a box. It has no
    // firstOnly parameter and can't know that a caller wants a single result.
    std::vector<Collider*> Overlap(btCollisionShape& shape, const btTransform& where, int mask,
                                   QueryTriggerInteraction q);

    // Must outlive this object. PhysicsWorld::Impl keeps to that by declaring its scene before its
    // queries.
    BulletScene& scene_;
};

}  // namespace engine::physics_detail
