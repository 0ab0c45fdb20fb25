/*
 * Keeps a Bullet world in line with the engine's colliders and rigid bodies, and steps it. Sync
 * compares each listed component with the record last built from it, then leaves, moves or
 * rebuilds the Bullet object. Colliders on an enabled body are merged into one Bullet body; static
 * shapes, triggers and controllers each get an object of their own. A record owns its object and
 * shapes while Bullet holds plain pointers to them, so an object must leave the world before its
 * record is destroyed. Step reads no components, so a change to one reaches the simulation only
 * through Sync.
 */
#include "engine/physics/BulletScene.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/BulletMath.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics_detail {

namespace {

// While the world steps, pairs with a trigger are skipped: triggers are dispatched on their own.
bool g_skipTriggerPairs = false;

// Bullet calls this for each overlapping pair before it computes contacts. Triggers are recognised
// by their missing contact response, the flag BuildSingle sets on them. Outside Step the flag is
// down, so collision passes run then do see trigger pairs.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    if (g_skipTriggerPairs) {
        auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (!a->hasContactResponse() || !b->hasContactResponse()) return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Local poses are worked out anew from world poses on each sync and carry rounding noise; an exact
// compare would rebuild bodies for nothing. The tolerance is 1e-5 units of distance and about a
// thousandth of a radian. The dot product is taken absolute because q and -q are the same
// rotation.
bool SamePose(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-10f &&
           std::abs(a.getRotation().dot(b.getRotation())) > 1.0f - 1e-7f;
}

// Layers wrap into 0 to 31, so layer 33 gives bit 1, the value 2. Pairs are not decided by this
// group: the filter callback replaces Bullet's own group and mask test.
int Group(int layer) { return static_cast<int>(1u << (layer & 31)); }

}  // namespace

// Triggers meet bodies and controllers freely, but a static shape or another trigger only when a
// body is involved, so two fixed areas never form a pair. Without a trigger, at least one side
// must be a non-kinematic body: kinematic against static gives false.
bool BulletScene::LayerFilter::Interacts(const ObjRec& a, const ObjRec& b) {
    if (a.kind == Kind::Trigger || b.kind == Kind::Trigger) {
        const ObjRec& t = a.kind == Kind::Trigger ? a : b;
        const ObjRec& o = &t == &a ? b : a;
        if (t.body && t.body == o.body) return false;  // parts of one body never meet
        if (o.kind == Kind::Static) return t.body != nullptr;
        if (o.kind == Kind::Trigger) return t.body || o.body;
        return true;
    }
    return (a.kind == Kind::Body && !a.kinematic) || (b.kind == Kind::Body && !b.kinematic);
}

// Bullet asks this when a pair forms and then keeps the pair, so a later change of layer or mask
// has no effect until the object is re-added (see ReAdd).
bool BulletScene::LayerFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    ObjRec* a = RecOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    ObjRec* b = RecOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (!a || !b) return true;
    if (!Interacts(*a, *b)) return false;
    // With a on layer 3 and b on layer 5 this tests bit 5 of collides[3]. Only a's row is read and
    // Bullet chooses which proxy comes first, so the table has to be symmetric.
    return (collides[a->layer] >> b->layer) & 1u;
}

BulletScene::BulletScene() {
    dispatcher.setNearCallback(&NearCallback);
    // Without this callback the ghost objects used for triggers would never have their own overlap
    // lists filled.
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    dynamics.setForceUpdateAllAabbs(false);  // static shapes only change when we move them
    dynamics.setGravity(Bt(gravity));
}

BulletScene::~BulletScene() {
    // The world holds plain pointers, so every object is taken out before clearing the maps frees
    // it. Bullet passes a rigid body given to removeCollisionObject on to removeRigidBody.
    for (auto& [c, rec] : singles)
        if (rec->object) dynamics.removeCollisionObject(rec->object.get());
    for (auto& [rb, rec] : bodyRecs)
        if (rec->object) dynamics.removeCollisionObject(rec->object.get());
    singles.clear();
    bodyRecs.clear();
}

