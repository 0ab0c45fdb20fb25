#pragma once
#include <algorithm>
#include <cmath>
#include <utility>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

// Conversions between our glm types and Bullet's, for the physics module's own files only.
namespace engine::physics_detail {

inline btVector3 Bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 Glm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion Bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat Glm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
inline btTransform Pose(const glm::vec3& p, const glm::quat& q) { return btTransform(Bt(q), Bt(p)); }

// Deeper than this counts as overlapping; shapes merely resting on each other do not.
constexpr float kOverlapDepth = 1e-4f;

// Narrows [lo, hi] to where the line a + t d runs inside the box centred on the origin with these
// half extents; false when it never does there. face: the axis whose slab set lo (left alone when
// none did).
inline bool ClipToBox(const btVector3& a, const btVector3& d, const btVector3& half, float& lo, float& hi, int& face) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-12f) {
            if (std::abs(a[i]) > half[i]) return false;
            continue;
        }
        float t0 = (-half[i] - a[i]) / d[i], t1 = (half[i] - a[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > lo) lo = t0, face = i;
        hi = std::min(hi, t1);
        if (lo > hi) return false;
    }
    return true;
}

}  // namespace engine::physics_detail
