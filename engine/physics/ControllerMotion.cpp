/*
 * Moves a capsule controller by sweeping it through the Bullet world instead of simulating it.
 * Move brings the scene up to date, pushes the capsule out of overlaps, then travels up, sideways
 * and down in that order, each leg stopping a skin short of what it meets. A sideways leg blocked
 * on the ground is tried again from step height, and the better of the two is kept. One
 * ControllerFilter decides what counts as an obstacle for the sweeps, the push-outs and the ground
 * probe. The final pose goes to the collision object, the transform and the scene's record
 * together.
 */
#include "engine/physics/ControllerMotion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "engine/core/Time.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/BulletScene.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics_detail {

namespace {

// What a controller's sweeps and push-outs may touch.
struct ControllerFilter {
    const btCollisionObject* self;
    const Transform* owner;
    // Bit n set means that layer n can block.
    std::uint32_t layers;

    bool Blocks(const btCollisionObject* o) const {
        if (o == self || !o->hasContactResponse()) return false;
        ObjRec* rec = RecOf(o);
        if (!rec) return false;
        if (rec->kind == Kind::Trigger || (rec->kind == Kind::Body && !rec->kinematic)) return false;
        if (!((layers >> rec->layer) & 1u)) return false;
        // A body may carry several colliders, so its own transform stands for them all; any other
        // record is judged by its first collider.
        const Transform* t = rec->kind == Kind::Body ? rec->body->transform() : rec->colliders[0]->transform();
        return !t->IsChildOf(owner);  // what it carries does not block it
    }
};

struct SweepResult {
    bool hit = false;
    // How far the capsule may go; without a hit this is the full length asked for, and the fields
    // below keep their defaults.
    float travel = 0.0f;
    float distance = 0.0f;  // to what was met
    glm::vec3 normal{0.0f};
    glm::vec3 point{0.0f};
};

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    const ControllerFilter& filter;
    btVector3 dir;
    SweepCallback(const ControllerFilter& f, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), filter(f), dir(to - from) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return filter.Blocks(static_cast<btCollisionObject*>(p->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Returning the current closest fraction leaves the result as it was. Without this, a
        // capsule touching a surface could be stopped by it while moving off or along it.
        if (n.dot(dir) >= 0) return m_closestHitFraction;  // moving away from it
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
    }
};

// Sweeps `len` along dir plus the skin; travel stops a skin short of what it meets.
SweepResult Sweep(BulletScene& scene, const ControllerFilter& f, btConvexShape* shape, const glm::vec3& from,
                  const glm::vec3& dir, float len, float skin) {
    SweepResult out;
    out.travel = len;
    // dir must have unit length. With len 1 and skin 0.08 the sweep covers 1.08; a hit at fraction
    // 0.5 gives distance 0.54 and travel 0.46. A hit nearer than the skin gives travel 0, never a
    // step back.
    float dist = len + skin;
    btVector3 a = Bt(from), b = Bt(from + dir * dist);
    SweepCallback cb(f, a, b);
    scene.dynamics.convexSweepTest(shape, btTransform(btQuaternion::getIdentity(), a),
                                   btTransform(btQuaternion::getIdentity(), b), cb, 0.0f);
    if (!cb.hasHit()) return out;
    out.hit = true;
    out.distance = cb.m_closestHitFraction * dist;
    out.travel = std::clamp(out.distance - skin, 0.0f, len);
    btVector3 n = cb.m_hitNormalWorld;
    // A zero normal is left alone, since normalizing it would divide by zero.
    if (n.length2() > 0) n.normalize();
    out.normal = Glm(n);
    out.point = Glm(cb.m_hitPointWorld);
    return out;
}

void PlaceController(BulletScene& scene, ObjRec& rec, const glm::vec3& centre) {
    rec.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(centre)));
    // The broadphase keeps its own box for the object, so it has to be refreshed for other queries
    // to find the controller at its new place.
    scene.dynamics.updateSingleAabb(rec.object.get());
}

