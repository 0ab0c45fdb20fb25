#pragma once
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

}  // namespace engine::physics_detail
