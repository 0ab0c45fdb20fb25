// Scene files author physics components through these names.
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Reflect.h"

using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::CharacterController;
using engine::Collider;
using engine::MeshCollider;
using engine::Rigidbody;
using engine::SphereCollider;

PETSHOP_REFLECT(Collider) {
    t.Field("isTrigger", &Collider::isTrigger);
    t.Field("center", &Collider::center);
    // Only a getter is passed, so the layer can be read under this name but not assigned.
    t.Property("layer", [](const Collider& c) { return c.layer(); });
}

PETSHOP_REFLECT(BoxCollider) {
    t.Base<Collider>();
    // Full edge lengths before scaling: a size of (2, 1, 1) at scale 3 becomes half extents (3,
    // 1.5, 1.5) in Describe.
    t.Field("size", &BoxCollider::size);
}

PETSHOP_REFLECT(SphereCollider) {
    t.Base<Collider>();
    t.Field("radius", &SphereCollider::radius);
}

PETSHOP_REFLECT(CapsuleCollider) {
    t.Base<Collider>();
    t.Field("radius", &CapsuleCollider::radius);
    t.Field("height", &CapsuleCollider::height);
    // An axis index that Describe clamps to 0..2, so -1 acts as 0 and 7 as 2.
    t.Field("direction", &CapsuleCollider::direction);
}

PETSHOP_REFLECT(MeshCollider) {
    t.Base<Collider>();
    // Either may be written first: the mesh is taken as a whole at the next physics step.
    t.Property(
        "vertices", [](const MeshCollider& m) { return m.vertices(); },
        [](MeshCollider& m, const std::vector<glm::vec3>& v) { m.SetMesh(v, m.triangles()); });
    // Each setter pairs the new array with the other one as currently held, so between two writes
    // the indices may point past the vertices. Triangles {0, 1, 2} written to a mesh with no
    // vertices yet are such a case; MakeShape skips triangles whose indices are out of range.
    t.Property(
        "triangles", [](const MeshCollider& m) { return m.triangles(); },
        [](MeshCollider& m, const std::vector<int>& tri) { m.SetMesh(m.vertices(), tri); });
}

PETSHOP_REFLECT(CharacterController) {
    t.Base<Collider>();
    t.Field("radius", &CharacterController::radius);
    t.Field("height", &CharacterController::height);
    // Neither this nor stepOffset and skinWidth is read by Describe, so changing them leaves the
    // collision shape as it is.
    t.Field("slopeLimit", &CharacterController::slopeLimit);
    t.Field("stepOffset", &CharacterController::stepOffset);
    t.Field("skinWidth", &CharacterController::skinWidth);
    // Read-only, like velocity below: PhysicsWorld::MoveController stores these results on the
    // controller after a move.
    t.Property("isGrounded", [](const CharacterController& c) { return c.isGrounded(); });
    t.Property("velocity", [](const CharacterController& c) { return c.velocity(); });
    t.Op("Move", &CharacterController::Move);
}

PETSHOP_REFLECT(Rigidbody) {
    t.Field("mass", &Rigidbody::mass);
    t.Field("drag", &Rigidbody::drag);
    t.Field("angularDrag", &Rigidbody::angularDrag);
    t.Field("useGravity", &Rigidbody::useGravity);
    t.Field("isKinematic", &Rigidbody::isKinematic);
    t.Field("collisionDetectionMode", &Rigidbody::collisionDetectionMode);
    t.Field("constraints", &Rigidbody::constraints);
    // Writing is a request that reaches the Bullet body in ApplyPending at the next step. A body
    // that is kinematic by then drops it.
    t.Property("velocity", [](const Rigidbody& r) { return r.velocity(); },
               [](Rigidbody& r, const glm::vec3& v) { r.SetVelocity(v); });
    t.Property("angularVelocity", [](const Rigidbody& r) { return r.angularVelocity(); },
               [](Rigidbody& r, const glm::vec3& v) { r.SetAngularVelocity(v); });
    t.Property("isSleeping", [](const Rigidbody& r) { return r.IsSleeping(); });
    // A kinematic body discards forces and sleep or wake requests at the next step, but still
    // carries out MovePosition.
    t.Op("AddForce", &Rigidbody::AddForce);
    t.Op("AddRelativeForce", &Rigidbody::AddRelativeForce);
    t.Op("MovePosition", &Rigidbody::MovePosition);
    t.Op("Sleep", &Rigidbody::Sleep);
    t.Op("WakeUp", &Rigidbody::WakeUp);
}