void BulletScene::Step(float dt) {
    g_skipTriggerPairs = true;
    // Zero substeps makes Bullet advance by exactly dt in a single step, with no time left over
    // and no interpolation; the caller decides the step length.
    dynamics.stepSimulation(dt, 0, dt);
    g_skipTriggerPairs = false;
}

// ----- adding and removing objects

void BulletScene::AddToWorld(ObjRec& rec) {
    // A record whose shape could not be built has no object, and stays outside the world.
    if (!rec.object) return;
    if (btRigidBody* body = rec.rigid())
        dynamics.addRigidBody(body, Group(rec.layer), btBroadphaseProxy::AllFilter);
    else
        dynamics.addCollisionObject(rec.object.get(), Group(rec.layer), btBroadphaseProxy::AllFilter);
}

// The broadphase handle is null while an object is outside the world, so removing it twice does
// nothing.
void BulletScene::RemoveFromWorld(ObjRec& rec) {
    if (!rec.object || !rec.object->getBroadphaseHandle()) return;
    if (btRigidBody* body = rec.rigid())
        dynamics.removeRigidBody(body);
    else
        dynamics.removeCollisionObject(rec.object.get());
}

// Bodies resting on or against a shape that goes away or moves must not stay asleep in the air.
void BulletScene::WakeAround(const ObjRec& rec) {
    // The box is widened by 0.05 on every side to catch bodies that merely touch the shape or rest
    // a small gap away. It uses the object's present pose, so call this before the object is moved
    // or freed.
    if (!rec.object) return;
    btVector3 lo, hi;
    rec.object->getCollisionShape()->getAabb(rec.object->getWorldTransform(), lo, hi);
    WakeIn(lo - btVector3(0.05f, 0.05f, 0.05f), hi + btVector3(0.05f, 0.05f, 0.05f));
}
// Goes by bounding boxes alone, so it may wake a body that does not touch the shape; such a body
// can simply fall asleep again.
void BulletScene::WakeIn(const btVector3& lo, const btVector3& hi) {
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* p) override {
            auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
            if (btRigidBody* b = btRigidBody::upcast(o); b && !b->isStaticOrKinematicObject()) b->activate(true);
            return true;
        }
    } waker;
    broadphase.aabbTest(lo, hi, waker);
}

// The layer is handed to Bullet on insertion, and existing pairs are not filtered again, so the
// object has to go out and come back in for new rules to count.
void BulletScene::ReAdd(ObjRec& rec, int layer) {
    RemoveFromWorld(rec);
    rec.layer = layer;
    AddToWorld(rec);
    if (rec.kind == Kind::Static) WakeAround(rec);
}

// ----- colliders that are objects of their own: static shapes, triggers, controllers

btTransform BulletScene::SingleWorld(const ObjRec& rec) const {
    // The offset turns with the transform but the shape does not: a quarter turn about y takes an
    // offset of (1, 0, 0) to (0, 0, -1) and leaves the shape unrotated.
    if (rec.kind == Kind::Controller)  // always upright
        return btTransform(btQuaternion::getIdentity(), Bt(rec.pos + rec.rot * Glm(rec.offset.getOrigin())));
    return Pose(rec.pos, rec.rot) * rec.offset;
}

