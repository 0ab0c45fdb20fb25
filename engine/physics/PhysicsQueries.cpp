/*
 * Answers ray, sphere-sweep and overlap queries against the Bullet world and turns the results
 * into colliders and hits. Each query checks its input, flushes the scene, then hands Bullet a
 * callback object. That callback filters twice: first whole objects by kind and layer, then the
 * single collider that was met, because a body may be built from several colliders on different
 * layers. Rays meet plain boxes and capsules with closed formulas inside the filter step and leave
 * other shapes to Bullet. Rays and sweeps run over a finite segment, so distances are Bullet's hit
 * fraction times the segment's length.
 */
#include "engine/physics/PhysicsQueries.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "engine/physics/BulletMath.h"
#include "engine/physics/BulletScene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics_detail {

namespace {

constexpr float kMaxReach = 1e6f;  // stands in for an endless ray

// The global flag is read when the query runs, so changing it affects the next query at once.
bool HitsTriggers(QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
}

// Whether a query with this mask may see anything of the object; bodies are checked per collider.
bool QueryCandidate(const btCollisionObject* o, int mask, bool triggers) {
    ObjRec* rec = RecOf(o);
    // Objects without a record have no collider to report.
    if (!rec) return false;
    if (rec->kind == Kind::Trigger && !triggers) return false;
    // Non-body objects are judged by their first collider, so they must have at least one. The
    // unsigned cast keeps the shift well defined for masks with bit 31 set, and "& 31" keeps the
    // shift count below 32.
    if (rec->kind != Kind::Body && !((static_cast<std::uint32_t>(mask) >> (rec->colliders[0]->layer() & 31)) & 1u))
        return false;
    return true;
}

// Second filter, for the collider actually met. It is what applies the layer mask to bodies, whose
// children may sit on different layers. Null means the contact must be ignored.
Collider* QueryCollider(const BulletScene& scene, const ObjRec& rec, int index, int mask) {
    Collider* c = rec.ColliderAt(index);
    if (!scene.IsEnabled(c)) return nullptr;
    if (!((static_cast<std::uint32_t>(mask) >> (c->layer() & 31)) & 1u)) return nullptr;
    return c;
}

// Compound children are numbered in ray results unless the child is a mesh (then the triangle is).
int ChildIndex(const ObjRec& rec, const btCollisionWorld::LocalShapeInfo* info) {
    // With a single collider the index does not matter, since ColliderAt returns that one anyway.
    if (rec.shapeColliders.size() <= 1) return 0;
    // A shape part of -1 marks a compound child's number stored in the triangle field. Other
    // values come from a mesh, where that field numbers a triangle and must not be used as a child
    // index.
    if (info && info->m_shapePart == -1) return info->m_triangleIndex;
    for (std::size_t i = 0; i < rec.shapeColliders.size(); ++i)
        if (FastCast<MeshCollider>(rec.shapeColliders[i])) return static_cast<int>(i);
    return 0;
}

RaycastHit MakeHit(Collider* c, const glm::vec3& point, const glm::vec3& normal, float distance) {
    RaycastHit h;
    h.collider = c;
    h.gameObject = c->gameObject();
    h.rigidbody = c->attachedRigidbody();
    // A hit on a body's collider reports the body's transform, which may belong to a different
    // object than gameObject does.
    h.transform = h.rigidbody ? h.rigidbody->transform() : c->transform();
    h.point = point;
    h.normal = normal;
    h.distance = distance;
    return h;
}

// Collects ray hits in two modes. For the nearest hit it keeps one entry and shrinks
// m_closestHitFraction, letting Bullet skip what lies farther. With `all` set the fraction stays
// at 1, so nothing is cut off and one collider may be recorded several times.
struct RayCollector : btCollisionWorld::RayResultCallback {
    const BulletScene& scene;
    int mask;
    bool triggers;
    bool all;
    btVector3 from, to;
    struct Raw {
        Collider* collider;
        float fraction;
        btVector3 normal;
    };
    std::vector<Raw> hits;