// Pushes the capsule out of anything it was left inside (a moved obstacle, a teleport).
glm::vec3 Recover(BulletScene& scene, ObjRec& rec, const ControllerFilter& f, glm::vec3 centre) {
    struct Push : btCollisionWorld::ContactResultCallback {
        const ControllerFilter& filter;
        std::vector<std::pair<const btCollisionObject*, btVector3>> deepest;  // in the order met
        explicit Push(const ControllerFilter& fl) : filter(fl) {}
        bool needsCollision(btBroadphaseProxy* p) const override {
            return filter.Blocks(static_cast<btCollisionObject*>(p->m_clientObject));
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper* w1, int, int) override {
            float d = cp.getDistance();
            // Distance is negative inside an overlap, so this skips contacts that are apart or
            // overlap by no more than kOverlapDepth.
            if (d >= -kOverlapDepth) return 0;
            bool selfFirst = w0->getCollisionObject() == filter.self;
            const btCollisionObject* other = selfFirst ? w1->getCollisionObject() : w0->getCollisionObject();
            // The normal points from the second object towards the first, so the sign depends on
            // which one is the controller. At d = -0.1 the push is 0.1 along the normal when it is
            // first, and 0.1 against it when second.
            btVector3 push = cp.m_normalWorldOnB * (selfFirst ? -d : d);
            // One push is kept for each object, the deepest. Adding up every contact of a single
            // obstacle would throw the capsule out by several times the depth.
            auto it = std::find_if(deepest.begin(), deepest.end(), [&](auto& e) { return e.first == other; });
            if (it == deepest.end())
                deepest.emplace_back(other, push);
            else if (push.length2() > it->second.length2())
                it->second = push;
            return 0;
        }
    };
    // A push out of one obstacle can lead into another, so the test is repeated, up to four times.
    // The object is placed anew each round because contactTest reads its transform. Opposite
    // pushes that cancel out also end the loop.
    for (int i = 0; i < 4; ++i) {
        PlaceController(scene, rec, centre);
        Push cb(f);
        scene.dynamics.contactTest(rec.object.get(), cb);
        btVector3 total(0, 0, 0);
        for (auto& [o, p] : cb.deepest) total += p;
        if (total.length2() < 1e-12f) break;
        centre += Glm(total);
    }
    return centre;
}

// One controller move in the making: the capsule's shape, what it may touch, and its limits.
struct Mover {
    BulletScene& scene;
    const ControllerFilter& filter;
    btConvexShape* shape;
    float skin;
    float minUp;       // the least upward normal component that can be stood on
    float bottom;      // the capsule's lowest point when the move began
    float stepOffset;

    // A capsule meets a ledge's top edge with a tilted normal: what counts is the surface under the
    // contact, if that is no higher than a step.
    bool Standable(const SweepResult& s, const glm::vec3& centre) const {
        // A surface gentle enough passes at once. Otherwise the contact must face upwards and lie
        // within a step of the starting bottom: with bottom 0 and stepOffset 0.3, a contact at
        // 0.25 is probed and one at 0.31 is refused.
        if (s.normal.y >= minUp) return true;
        if (s.normal.y <= 0.0f || s.point.y - bottom > stepOffset + 1e-3f) return false;
        glm::vec3 out(s.point.x - centre.x, 0.0f, s.point.z - centre.z);
        out = glm::length(out) > 1e-5f ? glm::normalize(out) * 0.01f : glm::vec3(0.0f);
        // The ray starts 0.05 above the contact and ends 0.10 below it, shifted 0.01 away from the
        // capsule's axis so that it lands on the ledge's top and not on its edge.
        btVector3 from = Bt(s.point + out + glm::vec3(0, 0.05f, 0)), to = from - btVector3(0, 0.15f, 0);
        struct Probe : btCollisionWorld::ClosestRayResultCallback {
            const ControllerFilter& f;
            Probe(const ControllerFilter& fl, const btVector3& a, const btVector3& b)
                : ClosestRayResultCallback(a, b), f(fl) {}
            bool needsCollision(btBroadphaseProxy* p) const override {
                return f.Blocks(static_cast<btCollisionObject*>(p->m_clientObject));
            }
        } probe(filter, from, to);
        scene.dynamics.rayTest(from, to, probe);
        return probe.hasHit() && probe.m_hitNormalWorld.normalized().y() >= minUp;
    }

