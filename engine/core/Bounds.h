/*
 * Box arithmetic for axis-aligned volumes: growing, point and overlap tests, and carrying a box
 * through a matrix. Corners are derived from centre and half size on demand, so growing goes
 * through FromMinMax, which rebuilds both fields together. Both tests count touching faces as
 * inside.
 */
#pragma once
#include <glm/glm.hpp>

namespace engine {

// An axis-aligned box kept as centre and half size.
struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};

    Bounds() = default;
    // Takes the full size, unlike FromCenterExtents: a size of 4 is stored as extents of 2.
    Bounds(const glm::vec3& c, const glm::vec3& size) : center(c), extents(size * 0.5f) {}
    static Bounds FromCenterExtents(const glm::vec3& c, const glm::vec3& e) {
        Bounds b;
        b.center = c;
        b.extents = e;
        return b;
    }
    static Bounds FromMinMax(const glm::vec3& mn, const glm::vec3& mx) { return Bounds((mn + mx) * 0.5f, mx - mn); }

    glm::vec3 size() const { return extents * 2.0f; }
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }

    // A default box is a point at the origin, so growing one keeps the origin inside.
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
        // Absolute values add up each axis's reach whichever way it points: extents (2, 1, 1)
        // turned 90 degrees about Z become (1, 2, 1).
        for (int col = 0; col < 3; ++col) e += glm::abs(a[col]) * extents[col];
        Bounds out;
        out.center = c;
        out.extents = e;
        return out;
    }
};

}  // namespace engine