// The record is stored even when no shape results, with a null object, so later syncs find its
// description and do not try again until something changes. An earlier record for c must already
// be gone; SyncSingle sees to that.
void BulletScene::BuildSingle(Collider* c, Kind kind, Rigidbody* rb, const ShapeDesc& d) {
    auto rec = std::make_unique<ObjRec>();
    rec->kind = kind;
    rec->colliders = {c};
    rec->shapeColliders = {c};
    rec->descs = {d};
    // Only triggers remember their body: Interacts needs it to skip parts of the same body and to
    // let a moving trigger meet static shapes.
    rec->body = kind == Kind::Trigger ? rb : nullptr;
    rec->layer = c->layer() & 31;
    rec->pos = c->transform()->position();
    rec->rot = c->transform()->rotation();
    rec->offset = btTransform(btQuaternion::getIdentity(), Bt(d.offset));
    BuiltShape bs = MakeShape(d, false);
    if (bs.shape) {
        rec->shape = std::move(bs.shape);
        if (bs.mesh) rec->meshes.push_back(std::move(bs.mesh));
        std::unique_ptr<btCollisionObject> obj;
        if (kind == Kind::Trigger) {
            // A pair caching ghost keeps its own list of overlaps. Staying awake makes the world
            // refresh its bounding box at each step.
            obj = std::make_unique<btPairCachingGhostObject>();
            obj->setCollisionFlags(obj->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            obj->forceActivationState(DISABLE_DEACTIVATION);
        } else if (kind == Kind::Controller) {
            obj = std::make_unique<btCollisionObject>();
            // This replaces the static flag a plain collision object starts with, rather than
            // adding to it.
            obj->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
            obj->forceActivationState(DISABLE_DEACTIVATION);
        } else {
            obj = std::make_unique<btCollisionObject>();
            // A sleeping object is passed over when the world refreshes bounding boxes, which is
            // why PlaceSingle must update the box itself.
            obj->forceActivationState(ISLAND_SLEEPING);  // never moves by itself
        }
        obj->setCollisionShape(rec->shape.get());
        obj->setUserPointer(rec.get());
        // The pose has to be set before AddToWorld, since the broadphase box is computed from it
        // on insertion.
        obj->setWorldTransform(SingleWorld(*rec));
        rec->object = std::move(obj);
        AddToWorld(*rec);
        if (kind == Kind::Static) WakeAround(*rec);
    }
    c->single_ = rec.get();
    singles[c] = std::move(rec);
}

// Sleeping neighbours are woken while the object still has its shape and pose, then it leaves the
// world, and the record is freed last. A collider without a record is ignored.
void BulletScene::RemoveSingle(Collider* c) {
    auto it = singles.find(c);
    if (it == singles.end()) return;
    ObjRec& rec = *it->second;
    if (rec.kind == Kind::Static) WakeAround(rec);
    RemoveFromWorld(rec);
    // The trigger list holds plain pointers to records, so entries for this one must go before it
    // is freed.
    std::erase_if(triggers, [&rec](const TriggerEntry& t) { return t.rec == &rec; });
    c->single_ = nullptr;
    singles.erase(it);
}

ObjRec* BulletScene::SingleOf(const Collider* c) { return c ? c->single_ : nullptr; }

void BulletScene::PlaceSingle(ObjRec& rec, const glm::vec3& pos, const glm::quat& rot) {
    rec.syncedChain.Clear();  // placed by hand: the next sync looks again
    // Woken once here for bodies that lose their support at the old place, and again below for
    // those the shape now reaches.
    if (rec.kind == Kind::Static) WakeAround(rec);
    rec.pos = pos;
    rec.rot = rot;
    if (!rec.object) return;
    rec.object->setWorldTransform(SingleWorld(rec));
    dynamics.updateSingleAabb(rec.object.get());
    if (rec.kind == Kind::Static) WakeAround(rec);
}

namespace {

// The pose and the shape of a static collider or trigger are worked out from these alone.
bool SameAsSynced(const ObjRec& rec, const Collider& c) {
    return rec.syncedChain.Matches(c.transform()) && rec.syncedInputs == InputsOf(c);
}

// Call this only when the record already matches the collider; otherwise SameAsSynced would let
// the next sync return early with an outdated pose or shape.
void TakeSynced(ObjRec& rec, const Collider& c) {
    rec.syncedChain.Take(c.transform());
    rec.syncedInputs = InputsOf(c);
}

}  // namespace

// Ends in one of three ways: nothing relevant changed and the record is returned as it is, the
// kind, shape or trigger body changed and it is rebuilt, or only layer and pose are updated in
// place.
ObjRec* BulletScene::SyncSingle(Collider* c, Kind kind, Rigidbody* rb, bool reAdd) {
    ObjRec* existing = c->single_;
    // Static shapes and most triggers (a shelf's area, a till's) stand still nearly always: reading
    // back what they were built from is cheaper than working out their shape and pose again. A
    // trigger moved with its body is placed after the step, which has it worked out afresh.
    const bool readsBack = kind == Kind::Static || kind == Kind::Trigger;
    if (readsBack && existing && existing->kind == kind && existing->body == (kind == Kind::Trigger ? rb : nullptr) &&
        SameAsSynced(*existing, *c)) {
        // The layer is checked separately here, because the early return would otherwise skip a
        // layer change.
        int layer = c->layer() & 31;
        if (layer != existing->layer || reAdd) ReAdd(*existing, layer);
        return existing;
    }
    ShapeDesc d = Describe(*c);
    if (!existing || existing->kind != kind || existing->descs[0] != d || (kind == Kind::Trigger && existing->body != rb)) {
        RemoveSingle(c);
        BuildSingle(c, kind, rb, d);
        // RemoveSingle has freed the old record, so existing must not be used here; BuildSingle
        // left the new one in single_.
        if (readsBack) TakeSynced(*c->single_, *c);
        return c->single_;
    }
    ObjRec& rec = *existing;
    int layer = c->layer() & 31;
    if (layer != rec.layer || reAdd) ReAdd(rec, layer);
    glm::vec3 pos = c->transform()->position();
    glm::quat rot = c->transform()->rotation();
    if (pos != rec.pos || rot != rec.rot) PlaceSingle(rec, pos, rot);
    // This has to follow PlaceSingle, which clears the remembered chain.
    if (readsBack) TakeSynced(rec, *c);
    return &rec;
}

// ----- rigid bodies: one Bullet body for the body and every collider that moves with it

void BulletScene::BuildBody(Rigidbody* rb, const std::vector<Collider*>& cols, std::vector<ShapeDesc> descs,
                            std::vector<btTransform> locals) {
    // descs and childLocal run parallel to cols, whereas shapeColliders lists only colliders that
    // yielded a shape, in the order of the compound's children. As with single objects, the record
    // is kept even if no shape was built.
    auto rec = std::make_unique<ObjRec>();
    rec->kind = Kind::Body;
    rec->body = rb;
    rec->colliders = cols;
    rec->descs = std::move(descs);
    rec->childLocal = std::move(locals);
    rec->kinematic = rb->isKinematic;
    rec->dynamicShapes = !rb->isKinematic;
    rec->layer = rb->gameObject()->layer & 31;
    rec->pos = rb->transform()->position();
    rec->rot = rb->transform()->rotation();

    struct Part {
        std::unique_ptr<btCollisionShape> shape;
        btTransform frame;  // in the body object's frame
        float volume;
        Collider* collider;
    };
    std::vector<Part> parts;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        BuiltShape bs = MakeShape(rec->descs[i], rec->dynamicShapes);
        if (!bs.shape) continue;
        if (bs.mesh) rec->meshes.push_back(std::move(bs.mesh));
        btTransform frame = rec->childLocal[i] * btTransform(btQuaternion::getIdentity(), Bt(rec->descs[i].offset));
        // The volume serves as weight for the centre of mass; its lower limit keeps the sum above
        // zero for flat shapes.
        parts.push_back({std::move(bs.shape), frame, std::max(Volume(rec->descs[i]), 1e-6f), cols[i]});
    }
    if (!parts.empty()) {
        if (parts.size() == 1) {
            // One shape: the body frame is the shape frame, so continuous collision works (convex only).
            rec->offset = parts[0].frame;
            rec->shape = std::move(parts[0].shape);
            rec->shapeColliders = {parts[0].collider};
        } else {
            // Bullet takes an object's origin as its centre of mass, so the children are shifted
            // around the weighted mean. Volumes 1 at x = 0 and 3 at x = 4 give 12 / 4 = 3, which
            // puts the children at -3 and 1 and the offset at 3.
            btVector3 com(0, 0, 0);
            float total = 0.0f;
            for (auto& p : parts) {
                com += p.frame.getOrigin() * p.volume;
                total += p.volume;
            }
            com /= total;
            auto compound = std::make_unique<btCompoundShape>();
            for (auto& p : parts) {
                btTransform child = p.frame;
                child.setOrigin(child.getOrigin() - com);
                compound->addChildShape(child, p.shape.get());
                rec->shapeColliders.push_back(p.collider);
                // The compound only points to its children; the record has to keep them alive.
                rec->parts.push_back(std::move(p.shape));
            }
            rec->offset = btTransform(btQuaternion::getIdentity(), com);
            rec->shape = std::move(compound);
        }
        btTransform world = Pose(rec->pos, rec->rot) * rec->offset;
        rec->motion = std::make_unique<btDefaultMotionState>(world);
        // To Bullet a mass of zero means immovable, so a dynamic body gets at least 1e-4.
        float mass = rb->isKinematic ? 0.0f : std::max(rb->mass, 1e-4f);
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) rec->shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, rec->motion.get(), rec->shape.get(), inertia);
        auto body = std::make_unique<btRigidBody>(info);
        body->setUserPointer(rec.get());
        if (rb->isKinematic) {
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            body->forceActivationState(DISABLE_DEACTIVATION);
        }
        // The flag must be set before AddToWorld, because Bullet gives the world's gravity to any
        // dynamic body added without it.
        if (!rb->useGravity) {
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
        rec->lastWritten = world;
        rec->object = std::move(body);
        AddToWorld(*rec);
    }
    ObjRec* raw = rec.get();
    bodyRecs[rb] = std::move(rec);
    ApplyParams(*raw, *rb);
}