    // Sideways along what is in the way; walls, and anything met above `wallAbove`, are met as vertical.
    glm::vec3 Slide(glm::vec3 pos, const glm::vec3& horiz, float wallAbove, bool& blocked) const {
        blocked = false;
        glm::vec3 remaining = horiz;
        for (int i = 0; i < 4; ++i) {
            float len = glm::length(remaining);
            if (len < 1e-6f) break;
            glm::vec3 dir = remaining / len;
            SweepResult s = Sweep(scene, filter, shape, pos, dir, len, skin);
            pos += dir * s.travel;
            if (!s.hit) break;
            glm::vec3 n = s.normal;
            // Flattening the normal keeps the capsule from being driven up a steep face. A
            // walkable slope keeps its tilt, so the rest of the motion follows it uphill.
            if (n.y < minUp || s.point.y > wallAbove) {
                blocked = true;
                n.y = 0.0f;
                // A normal with no sideways part gives no direction to slide in; using -dir
                // cancels the rest of the motion and ends the loop.
                n = glm::length(n) > 1e-6f ? glm::normalize(n) : -dir;
            }
            glm::vec3 rest = dir * (len - s.travel);
            // Removes the part going into the surface: a rest of (1, 0, 1) against a wall with
            // normal (-1, 0, 0) leaves (0, 0, 1).
            remaining = rest - glm::dot(rest, n) * n;
            if (glm::dot(remaining, horiz) <= 0.0f) break;  // never turn back on the intended move
        }
        return pos;
    }

    // Down by `dist` (at least probing a skin's depth); lands on what can be stood on, slides down
    // what cannot.
    glm::vec3 Down(glm::vec3 pos, float dist, bool& grounded, bool& sides) const {
        grounded = sides = false;
        glm::vec3 down(0.0f, -dist, 0.0f);
        for (int i = 0; i < 3; ++i) {
            float len = glm::length(down);
            // With dist 0 there is no direction to derive, so straight down is used and the sweep
            // still covers the skin. That is how ground is found on a level move.
            glm::vec3 dir = len > 1e-7f ? down / len : glm::vec3(0, -1, 0);
            SweepResult s = Sweep(scene, filter, shape, pos, dir, len, skin);
            pos += dir * s.travel;
            if (!s.hit) break;
            if (Standable(s, pos)) {
                grounded = true;
                // Landed closer than the skin (after sliding up an edge): lift back to a skin's height.
                if (s.distance < skin)
                    pos.y += Sweep(scene, filter, shape, pos, {0, 1, 0}, skin - s.distance, 0.0f).travel;
                break;
            }
            sides = true;
            glm::vec3 rest = dir * (len - s.travel);
            // Too steep to stand on: what is left of the fall is turned along the surface and
            // tried again. sides stays set even if a later round finds ground.
            down = rest - glm::dot(rest, s.normal) * s.normal;
            if (glm::length(down) < 1e-6f) break;
        }
        return pos;
    }
};

}  // namespace

