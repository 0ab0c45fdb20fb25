#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"

namespace engine {

class Rigidbody;
namespace physics_detail {
class BulletScene;
struct ObjRec;
}  // namespace physics_detail

// A collision shape on a scene object. Its layer and tag are its object's. Switching it off (or its
// object) takes it out of physics at once: queries stop seeing it and triggers report it leaving.
// Changed sizes, a moved transform or a new layer reach physics at the next step.
class Collider : public Behaviour {
public:
    bool isTrigger = false;
    glm::vec3 center{0.0f};  // in the object's local space

    // The kind of shape, fixed by the class (physics asks it of every collider every step).
    enum class Shape : std::uint8_t { Box, Sphere, Capsule, Mesh, Controller };
    Shape shape() const { return shape_; }

    // The nearest enabled rigid body on this object or a parent: the body this collider moves with.
    Rigidbody* attachedRigidbody() const;
    int layer() const { return gameObject()->layer; }
    const std::string& tag() const { return gameObject()->tag; }
    bool CompareTag(const std::string& t) const { return gameObject()->CompareTag(t); }
    // World-space box around the shape as it stands now.
    virtual Bounds bounds() const = 0;

    void OnEnable() override;
    void OnDisable() override;

protected:
    explicit Collider(Shape shape) : shape_(shape) {}

private:
    friend class physics_detail::BulletScene;
    const Shape shape_;
    // Physics asks every step; the answer holds until the hierarchy or its components change.
    mutable Rigidbody* cachedBody_ = nullptr;
    mutable std::uint64_t cachedBodyVersion_ = 0;
    // The scene's own record when it stands on its own in physics (owned by the scene, which sets
    // and clears this): every step reads it for every collider, and a map lookup each was a good
    // part of the step.
    physics_detail::ObjRec* single_ = nullptr;
};

class BoxCollider : public Collider {
public:
    BoxCollider() : Collider(Shape::Box) {}
    glm::vec3 size{1.0f};
    Bounds bounds() const override;
};

class SphereCollider : public Collider {
public:
    SphereCollider() : Collider(Shape::Sphere) {}
    float radius = 0.5f;  // scaled by the largest axis of the object's scale
    Bounds bounds() const override;
};

// Total height includes both caps; direction is the local axis along the height (0 X, 1 Y, 2 Z).
class CapsuleCollider : public Collider {
public:
    CapsuleCollider() : Collider(Shape::Capsule) {}
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
    Bounds bounds() const override;
};

// A triangle mesh. On static colliders and kinematic bodies it is used as is; on a dynamic body its
// convex hull stands in (a moving concave mesh cannot collide reliably).
class MeshCollider : public Collider {
public:
    MeshCollider() : Collider(Shape::Mesh) {}
    void SetMesh(std::vector<glm::vec3> vertices, std::vector<int> triangles);
    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const std::vector<int>& triangles() const { return triangles_; }  // three indices per triangle
    std::uint64_t meshVersion() const { return version_; }
    Bounds bounds() const override;

private:
    std::vector<glm::vec3> vertices_;
    std::vector<int> triangles_;
    std::uint64_t version_ = 0;
};

// Takes an object's solid colliders out of physics for a while (something carried, a shelf whose
// preview stands in for it) and puts back exactly those it switched off.
class SolidCollidersOff {
public:
    void Apply(GameObject* go, bool withChildren);
    void Restore();
    // Forget them without switching them back (the object is going away).
    void Forget() { off_.clear(); }

private:
    std::vector<Ref<Collider>> off_;
};

}  // namespace engine