// Does nothing for an unknown body, which SyncBody relies on when it builds one for the first
// time.
void BulletScene::RemoveBodyRec(Rigidbody* rb) {
    auto it = bodyRecs.find(rb);
    if (it == bodyRecs.end()) return;
    WakeAround(*it->second);
    RemoveFromWorld(*it->second);
    bodyRecs.erase(it);
}

// Sends Bullet only the values that differ from those in rec.applied. A change between kinematic
// and dynamic comes first, since it resets applied and so has the remaining settings compared
// afresh.
void BulletScene::ApplyParams(ObjRec& rec, Rigidbody& rb) {
    btRigidBody* body = rec.rigid();
    if (!body) return;
    if (rb.isKinematic != rec.kinematic) {
        RemoveFromWorld(rec);
        rec.kinematic = rb.isKinematic;
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        rec.applied = BodyParams{};
        // The mass goes first: Bullet files a body added with none as static for good.
        if (rec.kinematic) {
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            body->setMassProps(0.0f, btVector3(0, 0, 0));
            body->forceActivationState(DISABLE_DEACTIVATION);
            // Bullet reads a kinematic body's pose from its motion state at each step, so that
            // must hold the current pose or the body would jump.
            rec.motion->setWorldTransform(body->getWorldTransform());
        } else {
            body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            float m = std::max(rb.mass, 1e-4f);
            btVector3 inertia(0, 0, 0);
            rec.shape->calculateLocalInertia(m, inertia);
            body->setMassProps(m, inertia);
            body->updateInertiaTensor();
            rec.applied.mass = rb.mass;
            body->forceActivationState(ACTIVE_TAG);
            body->setDeactivationTime(0.0f);
        }
        // Bullet derives a kinematic body's velocity from the gap between these two poses; making
        // them equal keeps the switch itself from producing any motion.
        body->setInterpolationWorldTransform(body->getWorldTransform());
        body->setInterpolationLinearVelocity(btVector3(0, 0, 0));
        body->setInterpolationAngularVelocity(btVector3(0, 0, 0));
        AddToWorld(rec);
    }
    BodyParams& a = rec.applied;
    if (!rec.kinematic && rb.mass != a.mass) {
        float m = std::max(rb.mass, 1e-4f);
        btVector3 inertia(0, 0, 0);
        rec.shape->calculateLocalInertia(m, inertia);
        body->setMassProps(m, inertia);
        body->updateInertiaTensor();
        // The unclamped mass is remembered, so a mass of 0 is not applied again on every sync.
        a.mass = rb.mass;
    }
    int useGravity = rb.useGravity ? 1 : 0;
    if (useGravity != a.useGravity || (useGravity && a.gravity != gravity)) {
        if (useGravity) {
            body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(Bt(gravity));
        } else {
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
        a.useGravity = useGravity;
        a.gravity = gravity;
    }
    if (rb.drag != a.drag || rb.angularDrag != a.angularDrag) {
        // Drag d slows by a factor e^-d per second; Bullet multiplies by (1 - damping)^dt.
        float lin = 1.0f - std::exp(-std::max(rb.drag, 0.0f));
        // Drag 2 gives damping 1 - e^-2 = 0.865; over half a second Bullet keeps 0.135^0.5 = 0.368
        // of the speed, which is e^-1. Negative drag counts as none.
        float ang = 1.0f - std::exp(-std::max(rb.angularDrag, 0.0f));
        body->setDamping(lin, ang);
        a.drag = rb.drag;
        a.angularDrag = rb.angularDrag;
    }
    int cons = static_cast<int>(rb.constraints);
    if (cons != a.constraints) {
        // A factor of 0 cancels what forces and impulses would add on that axis; 1 leaves it free.
        auto free = [&](RigidbodyConstraints f) { return HasFlag(rb.constraints, f) ? 0.0f : 1.0f; };
        body->setLinearFactor(btVector3(free(RigidbodyConstraints::FreezePositionX),
                                        free(RigidbodyConstraints::FreezePositionY),
                                        free(RigidbodyConstraints::FreezePositionZ)));
        body->setAngularFactor(btVector3(free(RigidbodyConstraints::FreezeRotationX),
                                         free(RigidbodyConstraints::FreezeRotationY),
                                         free(RigidbodyConstraints::FreezeRotationZ)));
        a.constraints = cons;
    }
    int ccd = rb.collisionDetectionMode == CollisionDetectionMode::Continuous ? 1 : 0;
    if (ccd != a.ccd) {
        if (ccd) {
            // Sweep a sphere inside the shape whenever a step moves it by more than a fraction of it.
            btVector3 lo, hi;
            rec.shape->getAabb(btTransform::getIdentity(), lo, hi);
            btVector3 half = (hi - lo) * 0.5f;
            // Bounds of 1 by 0.2 by 1 give 0.1, hence a threshold of 0.05 and a sphere of radius
            // 0.08. The lower limit matters because a threshold of zero turns sweeping off.
            float minHalf = std::max(std::min({half.x(), half.y(), half.z()}), 1e-3f);
            body->setCcdMotionThreshold(0.5f * minHalf);
            body->setCcdSweptSphereRadius(0.8f * minHalf);
        } else {
            body->setCcdMotionThreshold(0.0f);
        }
        a.ccd = ccd;
    }
}

// Rebuilds the Bullet body when its set of colliders, their shapes or their places on the body
// change; otherwise it updates layer, parameters and pose in place.
void BulletScene::SyncBody(Rigidbody* rb, const std::vector<Collider*>& cols, bool reAdd) {
    auto it = bodyRecs.find(rb);
    if (cols.empty()) {  // a body with no colliders has nothing to simulate
        if (it != bodyRecs.end()) RemoveBodyRec(rb);
        return;
    }
    Transform* bt = rb->transform();
    glm::vec3 bpos = bt->position();
    glm::quat brot = bt->rotation();
    // Collider poses are taken relative to the body, so moving the whole body changes none of
    // them: body at x = 10 and collider at 12 give 2, and still do after both move by 5.
    glm::quat inv = glm::inverse(brot);
    std::vector<ShapeDesc> descs;
    std::vector<btTransform> locals;
    descs.reserve(cols.size());
    locals.reserve(cols.size());
    bool hasMesh = false;
    for (Collider* c : cols) {
        descs.push_back(Describe(*c));
        hasMesh = hasMesh || descs.back().type == ShapeType::Mesh;
        if (c->gameObject() == rb->gameObject())
            locals.push_back(btTransform::getIdentity());
        else
            locals.push_back(Pose(inv * (c->transform()->position() - bpos), inv * c->transform()->rotation()));
    }
    bool rebuild = it == bodyRecs.end();
    if (!rebuild) {
        ObjRec& rec = *it->second;
        // A mesh shape is built differently for dynamic and kinematic bodies, so switching needs a
        // rebuild; without a mesh, ApplyParams switches the existing body. The list compare also
        // guarantees equal lengths for the loop below.
        rebuild = rec.colliders != cols || rec.descs != descs ||
                  (hasMesh && rec.dynamicShapes == rb->isKinematic);
        for (std::size_t i = 0; !rebuild && i < cols.size(); ++i)
            rebuild = !SamePose(rec.childLocal[i], locals[i]);
    }
    if (rebuild) {
        // Velocities are carried over so that changing a collider does not stop a moving body.
        // This applies only if it was dynamic before and still is.
        btVector3 lin(0, 0, 0), ang(0, 0, 0);
        bool keep = false;
        if (it != bodyRecs.end())
            if (btRigidBody* b = it->second->rigid(); b && !it->second->kinematic) {
                lin = b->getLinearVelocity();
                ang = b->getAngularVelocity();
                keep = true;
            }
        // The iterator is invalid from here on, so the new record is looked up again below.
        RemoveBodyRec(rb);
        BuildBody(rb, cols, std::move(descs), std::move(locals));
        if (keep && !rb->isKinematic)
            if (btRigidBody* b = bodyRecs[rb]->rigid()) {
                b->setLinearVelocity(lin);
                b->setAngularVelocity(ang);
            }
        return;
    }
    ObjRec& rec = *it->second;
    int layer = rb->gameObject()->layer & 31;
    if (layer != rec.layer || reAdd) ReAdd(rec, layer);
    ApplyParams(rec, *rb);
    btRigidBody* body = rec.rigid();
    // rec.pos and rec.rot hold the transform as last recorded; if it still equals them, the
    // simulated pose stands.
    if (!body || (bpos == rec.pos && brot == rec.rot)) return;
    // The transform was moved by hand: kinematic bodies follow it, dynamic ones are put there.
    rec.pos = bpos;
    rec.rot = brot;
    btTransform world = Pose(bpos, brot) * rec.offset;
    rec.motion->setWorldTransform(world);
    body->setWorldTransform(world);
    // A kinematic body keeps its old interpolation pose, from which Bullet works out the velocity
    // it passes on to bodies it pushes. A dynamic one is teleported, so that pose moves along and
    // the body is woken.
    if (!rec.kinematic) {
        body->setInterpolationWorldTransform(world);
        body->activate(true);
    }
    rec.lastWritten = world;
    // Refreshes the broadphase box now, so queries made before the next step find the body at its
    // new place.
    dynamics.updateSingleAabb(body);
}

// Brings Bullet in line with the components: what exists, where it belongs, its shape and pose.
void BulletScene::Sync() {
    dirty = false;
    // New collision masks only affect pairs formed afterwards, so a settings change re-adds every
    // object.
    bool reAdd = settingsVersion != Physics::settingsVersion();
    if (reAdd) {
        settingsVersion = Physics::settingsVersion();
        for (int i = 0; i < Physics::kLayerCount; ++i)
            filter.collides[i] = static_cast<std::uint32_t>(Physics::GetLayerCollisionMask(i));
    }
    if (Physics::gravity != gravity) {
        gravity = Physics::gravity;
        // Bullet passes this on to awake bodies only; sleeping ones receive it through
        // ApplyParams, which compares each body's last gravity.
        dynamics.setGravity(Bt(gravity));
    }
    for (auto& [rb, list] : wanted) list.clear();
    triggers.clear();
    for (Collider* c : colliders) {
        bool controller = c->shape() == Collider::Shape::Controller;
        Rigidbody* rb = controller ? nullptr : c->attachedRigidbody();
        // A collider whose body is not enabled is treated as if it had none and becomes a static
        // shape or a free trigger.
        if (rb && !enabledBodies.count(rb)) rb = nullptr;
        // The order decides: a controller is never anything else, and a trigger on a body stays a
        // separate object that merely remembers the body.
        Kind kind = controller ? Kind::Controller : c->isTrigger ? Kind::Trigger : rb ? Kind::Body : Kind::Static;
        if (kind == Kind::Body) {
            // A collider that has just joined a body must lose its own object, or it would exist
            // twice in the world.
            RemoveSingle(c);
            wanted[rb].push_back(c);
        } else {
            ObjRec* rec = SyncSingle(c, kind, rb, reAdd);
            if (kind == Kind::Trigger) triggers.push_back({c, rec});
        }
    }
    // Bodies come last because their collider lists are complete only after the loop above. A body
    // without colliders gets an empty list here, which makes SyncBody drop its record.
    for (Rigidbody* rb : bodies) SyncBody(rb, wanted[rb], reAdd);
}

}  // namespace engine::physics_detail