std::optional<ControllerState> ControllerMotion::Move(CharacterController& cc, const glm::vec3& motion) {
    scene_.Flush();
    auto it = scene_.singles.find(&cc);
    // Flush may find nothing to sync, so a changed size is caught here by comparing descriptions.
    // The iterator is looked up again because the rebuild replaces the record.
    if (it != scene_.singles.end() && it->second->descs[0] != Describe(cc)) {
        scene_.RemoveSingle(&cc);
        scene_.BuildSingle(&cc, Kind::Controller, nullptr, Describe(cc));
        it = scene_.singles.find(&cc);
    }
    Transform* t = cc.transform();
    if (it == scene_.singles.end() || !it->second->object) {
        t->Translate(motion);
        return std::nullopt;
    }
    ObjRec& rec = *it->second;
    const ShapeDesc& d = rec.descs[0];
    glm::vec3 offset = t->rotation() * d.offset;
    glm::vec3 start = t->position() + offset;
    // Masking with 31 keeps the layer within the 32 bits of the mask.
    ControllerFilter f{rec.object.get(), t,
                       static_cast<std::uint32_t>(Physics::GetLayerCollisionMask(cc.gameObject()->layer & 31))};
    glm::vec3 pos = Recover(scene_, rec, f, start);
    // The skin is held between 0.001 and half the radius. A slopeLimit of 45 gives minUp of about
    // 0.7070, a little under the cosine, so that a slope right at the limit still counts. The
    // bottom is taken after Recover, so step heights are measured from the corrected position.
    Mover m{scene_,
            f,
            static_cast<btConvexShape*>(rec.object->getCollisionShape()),
            std::clamp(cc.skinWidth, 0.001f, 0.5f * d.dims.x),
            std::cos(glm::radians(std::clamp(cc.slopeLimit, 0.0f, 90.0f))) - 1e-4f,
            pos.y - d.dims.y - d.dims.x,
            std::max(cc.stepOffset, 0.0f)};

    CollisionFlags flags = CollisionFlags::None;
    glm::vec3 horiz(motion.x, 0.0f, motion.z);
    // Rising comes before the sideways leg, so a jump can clear a ledge within the same move.
    if (motion.y > 0.0f) {
        SweepResult up = Sweep(scene_, f, m.shape, pos, {0, 1, 0}, motion.y, m.skin);
        pos.y += up.travel;
        if (up.hit) flags |= CollisionFlags::Above;
    }
    float downMotion = std::max(-motion.y, 0.0f);

    bool blocked = false, grounded = false, sides = false;
    glm::vec3 base = pos;
    pos = m.Slide(base, horiz, std::numeric_limits<float>::max(), blocked);
    bool stepped = false;
    // isGrounded still holds the previous move's result here, so steps are not climbed from
    // mid-air.
    if (blocked && cc.isGrounded() && m.stepOffset > 0.0f) {
        // Blocked on the ground: try again lifted by the step height, and keep it if it gets further
        // and lands on something to stand on.
        SweepResult up = Sweep(scene_, f, m.shape, base, {0, 1, 0}, m.stepOffset, m.skin);
        bool stepBlocked = false, stepGround = false, stepSides = false;
        // Starts from base, not from the blocked slide. Anything met higher than one step above
        // the bottom counts as a wall, so the lift cannot be used to climb onto something taller.
        glm::vec3 over = m.Slide(base + glm::vec3(0, up.travel, 0), horiz, m.bottom + m.stepOffset, stepBlocked);
        // Going down takes back the lift as well as the fall asked for: lifted 0.3 with a fall of
        // 0.05, it may drop 0.35, and stops sooner on a step.
        glm::vec3 landed = m.Down(over, up.travel + downMotion, stepGround, stepSides);
        auto progress = [&](const glm::vec3& p) { return glm::length(glm::vec2(p.x - base.x, p.z - base.z)); };
        // The small margin leaves the plain slide in place when both get equally far.
        if (stepGround && progress(landed) > progress(pos) + 1e-5f) {
            pos = landed;
            stepped = true;
            grounded = true;
            blocked = stepBlocked;
            sides = stepSides;
        }
    }
    // A taken step has already done its downward leg, so running this too would apply the fall
    // twice.
    if (!stepped) pos = m.Down(pos, downMotion, grounded, sides);
    if (blocked || sides) flags |= CollisionFlags::Sides;
    if (grounded) flags |= CollisionFlags::Below;

    PlaceController(scene_, rec, pos);
    // Takes off the offset added to find the capsule's centre, then reads the pose back so that
    // the record matches the transform.
    t->SetPosition(pos - offset);
    rec.pos = t->position();
    rec.rot = t->rotation();
    // Measured from before Recover, so a push-out counts as travel. A zero frame time gives zero
    // velocity instead of a division by zero.
    return ControllerState{flags, grounded, Time::deltaTime > 0.0f ? (pos - start) / Time::deltaTime : glm::vec3(0.0f)};
}

}  // namespace engine::physics_detail
