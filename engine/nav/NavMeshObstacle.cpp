/*
 * Enrols the obstacle with the world's NavMeshSystem while it is enabled and works out, in world
 * space, the shape to be cut. The system does the cutting: it calls WorldFootprint, compares the
 * result with the footprint it carved last and stores the tile-cache reference on the obstacle.
 * Nothing here changes the mesh itself.
 */
#include "engine/nav/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshSystem.h"

namespace engine {

void NavMeshObstacle::OnEnable() {
    if (World* w = world()) w->GetSystem<NavMeshSystem>().Register(this);
}

void NavMeshObstacle::OnDisable() {
    if (system_) system_->Unregister(this);
}

NavMeshObstacle::Footprint NavMeshObstacle::WorldFootprint() const {
    const Transform* t = transform();
    Footprint f;
    f.shape = shape;
    const glm::vec3 scale = glm::abs(t->lossyScale());
    const glm::vec3 c = t->TransformPoint(center);
    const glm::quat q = t->rotation();
    if (shape == NavMeshObstacleShape::Capsule) {
        float r = std::abs(radius) * std::max(scale.x, scale.z);
        float h = std::abs(height) * scale.y;
        // c is the cylinder's middle, while f.center must be its base: height 2 at scale 1 with
        // c.y = 1 puts the base at y = 0.
        f.center = c - glm::vec3(0.0f, h * 0.5f, 0.0f);
        f.halfExtents = glm::vec3(r, h * 0.5f, r);
        return f;
    }
    const glm::vec3 half = glm::abs(size) * scale * 0.5f;
    f.center = c;
    const glm::vec3 up = q * glm::vec3(0.0f, 1.0f, 0.0f);
    if (up.y > 0.999f) {
        // Turned about the vertical only: the tile cache carves the box as turned.
        const glm::vec3 right = q * glm::vec3(1.0f, 0.0f, 0.0f);
        f.oriented = true;
        // A turn of a about +Y sends the x axis to (cos a, 0, -sin a), so negating z recovers the
        // angle.
        f.yaw = std::atan2(-right.z, right.x);
        f.halfExtents = half;
    } else {
        // Tilted: carve the upright box round it.
        const glm::mat3 m = glm::mat3_cast(q);
        // Columns of m are the box's axes in the world; summing their absolute shares gives the
        // bounds.
        f.halfExtents = glm::abs(m[0]) * half.x + glm::abs(m[1]) * half.y + glm::abs(m[2]) * half.z;
    }
    return f;
}

PETSHOP_REFLECT(NavMeshObstacle) {
    t.Field("shape", &NavMeshObstacle::shape);
    t.Field("center", &NavMeshObstacle::center);
    t.Field("size", &NavMeshObstacle::size);
    t.Field("radius", &NavMeshObstacle::radius);
    t.Field("height", &NavMeshObstacle::height);
    t.Field("carving", &NavMeshObstacle::carving);
    t.Field("carvingMoveThreshold", &NavMeshObstacle::carvingMoveThreshold);
    t.Property("isCarved", [](const NavMeshObstacle& o) { return o.isCarved(); });
}

}  // namespace engine
