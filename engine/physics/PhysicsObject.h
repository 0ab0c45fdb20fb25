#pragma once
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/PoseChain.h"
#include "engine/physics/PhysicsShapes.h"

namespace engine {
class Collider;
class Rigidbody;
class Transform;
}  // namespace engine

namespace engine::physics_detail {

enum class Kind { Static, Trigger, Body, Controller };

// A body's settings as last handed to Bullet (-1: never), so only changes are passed on.
struct BodyParams {
    float mass = -1.0f, drag = -1.0f, angularDrag = -1.0f;
    int useGravity = -1, constraints = -1, ccd = -1;
    glm::vec3 gravity{0.0f};
};

// Book-keeping for one Bullet collision object; the object's user pointer leads back here.
struct ObjRec {
    Kind kind = Kind::Static;
    std::unique_ptr<btCollisionObject> object;  // null when the shape came out empty (a mesh with no triangles)
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btCollisionShape> shape;               // the object's shape (a compound for several parts)
    std::vector<std::unique_ptr<btCollisionShape>> parts;  // compound children
    std::vector<std::unique_ptr<btTriangleMesh>> meshes;
    std::vector<Collider*> colliders;      // what it was built from (bodies: in enabling order)
    std::vector<ShapeDesc> descs;
    std::vector<btTransform> childLocal;   // bodies: each collider's frame in the body object's frame
    std::vector<Collider*> shapeColliders; // compound child index → collider
    Rigidbody* body = nullptr;             // bodies: the body; triggers: the body they ride on
    bool kinematic = false;
    bool dynamicShapes = false;            // bodies: built with hulls for meshes
    int layer = 0;
    glm::vec3 pos{0.0f};                   // the owning object's pose as last synced or written
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    btTransform offset = btTransform::getIdentity();  // Bullet frame in the object's frame
    btTransform lastWritten = btTransform::getIdentity();
    BodyParams applied;
    bool moveWrite = false;                // kinematic: write the MovePosition target back after the step

    // Static shapes: what the last sync read, from the collider's object up to the root. While it
    // all reads the same, the pose and shape derived from it are the same and the sync is skipped.
    PoseChain syncedChain;  // cleared when not taken (or the pose was changed since)
    ShapeInputs syncedInputs;

    btRigidBody* rigid() const { return object ? btRigidBody::upcast(object.get()) : nullptr; }
    Collider* ColliderAt(int index) const {
        if (shapeColliders.empty()) return nullptr;
        if (shapeColliders.size() == 1 || index < 0 || index >= static_cast<int>(shapeColliders.size()))
            return shapeColliders.front();
        return shapeColliders[index];
    }
};

inline ObjRec* RecOf(const btCollisionObject* o) { return o ? static_cast<ObjRec*>(o->getUserPointer()) : nullptr; }

}  // namespace engine::physics_detail
