/*
 * Runs the Bullet simulation behind a World and carries requests and results between it and the
 * components. Adding or removing a component edits the scene's sets and lists and marks it dirty,
 * which the next scene.Sync acts on. In the fixed-step phase, Simulate syncs, hands over pending
 * requests, steps, copies poses back and updates triggers, in that order. Triggers, queries and
 * controllers all work on the same BulletScene. Its records keep the last pose exchanged with each
 * transform, so that changes made by game code can be told from the simulation's own output.
 */
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/BulletScene.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ControllerMotion.h"
#include "engine/physics/PhysicsQueries.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/TriggerTracker.h"

namespace engine {

using namespace physics_detail;

// The scene and what works on it. The step's hand-over of forces and poses lives here: it reads
// the bodies' pending requests, which only PhysicsWorld may see.
struct PhysicsWorld::Impl {
    // Must stay the first member: the three below are constructed from it, and it has to be
    // destroyed after them.
    BulletScene scene;
    TriggerTracker triggers{scene};
    PhysicsQueries queries{scene};
    ControllerMotion controllers{scene};

    // Before the step: requested poses, velocities, forces and sleep go to the Bullet bodies.
    void ApplyPending();
    // After the step: dynamic bodies (and kinematic ones sent by MovePosition) write their pose back.
    void WriteBack();

