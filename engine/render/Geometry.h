#pragma once
#include <array>
#include <cmath>

#include <glm/glm.hpp>

#include "engine/core/Bounds.h"

namespace engine {

// A half-line: origin plus a unit direction.
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A plane as normal·p + distance = 0; the normal side is "inside" for view volumes.
struct Plane {
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;

    Plane() = default;
    Plane(const glm::vec3& n, float d) : normal(n), distance(d) {}
    Plane(const glm::vec3& n, const glm::vec3& point) : normal(glm::normalize(n)), distance(-glm::dot(normal, point)) {}
    float GetDistanceToPoint(const glm::vec3& p) const { return glm::dot(normal, p) + distance; }
    bool GetSide(const glm::vec3& p) const { return GetDistanceToPoint(p) > 0.0f; }
    // Distance along the ray to the plane; false when parallel or behind the origin.
    bool Raycast(const Ray& r, float& enter) const {
        float denom = glm::dot(normal, r.direction);
        if (std::abs(denom) < 1e-8f) {
            enter = 0.0f;
            return false;
        }
        enter = -GetDistanceToPoint(r.origin) / denom;
        return enter >= 0.0f;
    }
};

// View volume planes in the order left, right, bottom, top, near, far; normals point inwards.
using FrustumPlanes = std::array<Plane, 6>;

// Planes of the volume a view-projection matrix maps into clip space (-w..w on every axis).
FrustumPlanes FrustumPlanesFromMatrix(const glm::mat4& viewProjection);

// True when the box is inside or crosses the volume (conservative: a box near a corner may pass).
bool TestPlanesAABB(const FrustumPlanes& planes, const Bounds& bounds);

}  // namespace engine
