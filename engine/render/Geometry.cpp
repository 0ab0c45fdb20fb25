#include "engine/render/Geometry.h"

namespace engine {

FrustumPlanes FrustumPlanesFromMatrix(const glm::mat4& m) {
    // Rows of the matrix (glm is column major): a point is inside when -w <= x, y, z <= w.
    auto row = [&](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const glm::vec4 eq[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    FrustumPlanes out;
    for (int i = 0; i < 6; ++i) {
        glm::vec3 n(eq[i]);
        float len = glm::length(n);
        out[static_cast<std::size_t>(i)] = len > 0.0f ? Plane(n / len, eq[i].w / len) : Plane(n, eq[i].w);
    }
    return out;
}

bool TestPlanesAABB(const FrustumPlanes& planes, const Bounds& b) {
    for (const Plane& p : planes) {
        // The box corner furthest along the inward normal: if even that is outside, all of it is.
        float reach = glm::dot(glm::abs(p.normal), b.extents);
        if (p.GetDistanceToPoint(b.center) + reach < 0.0f) return false;
    }
    return true;
}

}  // namespace engine
