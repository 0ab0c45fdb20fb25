#pragma once
#include <cstdint>
#include <memory>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

namespace engine {
class Collider;
class MeshCollider;
}  // namespace engine

namespace engine::physics_detail {

enum class ShapeType { Box, Sphere, Capsule, Controller, Mesh };

// What a collider's Bullet shape is built from, already scaled; any difference means a rebuild.
struct ShapeDesc {
    ShapeType type = ShapeType::Box;
    glm::vec3 dims{0.0f};    // box: half extents; sphere: radius; capsule: radius, half cylinder, axis
    glm::vec3 offset{0.0f};  // the shape's centre in the object's frame (scaled)
    glm::vec3 meshScale{1.0f};
    const MeshCollider* mesh = nullptr;
    std::uint64_t meshVersion = 0;
    bool operator==(const ShapeDesc&) const = default;
};

ShapeDesc Describe(const Collider& c);

// The collider's own fields Describe reads, unscaled; with its transforms unchanged, equal inputs
// mean an equal description.
struct ShapeInputs {
    ShapeType type = ShapeType::Box;
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};  // box: size; sphere: radius; capsule and controller: radius, height
    int direction = 0;
    std::uint64_t meshVersion = 0;
    bool operator==(const ShapeInputs&) const = default;
};
ShapeInputs InputsOf(const Collider& c);
// Weights the parts of a compound body when placing its centre of mass.
float Volume(const ShapeDesc& d);

struct BuiltShape {
    std::unique_ptr<btCollisionShape> shape;  // null when there is nothing to build (a mesh with no triangles)
    std::unique_ptr<btTriangleMesh> mesh;     // the triangles a mesh shape points into
};

// A moving body gets the convex hull of a mesh; everything else uses the triangles themselves.
BuiltShape MakeShape(const ShapeDesc& d, bool dynamicBody);

}  // namespace engine::physics_detail