    RayCollector(const BulletScene& s, int m, bool t, bool a, const btVector3& f, const btVector3& e)
        : scene(s), mask(m), triggers(t), all(a), from(f), to(e) {}
    // Replaces Bullet's own group and mask test with the engine's layers and kinds. Returning
    // false also means "already handled": boxes and capsules are cast here and must not be cast
    // again by Bullet. The method is const in Bullet's interface, hence the const_cast to record
    // hits.
    bool needsCollision(btBroadphaseProxy* p) const override {
        auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
        if (!QueryCandidate(o, mask, triggers)) return false;
        const int type = o->getCollisionShape()->getShapeType();
        if (type == BOX_SHAPE_PROXYTYPE) const_cast<RayCollector*>(this)->CastOnBox(*o);
        else if (type == CAPSULE_SHAPE_PROXYTYPE) const_cast<RayCollector*>(this)->CastOnCapsule(*o);
        else return true;
        return false;
    }
    // Bullet casts against a convex shape by iteration, the costliest part of most rays, and only
    // to within a centimetre or so; boxes and capsules are met exactly instead. As with Bullet's
    // cast, a ray that starts inside a shape does not meet it.
    void CastOnBox(btCollisionObject& o) {
        const btVector3 half = static_cast<const btBoxShape*>(o.getCollisionShape())->getHalfExtentsWithMargin();
        const btTransform& pose = o.getWorldTransform();
        // In the box's own frame the ray is a + t·d with t from 0 to 1 over the whole segment. A
        // rigid transform leaves t unchanged, so it serves directly as the hit fraction.
        const btVector3 a = pose.invXform(from), d = pose.invXform(to) - a;
        float lo = -1.0f, hi = 1.0f;  // from behind the start: a ray that starts inside ends with lo < 0
        int face = -1;
        if (!ClipToBox(a, d, half, lo, hi, face)) return;
        // With half extents of 1, a start at the centre and d = (10, 0, 0), the entry lies at t =
        // -0.1, behind the start, so the ray does not meet the box. An entry at or beyond the
        // closest hit so far is dropped too.
        if (face < 0 || lo < 0.0f || lo >= m_closestHitFraction) return;
        btVector3 normal(0, 0, 0);
        // The normal faces against the travel: moving towards +x, the ray enters through the -x
        // face.
        normal[face] = d[face] > 0 ? -1.0f : 1.0f;
        btCollisionWorld::LocalRayResult r(&o, nullptr, pose.getBasis() * normal, lo);
        addSingleResult(r, true);
    }
    // Treats the capsule as a core segment along `up` with a radius around it. The entry point is
    // the smallest valid t among the side and the two end spheres, which also discards sphere
    // crossings that lie within the capsule.
    void CastOnCapsule(btCollisionObject& o) {
        const auto* capsule = static_cast<const btCapsuleShape*>(o.getCollisionShape());
        const int up = capsule->getUpAxis();
        const float radius = capsule->getMargin(), halfHeight = capsule->getHalfHeight();
        const btTransform& pose = o.getWorldTransform();
        const btVector3 a = pose.invXform(from), d = pose.invXform(to) - a;
        btVector3 tip(0, 0, 0);
        tip[up] = halfHeight;
        // Outside: farther than the radius from the core segment.
        const float along = std::clamp(a[up], -halfHeight, halfHeight);
        btVector3 nearest(0, 0, 0);
        nearest[up] = along;
        if ((a - nearest).length2() <= radius * radius) return;
        float best = m_closestHitFraction;
        btVector3 normal;
        // The side: the circle across the axis, within the core's length.
        const int i = (up + 1) % 3, j = (up + 2) % 3;
        const float qa = d[i] * d[i] + d[j] * d[j];
        // A ray parallel to the axis cannot cross the side, and dividing by qa would fail; the end
        // spheres still get their turn.
        if (qa > 1e-12f) {
            const float qb = a[i] * d[i] + a[j] * d[j], qc = a[i] * a[i] + a[j] * a[j] - radius * radius;
            // Solves qa·t² + 2·qb·t + qc = 0, with the factor 2 cancelled out. For radius 0.5, a =
            // (-2, 0, 0), d = (4, 0, 0) and the axis along y: qa = 16, qb = -8, qc = 3.75, disc =
            // 4, so t = (8 - 2) / 16 = 0.375, which is the point x = -0.5.
            const float disc = qb * qb - qa * qc;
            if (disc >= 0.0f) {
                const float t = (-qb - std::sqrt(disc)) / qa;
                const btVector3 p = a + d * t;
                // The equation describes an endless cylinder, so crossings beyond the core's
                // length are left to the end spheres.
                if (t >= 0.0f && t < best && std::abs(p[up]) <= halfHeight) {
                    best = t;
                    normal = p;
                    normal[up] = 0.0f;
                }
            }
        }
        // The two round ends.
        for (const btVector3& centre : {tip, -tip}) {
            const btVector3 oc = a - centre;
            const float qb = oc.dot(d), qc = oc.length2() - radius * radius, dd = d.length2();
            const float disc = qb * qb - dd * qc;
            if (dd <= 1e-12f || disc < 0.0f) continue;
            const float t = (-qb - std::sqrt(disc)) / dd;
            if (t >= 0.0f && t < best) {
                best = t;
                normal = a + d * t - centre;
            }
        }
        // Nothing nearer was found. This must come before the normal is normalized, since it is
        // set only along with a smaller `best`.
        if (best >= m_closestHitFraction) return;
        btCollisionWorld::LocalRayResult r(&o, nullptr, pose.getBasis() * normal.normalized(), best);
        addSingleResult(r, true);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        ObjRec* rec = RecOf(r.m_collisionObject);
        if (!rec) return m_closestHitFraction;
        Collider* c = QueryCollider(scene, *rec, ChildIndex(*rec, r.m_localShapeInfo), mask);
        // Returning the unchanged fraction rejects the hit without shortening the ray, so objects
        // behind a filtered collider can still be found.
        if (!c) return m_closestHitFraction;
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Turned to face the start of the ray, so the normal always opposes the travel or is
        // perpendicular to it.
        if (n.dot(to - from) > 0) n = -n;  // back faces of meshes
        if (n.length2() > 0) n.normalize();
        if (all) {
            hits.push_back({c, r.m_hitFraction, n});
            return m_closestHitFraction;
        }
        if (!hits.empty() && r.m_hitFraction >= hits[0].fraction) return m_closestHitFraction;
        hits.assign(1, {c, r.m_hitFraction, n});
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        return r.m_hitFraction;
    }
};

// Gathers each collider that the probe penetrates, once, in the order contacts arrive. Several
// contact points may name the same collider, which is what `seen` is for.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const BulletScene& scene;
    const btCollisionObject* query;
    int mask;
    bool triggers;
    std::vector<Collider*> found;
    std::unordered_set<Collider*> seen;