    void Simulate(float dt) {
        // A zero or negative step does nothing at all, so pending requests stay queued for the
        // next real one.
        if (dt <= 0.0f) return;
        // Comes before ApplyPending so that newly added bodies have their records and a switch
        // between kinematic and dynamic is already in place when forces are applied.
        scene.Sync();
        ApplyPending();
        scene.Step(dt);
        WriteBack();
        // Runs after WriteBack, which moves the triggers that ride on bodies; earlier, overlaps
        // would be taken at the old poses.
        triggers.Update();
    }
};

// Hands each body's queued requests to Bullet and clears them, so that a request acts in one step
// only.
void PhysicsWorld::Impl::ApplyPending() {
    for (Rigidbody* rb : scene.bodies) {
        auto it = scene.bodyRecs.find(rb);
        btRigidBody* body = it == scene.bodyRecs.end() ? nullptr : it->second->rigid();
        // Without a Bullet body, forces are dropped so that they don't pile up. Velocity, move and
        // sleep requests are not cleared here and wait until the body exists.
        if (!body) {
            rb->pendingForce_ = rb->pendingImpulse_ = rb->pendingTorque_ = rb->pendingAngularImpulse_ = glm::vec3(0.0f);
            continue;
        }
        ObjRec& rec = *it->second;
        if (rb->movePosition_ || rb->moveRotation_) {
            // The half that was not requested comes from the last recorded pose, so MovePosition
            // alone keeps the rotation.
            glm::vec3 p = rb->movePosition_.value_or(rec.pos);
            glm::quat q = rb->moveRotation_.value_or(rec.rot);
            // The offset leads from the object's pose to the Bullet body's pose, and WriteBack
            // undoes it. With an offset of (0, 1, 0) and no rotation, a request for (5, 0, 0) puts
            // the body at (5, 1, 0).
            btTransform world = Pose(p, q) * rec.offset;
            if (rec.kinematic) {
                rec.motion->setWorldTransform(world);  // Bullet moves it there over the step
                // Tells WriteBack to copy this pose to the transform once; otherwise a kinematic
                // body's transform is left alone.
                rec.moveWrite = true;
            } else {
                body->setWorldTransform(world);
                // Bullet derives motion state poses from the interpolation transform, so leaving
                // the old one would bring back the place the body just left.
                body->setInterpolationWorldTransform(world);
                body->activate(true);
                // Refreshes the broadphase bounds at once, since the body jumped outside a
                // simulation step.
                scene.dynamics.updateSingleAabb(body);
            }
            rec.pos = p;
            rec.rot = q;
            rb->movePosition_.reset();
            rb->moveRotation_.reset();
        }
        if (!rec.kinematic) {
            // Velocities are set before impulses because setting replaces while an impulse adds.
            // Velocity 5 and an impulse of 4 along the same axis on a mass of 2 give 7; the other
            // way round the impulse would be lost.
            if (rb->pendingVelocity_) body->setLinearVelocity(Bt(*rb->pendingVelocity_));
            if (rb->pendingAngularVelocity_) body->setAngularVelocity(Bt(*rb->pendingAngularVelocity_));
            if (rb->pendingForce_ != glm::vec3(0.0f)) body->applyCentralForce(Bt(rb->pendingForce_));
            if (rb->pendingImpulse_ != glm::vec3(0.0f)) body->applyCentralImpulse(Bt(rb->pendingImpulse_));
            if (rb->pendingTorque_ != glm::vec3(0.0f)) body->applyTorque(Bt(rb->pendingTorque_));
            if (rb->pendingAngularImpulse_ != glm::vec3(0.0f)) body->applyTorqueImpulse(Bt(rb->pendingAngularImpulse_));
            // Forces alone don't wake a sleeping Bullet body, so anything applied above must also
            // activate it. A requested velocity counts even when it is zero, because only its
            // presence is tested.
            bool pushed = rb->pendingVelocity_ || rb->pendingAngularVelocity_ || rb->pendingForce_ != glm::vec3(0.0f) ||
                          rb->pendingImpulse_ != glm::vec3(0.0f) || rb->pendingTorque_ != glm::vec3(0.0f) ||
                          rb->pendingAngularImpulse_ != glm::vec3(0.0f);
            if (pushed) body->activate(true);
            // Handled after the activation above, so a sleep request wins over a push made for the
            // same step.
            if (rb->sleepRequest_ == Rigidbody::SleepRequest::Sleep) {
                body->setLinearVelocity(btVector3(0, 0, 0));
                body->setAngularVelocity(btVector3(0, 0, 0));
                body->setActivationState(ISLAND_SLEEPING);
            } else if (rb->sleepRequest_ == Rigidbody::SleepRequest::Wake) {
                body->activate(true);
            }
        }
        // Kinematic bodies get here too: their requests are thrown away, not saved until they turn
        // dynamic.
        rb->pendingVelocity_.reset();
        rb->pendingAngularVelocity_.reset();
        rb->pendingForce_ = rb->pendingImpulse_ = rb->pendingTorque_ = rb->pendingAngularImpulse_ = glm::vec3(0.0f);
        rb->sleepRequest_ = Rigidbody::SleepRequest::None;
    }
}

// Copies simulated poses to the transforms and records them, then moves the separate trigger
// objects whose transforms changed as a result.
void PhysicsWorld::Impl::WriteBack() {
    for (Rigidbody* rb : scene.bodies) {
        auto it = scene.bodyRecs.find(rb);
        if (it == scene.bodyRecs.end()) continue;
        ObjRec& rec = *it->second;
        btRigidBody* body = rec.rigid();
        if (!body) continue;
        Transform* t = rb->transform();
        if (rec.kinematic) {
            if (!rec.moveWrite) continue;
            rec.moveWrite = false;
            t->SetPosition(rec.pos);
            t->SetRotation(rec.rot);
        } else {
            const btTransform& world = body->getWorldTransform();
            // An exact comparison, so a body that has not moved since the last write leaves its
            // transform untouched.
            if (world == rec.lastWritten) continue;
            rec.lastWritten = world;
            btTransform pose = world * rec.offset.inverse();
            t->SetPosition(Glm(pose.getOrigin()));
            // The quaternion is derived from a rotation matrix; normalizing keeps rounding errors
            // out of the transform.
            t->SetRotation(glm::normalize(Glm(pose.getRotation())));
        }
        // Read back what the transform holds, so the next sync sees no hand-made change.
        rec.pos = t->position();
        rec.rot = t->rotation();
    }
    // Triggers riding on bodies follow them before overlaps are taken.
    for (const BulletScene::TriggerEntry& t : scene.triggers) {
        ObjRec& rec = *t.rec;
        if (!rec.body) continue;
        Collider* c = t.collider;
        glm::vec3 p = c->transform()->position();
        glm::quat q = c->transform()->rotation();
        // Needs the final transforms of the bodies, hence the separate loop. A trigger still at
        // its recorded pose is skipped.
        if (p != rec.pos || q != rec.rot) scene.PlaceSingle(rec, p, q);
    }
}
// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World&) : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Run(Phase phase) {
    if (phase == Phase::FixedStep) Simulate(Time::fixedDeltaTime);
}

void PhysicsWorld::Simulate(float dt) { impl_->Simulate(dt); }
// Brings the scene up to date without advancing time or applying pending requests.
void PhysicsWorld::SyncTransforms() { impl_->scene.Sync(); }

void PhysicsWorld::OnComponentDestroyed(Component* c) {
    BulletScene& s = impl_->scene;
    if (auto* col = FastCast<Collider>(c)) {
        if (s.enabledColliders.count(col)) RemoveCollider(col);
        // Also reached for a collider that was already disabled. For an enabled one RemoveCollider
        // has just made the same call, so RemoveSingle must accept a collider it no longer knows.
        s.RemoveSingle(col);
    } else if (auto* rb = FastCast<Rigidbody>(c)) {
        if (s.enabledBodies.count(rb)) RemoveBody(rb);
        s.RemoveBodyRec(rb);
        s.wanted.erase(rb);
    }
}

