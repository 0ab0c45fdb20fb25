#pragma once
#include <array>
#include <cmath>

#include <glm/glm.hpp>

namespace engine {

// A half-line: origin plus a unit direction.
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// An axis-aligned box kept as centre and half size.
struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};

    Bounds() = default;
    Bounds(const glm::vec3& c, const glm::vec3& size) : center(c), extents(size * 0.5f) {}
    static Bounds FromMinMax(const glm::vec3& mn, const glm::vec3& mx) { return Bounds((mn + mx) * 0.5f, mx - mn); }

    glm::vec3 size() const { return extents * 2.0f; }
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }

    void Encapsulate(const glm::vec3& p) {
        glm::vec3 mn = glm::min(min(), p), mx = glm::max(max(), p);
        *this = FromMinMax(mn, mx);
    }
    void Encapsulate(const Bounds& b) {
        glm::vec3 mn = glm::min(min(), b.min()), mx = glm::max(max(), b.max());
        *this = FromMinMax(mn, mx);
    }
    bool Contains(const glm::vec3& p) const {
        glm::vec3 d = glm::abs(p - center);
        return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
    }
    bool Intersects(const Bounds& b) const {
        glm::vec3 d = glm::abs(b.center - center), e = extents + b.extents;
        return d.x <= e.x && d.y <= e.y && d.z <= e.z;
    }
    // The box around this box carried through an affine transform.
    Bounds Transformed(const glm::mat4& m) const {
        glm::vec3 c = glm::vec3(m * glm::vec4(center, 1.0f));
        glm::mat3 a = glm::mat3(m);
        glm::vec3 e{0.0f};
        for (int col = 0; col < 3; ++col) e += glm::abs(a[col]) * extents[col];
        Bounds out;
        out.center = c;
        out.extents = e;
        return out;
    }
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