    OverlapCollector(const BulletScene& s, const btCollisionObject* q, int m, bool t)
        : scene(s), query(q), mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return QueryCandidate(static_cast<btCollisionObject*>(p->m_clientObject), mask, triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Contact distance is negative when shapes penetrate. Only contacts deeper than
        // kOverlapDepth count, so shapes that merely touch are left out.
        if (cp.getDistance() >= -kOverlapDepth) return 0;
        // The probe may come as either of the two objects, so the other side and its child index
        // are picked by comparing pointers.
        bool queryFirst = w0->getCollisionObject() == query;
        ObjRec* rec = RecOf(queryFirst ? w1->getCollisionObject() : w0->getCollisionObject());
        if (!rec) return 0;
        Collider* c = QueryCollider(scene, *rec, queryFirst ? index1 : index0, mask);
        if (c && seen.insert(c).second) found.push_back(c);
        return 0;
    }
};
}  // namespace

bool PhysicsQueries::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                             int layerMask, QueryTriggerInteraction q) {
    float len = glm::length(direction);
    // A direction this short cannot be normalized reliably. Writing the distance test as a negated
    // ">" also turns away NaN.
    if (len < 1e-8f || !(maxDistance > 0.0f)) return false;
    // Must come before the cast, which reads Bullet's world as it stands at that moment.
    scene_.Flush();
    // An infinite distance would give an infinite end point, so the segment is capped. With a
    // reach of 50, a fraction of 0.2 becomes a distance of 10, whatever the length of the
    // direction passed in.
    float reach = std::min(maxDistance, kMaxReach);
    glm::vec3 d = direction / len;
    btVector3 from = Bt(origin), to = Bt(origin + d * reach);
    RayCollector cb(scene_, layerMask, HitsTriggers(q), false, from, to);
    scene_.dynamics.rayTest(from, to, cb);
    if (cb.hits.empty()) return false;
    auto& h = cb.hits[0];
    if (hit) *hit = MakeHit(h.collider, origin + d * (h.fraction * reach), Glm(h.normal), h.fraction * reach);
    return true;
}

std::vector<RaycastHit> PhysicsQueries::RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                                   float maxDistance, int layerMask, QueryTriggerInteraction q) {
    std::vector<RaycastHit> out;
    float len = glm::length(direction);
    if (len < 1e-8f || !(maxDistance > 0.0f)) return out;
    scene_.Flush();
    float reach = std::min(maxDistance, kMaxReach);
    glm::vec3 d = direction / len;
    btVector3 from = Bt(origin), to = Bt(origin + d * reach);
    RayCollector cb(scene_, layerMask, HitsTriggers(q), true, from, to);
    scene_.dynamics.rayTest(from, to, cb);
    // Sorting must come before duplicates are dropped: the first entry of each collider is then
    // its nearest hit, and the result stays in order of distance.
    std::sort(cb.hits.begin(), cb.hits.end(), [](auto& a, auto& b) { return a.fraction < b.fraction; });
    std::unordered_set<Collider*> seen;
    for (auto& h : cb.hits)
        if (seen.insert(h.collider).second)
            out.push_back(MakeHit(h.collider, origin + d * (h.fraction * reach), Glm(h.normal), h.fraction * reach));
    return out;
}