void PhysicsWorld::AddCollider(Collider* c) {
    BulletScene& s = impl_->scene;
    // The set rejects a second registration, which keeps duplicates out of the list; both must be
    // changed together.
    if (!s.enabledColliders.insert(c).second) return;
    s.colliders.push_back(c);
    s.dirty = true;
}

void PhysicsWorld::RemoveCollider(Collider* c) {
    BulletScene& s = impl_->scene;
    if (!s.enabledColliders.erase(c)) return;
    auto& v = s.colliders;
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    s.RemoveSingle(c);
    s.dirty = true;
    // A part of a body: rebuild the body without it now, so nothing keeps a pointer to it.
    for (auto& [rb, rec] : s.bodyRecs)
        if (std::find(rec->colliders.begin(), rec->colliders.end(), c) != rec->colliders.end()) {
            // Must come after the collider has left the list and the scene is marked dirty, or the
            // rebuild could still include it. One sync covers the whole scene, and the loop has to
            // end here because syncing may change bodyRecs while it is being walked.
            s.Sync();
            break;
        }
    impl_->triggers.ExitAll(c);
}

void PhysicsWorld::AddBody(Rigidbody* rb) {
    BulletScene& s = impl_->scene;
    if (!s.enabledBodies.insert(rb).second) return;
    s.bodies.push_back(rb);
    s.dirty = true;
}

// Drops the Bullet record at once but, unlike RemoveCollider, leaves the rest to the next sync.
void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    BulletScene& s = impl_->scene;
    if (!s.enabledBodies.erase(rb)) return;
    auto& v = s.bodies;
    v.erase(std::remove(v.begin(), v.end(), rb), v.end());
    s.RemoveBodyRec(rb);
    s.dirty = true;
}

CollisionFlags PhysicsWorld::MoveController(CharacterController& cc, const glm::vec3& motion) {
    std::optional<ControllerState> moved = impl_->controllers.Move(cc, motion);
    // When no move took place, the controller keeps the flags, grounded state and velocity of its
    // previous move, although None is returned.
    if (!moved) return CollisionFlags::None;
    cc.flags_ = moved->flags;
    cc.grounded_ = moved->grounded;
    cc.velocity_ = moved->velocity;
    return moved->flags;
}

// Reads the Bullet body, so a velocity requested since the last step does not show yet. A
// component without a body reports zero. The const_cast only serves the lookup, as the map is
// keyed by non-const pointers.
glm::vec3 PhysicsWorld::BodyVelocity(const Rigidbody& rb, bool angular) const {
    const auto& recs = impl_->scene.bodyRecs;
    auto it = recs.find(const_cast<Rigidbody*>(&rb));
    if (it == recs.end()) return glm::vec3(0.0f);
    btRigidBody* b = it->second->rigid();
    if (!b) return glm::vec3(0.0f);
    return Glm(angular ? b->getAngularVelocity() : b->getLinearVelocity());
}

// A component without a Bullet body counts as awake.
bool PhysicsWorld::BodySleeping(const Rigidbody& rb) const {
    const auto& recs = impl_->scene.bodyRecs;
    auto it = recs.find(const_cast<Rigidbody*>(&rb));
    if (it == recs.end()) return false;
    btRigidBody* b = it->second->rigid();
    return b && b->getActivationState() == ISLAND_SLEEPING;
}

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                           int layerMask, QueryTriggerInteraction q) {
    return impl_->queries.Raycast(origin, direction, hit, maxDistance, layerMask, q);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                                 float maxDistance, int layerMask, QueryTriggerInteraction q) {
    return impl_->queries.RaycastAll(origin, direction, maxDistance, layerMask, q);
}

bool PhysicsWorld::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* hit,
                              float maxDistance, int layerMask, QueryTriggerInteraction q) {
    return impl_->queries.SphereCast(origin, radius, direction, hit, maxDistance, layerMask, q);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const glm::vec3& center, float radius, int layerMask,
                                                   QueryTriggerInteraction q, bool firstOnly) {
    return impl_->queries.OverlapSphere(center, radius, layerMask, q, firstOnly);
}

std::vector<Collider*> PhysicsWorld::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                                const glm::quat& orientation, int layerMask,
                                                QueryTriggerInteraction q, bool firstOnly) {
    return impl_->queries.OverlapBox(center, halfExtents, orientation, layerMask, q, firstOnly);
}

// Counts Bullet objects, not components: a body made of several colliders is one object.
std::size_t PhysicsWorld::objectCount() const {
    return static_cast<std::size_t>(impl_->scene.dynamics.getNumCollisionObjects());
}

std::size_t PhysicsWorld::overlapCount() const { return impl_->triggers.count(); }

}  // namespace engine