bool PhysicsQueries::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* hit,
                                float maxDistance, int layerMask, QueryTriggerInteraction q) {
    float len = glm::length(direction);
    if (len < 1e-8f || !(maxDistance > 0.0f) || !(radius > 0.0f)) return false;
    scene_.Flush();
    float reach = std::min(maxDistance, kMaxReach);
    glm::vec3 d = direction / len;
    struct Cb : btCollisionWorld::ConvexResultCallback {
        const BulletScene& scene;
        int mask;
        bool triggers;
        btVector3 dir;
        Collider* collider = nullptr;
        btVector3 point, normal;
        Cb(const BulletScene& s, int m, bool t, const btVector3& d) : scene(s), mask(m), triggers(t), dir(d) {}
        bool needsCollision(btBroadphaseProxy* p) const override {
            return QueryCandidate(static_cast<btCollisionObject*>(p->m_clientObject), mask, triggers);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
            ObjRec* rec = RecOf(r.m_hitCollisionObject);
            if (!rec) return m_closestHitFraction;
            Collider* c = QueryCollider(scene, *rec, ChildIndex(*rec, r.m_localShapeInfo), mask);
            // Sweep results may arrive in any order, so a farther one must not replace the hit
            // already kept.
            if (!c || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
            btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                        : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            if (n.dot(dir) > 0) n = -n;
            collider = c;
            point = r.m_hitPointLocal;
            normal = n.length2() > 0 ? n.normalized() : n;
            m_closestHitFraction = r.m_hitFraction;
            return r.m_hitFraction;
        }
    } cb(scene_, layerMask, HitsTriggers(q), Bt(d));
    btSphereShape sphere(radius);
    scene_.dynamics.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), Bt(origin)),
                                    btTransform(btQuaternion::getIdentity(), Bt(origin + d * reach)), cb, 0.0f);
    if (!cb.collider) return false;
    // The distance is how far the sphere's centre travels, not how far the contact point is. A
    // sphere of radius 0.5 sent straight at a wall 10 away reports 9.5.
    if (hit) *hit = MakeHit(cb.collider, Glm(cb.point), Glm(cb.normal), cb.m_closestHitFraction * reach);
    return true;
}

std::vector<Collider*> PhysicsQueries::Overlap(btCollisionShape& shape, const btTransform& where, int mask,
                                               QueryTriggerInteraction q) {
    scene_.Flush();
    // The probe is never added to the world and carries no user pointer, so it has no record of
    // its own.
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(where);
    OverlapCollector cb(scene_, &probe, mask, HitsTriggers(q));
    scene_.dynamics.contactTest(&probe, cb);
    // A member of a local object is not moved implicitly on return; without std::move the list
    // would be copied.
    return std::move(cb.found);
}

std::vector<Collider*> PhysicsQueries::OverlapSphere(const glm::vec3& center, float radius, int layerMask,
                                                     QueryTriggerInteraction q, bool firstOnly) {
    if (!(radius > 0.0f)) return {};
    btSphereShape sphere(radius);
    auto found = Overlap(sphere, btTransform(btQuaternion::getIdentity(), Bt(center)), layerMask, q);
    // The full contact test has already run by now; firstOnly merely trims the list to one entry,
    // which need not be the nearest.
    if (firstOnly && found.size() > 1) found.erase(found.begin() + 1, found.end());
    return found;
}

std::vector<Collider*> PhysicsQueries::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                                  const glm::quat& orientation, int layerMask,
                                                  QueryTriggerInteraction q, bool firstOnly) {
    // Negative extents are taken by size, and flat boxes are thickened to a half extent of 0.001
    // so that they keep some volume.
    glm::vec3 h = glm::max(glm::abs(halfExtents), glm::vec3(1e-3f));
    btBoxShape box(Bt(h));
    // The margin is kept to at most half the smallest extent, so a thin box still has a core
    // inside it. With h = (1, 0.05, 1) it becomes 0.025 instead of 0.04.
    box.setMargin(std::min(0.04f, 0.5f * std::min({h.x, h.y, h.z})));
    auto found = Overlap(box, Pose(center, glm::normalize(orientation)), layerMask, q);
    if (firstOnly && found.size() > 1) found.erase(found.begin() + 1, found.end());
    return found;
}

}  // namespace engine::physics_detail
