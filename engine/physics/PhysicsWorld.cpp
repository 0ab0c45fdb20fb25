#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include "engine/core/Time.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

namespace {

btVector3 Bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 Glm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion Bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat Glm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
btTransform Pose(const glm::vec3& p, const glm::quat& q) { return btTransform(Bt(q), Bt(p)); }

// Deeper than this counts as overlapping; shapes merely resting on each other do not.
constexpr float kOverlapDepth = 1e-4f;
constexpr float kMaxReach = 1e6f;  // stands in for an endless ray

// While the world steps, pairs with a trigger are skipped: triggers are dispatched on their own.
bool g_skipTriggerPairs = false;

void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    if (g_skipTriggerPairs) {
        auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (!a->hasContactResponse() || !b->hasContactResponse()) return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

enum class ShapeType { Box, Sphere, Capsule, Controller, Mesh };

// What a collider's Bullet shape is built from, already scaled; any difference means a rebuild.
struct ShapeDesc {
    ShapeType type = ShapeType::Box;
    glm::vec3 dims{0.0f};    // box: half extents; sphere: radius; capsule: radius, half cylinder, axis
    glm::vec3 offset{0.0f};  // the shape's centre in the object's frame (scaled)
    glm::vec3 meshScale{1.0f};
    const MeshCollider* mesh = nullptr;
    std::uint64_t meshVersion = 0;
    bool operator==(const ShapeDesc&) const = default;
};

ShapeDesc Describe(const Collider& c) {
    ShapeDesc d;
    glm::vec3 scale = c.transform()->lossyScale();
    glm::vec3 s = glm::abs(scale);
    d.offset = c.center * scale;
    constexpr float kMin = 1e-3f;
    if (auto* cc = dynamic_cast<const CharacterController*>(&c)) {
        d.type = ShapeType::Controller;
        float r = std::max(cc->radius * std::max(s.x, s.z), kMin);
        d.dims = {r, std::max(0.0f, cc->height * s.y * 0.5f - r), 1.0f};
    } else if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
        d.type = ShapeType::Box;
        d.dims = glm::max(glm::abs(b->size * scale) * 0.5f, glm::vec3(kMin));
    } else if (auto* sp = dynamic_cast<const SphereCollider*>(&c)) {
        d.type = ShapeType::Sphere;
        d.dims = glm::vec3(std::max(sp->radius * std::max({s.x, s.y, s.z}), kMin));
    } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
        d.type = ShapeType::Capsule;
        int axis = std::clamp(cap->direction, 0, 2);
        float r = std::max(cap->radius * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]), kMin);
        d.dims = {r, std::max(0.0f, cap->height * s[axis] * 0.5f - r), static_cast<float>(axis)};
    } else if (auto* m = dynamic_cast<const MeshCollider*>(&c)) {
        d.type = ShapeType::Mesh;
        d.mesh = m;
        d.meshVersion = m->meshVersion();
        d.meshScale = scale;
    }
    return d;
}

float Volume(const ShapeDesc& d) {
    constexpr float kPi = 3.14159265f;
    switch (d.type) {
        case ShapeType::Box: return 8.0f * d.dims.x * d.dims.y * d.dims.z;
        case ShapeType::Sphere: return 4.0f / 3.0f * kPi * d.dims.x * d.dims.x * d.dims.x;
        case ShapeType::Capsule:
        case ShapeType::Controller:
            return kPi * d.dims.x * d.dims.x * (2.0f * d.dims.y + 4.0f / 3.0f * d.dims.x);
        case ShapeType::Mesh: return 1.0f;
    }
    return 1.0f;
}

struct BuiltShape {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> mesh;
};

// A moving body gets the convex hull of a mesh; everything else uses the triangles themselves.
BuiltShape MakeShape(const ShapeDesc& d, bool dynamicBody) {
    BuiltShape out;
    switch (d.type) {
        case ShapeType::Box: {
            auto box = std::make_unique<btBoxShape>(Bt(d.dims));
            // Bullet keeps the margin inside the box: thin boxes need a thinner one.
            box->setMargin(std::min(0.04f, 0.5f * std::min({d.dims.x, d.dims.y, d.dims.z})));
            out.shape = std::move(box);
            break;
        }
        case ShapeType::Sphere: out.shape = std::make_unique<btSphereShape>(d.dims.x); break;
        case ShapeType::Controller: out.shape = std::make_unique<btCapsuleShape>(d.dims.x, 2.0f * d.dims.y); break;
        case ShapeType::Capsule: {
            int axis = static_cast<int>(d.dims.z);
            if (axis == 0)
                out.shape = std::make_unique<btCapsuleShapeX>(d.dims.x, 2.0f * d.dims.y);
            else if (axis == 2)
                out.shape = std::make_unique<btCapsuleShapeZ>(d.dims.x, 2.0f * d.dims.y);
            else
                out.shape = std::make_unique<btCapsuleShape>(d.dims.x, 2.0f * d.dims.y);
            break;
        }
        case ShapeType::Mesh: {
            const auto& v = d.mesh->vertices();
            const auto& tri = d.mesh->triangles();
            if (dynamicBody) {
                if (v.size() < 4) break;
                auto hull = std::make_unique<btConvexHullShape>();
                for (const auto& p : v) hull->addPoint(Bt(p * d.meshScale), false);
                hull->recalcLocalAabb();
                hull->setMargin(0.01f);
                out.shape = std::move(hull);
                break;
            }
            auto mesh = std::make_unique<btTriangleMesh>();
            int n = static_cast<int>(v.size());
            for (std::size_t i = 0; i + 2 < tri.size(); i += 3) {
                int a = tri[i], b = tri[i + 1], c = tri[i + 2];
                if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
                mesh->addTriangle(Bt(v[a] * d.meshScale), Bt(v[b] * d.meshScale), Bt(v[c] * d.meshScale), true);
            }
            if (mesh->getNumTriangles() == 0) break;
            out.shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
            out.mesh = std::move(mesh);
            break;
        }
    }
    return out;
}

bool SamePose(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-10f &&
           std::abs(a.getRotation().dot(b.getRotation())) > 1.0f - 1e-7f;
}

int Group(int layer) { return static_cast<int>(1u << (layer & 31)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Book-keeping for one Bullet collision object.

namespace physics_detail {

enum class Kind { Static, Trigger, Body, Controller };

struct BodyParams {
    float mass = -1.0f, drag = -1.0f, angularDrag = -1.0f;
    int useGravity = -1, constraints = -1, ccd = -1;
    glm::vec3 gravity{0.0f};
};

struct ObjRec {
    Kind kind = Kind::Static;
    std::unique_ptr<btCollisionObject> object;  // null when the shape came out empty (a mesh with no triangles)
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btCollisionShape> shape;               // the object's shape (a compound for several parts)
    std::vector<std::unique_ptr<btCollisionShape>> parts;  // compound children
    std::vector<std::unique_ptr<btTriangleMesh>> meshes;
    std::vector<Collider*> colliders;      // what it was built from (bodies: in enabling order)
    std::vector<ShapeDesc> descs;
    std::vector<btTransform> childLocal;   // bodies: each collider's frame in the body object's frame
    std::vector<Collider*> shapeColliders; // compound child index → collider
    Rigidbody* body = nullptr;             // bodies: the body; triggers: the body they ride on
    bool kinematic = false;
    bool dynamicShapes = false;            // bodies: built with hulls for meshes
    int layer = 0;
    glm::vec3 pos{0.0f};                   // the owning object's pose as last synced or written
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    btTransform offset = btTransform::getIdentity();  // Bullet frame in the object's frame
    btTransform lastWritten = btTransform::getIdentity();
    BodyParams applied;
    bool moveWrite = false;                // kinematic: write the MovePosition target back after the step

    btRigidBody* rigid() const { return object ? btRigidBody::upcast(object.get()) : nullptr; }
    Collider* ColliderAt(int index) const {
        if (shapeColliders.empty()) return nullptr;
        if (shapeColliders.size() == 1 || index < 0 || index >= static_cast<int>(shapeColliders.size()))
            return shapeColliders.front();
        return shapeColliders[index];
    }
};

ObjRec* RecOf(const btCollisionObject* o) { return o ? static_cast<ObjRec*>(o->getUserPointer()) : nullptr; }

// Which pairs are worth Bullet's time: anything against a dynamic body, and triggers against what can
// set them off (a body, a controller, or anything when the trigger rides a body). The layer matrix
// decides the rest.
struct LayerFilter : btOverlapFilterCallback {
    std::array<std::uint32_t, Physics::kLayerCount> collides{};

    static bool Interacts(const ObjRec& a, const ObjRec& b) {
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
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        ObjRec* a = RecOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        ObjRec* b = RecOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return true;
        if (!Interacts(*a, *b)) return false;
        return (collides[a->layer] >> b->layer) & 1u;
    }
};

}  // namespace physics_detail

using namespace physics_detail;

struct PhysicsWorld::Impl {
    World& world;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btGhostPairCallback ghostCallback;
    LayerFilter filter;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};

    std::vector<Collider*> colliders;  // enabled, in enabling order (keeps runs repeatable)
    std::unordered_set<Collider*> enabledColliders;
    std::vector<Rigidbody*> bodies;
    std::unordered_set<Rigidbody*> enabledBodies;
    std::unordered_map<Collider*, std::unique_ptr<ObjRec>> singles;
    std::unordered_map<Rigidbody*, std::unique_ptr<ObjRec>> bodyRecs;
    std::unordered_map<Rigidbody*, std::vector<Collider*>> wanted;  // scratch for Sync

    struct Overlap {
        Ref<Collider> a, b;
        Collider* rawA;
        Collider* rawB;
    };
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    std::map<Key, Overlap> overlaps;

    bool dirty = true;
    std::uint64_t settingsVersion = 0;
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};

    explicit Impl(World& w) : world(w) {
        dispatcher.setNearCallback(&NearCallback);
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        dynamics.setForceUpdateAllAabbs(false);  // static shapes only change when we move them
        dynamics.setGravity(Bt(gravity));
    }

    ~Impl() {
        for (auto& [c, rec] : singles)
            if (rec->object) dynamics.removeCollisionObject(rec->object.get());
        for (auto& [rb, rec] : bodyRecs)
            if (rec->object) dynamics.removeCollisionObject(rec->object.get());
        singles.clear();
        bodyRecs.clear();
    }

    static Key KeyOf(Collider* a, Collider* b) {
        std::uint64_t x = a->InstanceId(), y = b->InstanceId();
        return x < y ? Key{x, y} : Key{y, x};
    }
    bool IsEnabled(Collider* c) const { return c && enabledColliders.count(c) != 0; }

    // ----- adding and removing objects

    void AddToWorld(ObjRec& rec) {
        if (!rec.object) return;
        if (btRigidBody* body = rec.rigid())
            dynamics.addRigidBody(body, Group(rec.layer), btBroadphaseProxy::AllFilter);
        else
            dynamics.addCollisionObject(rec.object.get(), Group(rec.layer), btBroadphaseProxy::AllFilter);
    }

    void RemoveFromWorld(ObjRec& rec) {
        if (!rec.object || !rec.object->getBroadphaseHandle()) return;
        if (btRigidBody* body = rec.rigid())
            dynamics.removeRigidBody(body);
        else
            dynamics.removeCollisionObject(rec.object.get());
    }

    // Bodies resting on or against a shape that goes away or moves must not stay asleep in the air.
    void WakeAround(const ObjRec& rec) {
        if (!rec.object) return;
        btVector3 lo, hi;
        rec.object->getCollisionShape()->getAabb(rec.object->getWorldTransform(), lo, hi);
        WakeIn(lo - btVector3(0.05f, 0.05f, 0.05f), hi + btVector3(0.05f, 0.05f, 0.05f));
    }
    void WakeIn(const btVector3& lo, const btVector3& hi) {
        struct Waker : btBroadphaseAabbCallback {
            bool process(const btBroadphaseProxy* p) override {
                auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
                if (btRigidBody* b = btRigidBody::upcast(o); b && !b->isStaticOrKinematicObject()) b->activate(true);
                return true;
            }
        } waker;
        broadphase.aabbTest(lo, hi, waker);
    }

    void ReAdd(ObjRec& rec, int layer) {
        RemoveFromWorld(rec);
        rec.layer = layer;
        AddToWorld(rec);
        if (rec.kind == Kind::Static) WakeAround(rec);
    }

    // ----- colliders that are objects of their own: static shapes, triggers, controllers

    btTransform SingleWorld(const ObjRec& rec) const {
        if (rec.kind == Kind::Controller)  // always upright
            return btTransform(btQuaternion::getIdentity(), Bt(rec.pos + rec.rot * Glm(rec.offset.getOrigin())));
        return Pose(rec.pos, rec.rot) * rec.offset;
    }

    void BuildSingle(Collider* c, Kind kind, Rigidbody* rb, const ShapeDesc& d) {
        auto rec = std::make_unique<ObjRec>();
        rec->kind = kind;
        rec->colliders = {c};
        rec->shapeColliders = {c};
        rec->descs = {d};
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
                obj = std::make_unique<btPairCachingGhostObject>();
                obj->setCollisionFlags(obj->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
                obj->forceActivationState(DISABLE_DEACTIVATION);
            } else if (kind == Kind::Controller) {
                obj = std::make_unique<btCollisionObject>();
                obj->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
                obj->forceActivationState(DISABLE_DEACTIVATION);
            } else {
                obj = std::make_unique<btCollisionObject>();
                obj->forceActivationState(ISLAND_SLEEPING);  // never moves by itself
            }
            obj->setCollisionShape(rec->shape.get());
            obj->setUserPointer(rec.get());
            obj->setWorldTransform(SingleWorld(*rec));
            rec->object = std::move(obj);
            AddToWorld(*rec);
            if (kind == Kind::Static) WakeAround(*rec);
        }
        singles[c] = std::move(rec);
    }

    void RemoveSingle(Collider* c) {
        auto it = singles.find(c);
        if (it == singles.end()) return;
        ObjRec& rec = *it->second;
        if (rec.kind == Kind::Static) WakeAround(rec);
        RemoveFromWorld(rec);
        singles.erase(it);
    }

    void PlaceSingle(ObjRec& rec, const glm::vec3& pos, const glm::quat& rot) {
        if (rec.kind == Kind::Static) WakeAround(rec);
        rec.pos = pos;
        rec.rot = rot;
        if (!rec.object) return;
        rec.object->setWorldTransform(SingleWorld(rec));
        dynamics.updateSingleAabb(rec.object.get());
        if (rec.kind == Kind::Static) WakeAround(rec);
    }

    void SyncSingle(Collider* c, Kind kind, Rigidbody* rb, bool reAdd) {
        ShapeDesc d = Describe(*c);
        auto it = singles.find(c);
        if (it == singles.end() || it->second->kind != kind || it->second->descs[0] != d ||
            (kind == Kind::Trigger && it->second->body != rb)) {
            RemoveSingle(c);
            BuildSingle(c, kind, rb, d);
            return;
        }
        ObjRec& rec = *it->second;
        int layer = c->layer() & 31;
        if (layer != rec.layer || reAdd) ReAdd(rec, layer);
        glm::vec3 pos = c->transform()->position();
        glm::quat rot = c->transform()->rotation();
        if (pos != rec.pos || rot != rec.rot) PlaceSingle(rec, pos, rot);
    }

    // ----- rigid bodies: one Bullet body for the body and every collider that moves with it

    void BuildBody(Rigidbody* rb, const std::vector<Collider*>& cols, std::vector<ShapeDesc> descs,
                   std::vector<btTransform> locals) {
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
            parts.push_back({std::move(bs.shape), frame, std::max(Volume(rec->descs[i]), 1e-6f), cols[i]});
        }
        if (!parts.empty()) {
            if (parts.size() == 1) {
                // One shape: the body frame is the shape frame, so continuous collision works (convex only).
                rec->offset = parts[0].frame;
                rec->shape = std::move(parts[0].shape);
                rec->shapeColliders = {parts[0].collider};
            } else {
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
                    rec->parts.push_back(std::move(p.shape));
                }
                rec->offset = btTransform(btQuaternion::getIdentity(), com);
                rec->shape = std::move(compound);
            }
            btTransform world = Pose(rec->pos, rec->rot) * rec->offset;
            rec->motion = std::make_unique<btDefaultMotionState>(world);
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

    void RemoveBodyRec(Rigidbody* rb) {
        auto it = bodyRecs.find(rb);
        if (it == bodyRecs.end()) return;
        WakeAround(*it->second);
        RemoveFromWorld(*it->second);
        bodyRecs.erase(it);
    }

    void ApplyParams(ObjRec& rec, Rigidbody& rb) {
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
            float ang = 1.0f - std::exp(-std::max(rb.angularDrag, 0.0f));
            body->setDamping(lin, ang);
            a.drag = rb.drag;
            a.angularDrag = rb.angularDrag;
        }
        int cons = static_cast<int>(rb.constraints);
        if (cons != a.constraints) {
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
                float minHalf = std::max(std::min({half.x(), half.y(), half.z()}), 1e-3f);
                body->setCcdMotionThreshold(0.5f * minHalf);
                body->setCcdSweptSphereRadius(0.8f * minHalf);
            } else {
                body->setCcdMotionThreshold(0.0f);
            }
            a.ccd = ccd;
        }
    }

    void SyncBody(Rigidbody* rb, const std::vector<Collider*>& cols, bool reAdd) {
        auto it = bodyRecs.find(rb);
        if (cols.empty()) {  // a body with no colliders has nothing to simulate
            if (it != bodyRecs.end()) RemoveBodyRec(rb);
            return;
        }
        Transform* bt = rb->transform();
        glm::vec3 bpos = bt->position();
        glm::quat brot = bt->rotation();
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
            rebuild = rec.colliders != cols || rec.descs != descs ||
                      (hasMesh && rec.dynamicShapes == rb->isKinematic);
            for (std::size_t i = 0; !rebuild && i < cols.size(); ++i)
                rebuild = !SamePose(rec.childLocal[i], locals[i]);
        }
        if (rebuild) {
            btVector3 lin(0, 0, 0), ang(0, 0, 0);
            bool keep = false;
            if (it != bodyRecs.end())
                if (btRigidBody* b = it->second->rigid(); b && !it->second->kinematic) {
                    lin = b->getLinearVelocity();
                    ang = b->getAngularVelocity();
                    keep = true;
                }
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
        if (!body || (bpos == rec.pos && brot == rec.rot)) return;
        // The transform was moved by hand: kinematic bodies follow it, dynamic ones are put there.
        rec.pos = bpos;
        rec.rot = brot;
        btTransform world = Pose(bpos, brot) * rec.offset;
        rec.motion->setWorldTransform(world);
        body->setWorldTransform(world);
        if (!rec.kinematic) {
            body->setInterpolationWorldTransform(world);
            body->activate(true);
        }
        rec.lastWritten = world;
        dynamics.updateSingleAabb(body);
    }

    // Brings Bullet in line with the components: what exists, where it belongs, its shape and pose.
    void Sync() {
        dirty = false;
        bool reAdd = settingsVersion != Physics::settingsVersion();
        if (reAdd) {
            settingsVersion = Physics::settingsVersion();
            for (int i = 0; i < Physics::kLayerCount; ++i)
                filter.collides[i] = static_cast<std::uint32_t>(Physics::GetLayerCollisionMask(i));
        }
        if (Physics::gravity != gravity) {
            gravity = Physics::gravity;
            dynamics.setGravity(Bt(gravity));
        }
        for (auto& [rb, list] : wanted) list.clear();
        for (Collider* c : colliders) {
            bool controller = dynamic_cast<CharacterController*>(c) != nullptr;
            Rigidbody* rb = controller ? nullptr : c->attachedRigidbody();
            if (rb && !enabledBodies.count(rb)) rb = nullptr;
            Kind kind = controller ? Kind::Controller : c->isTrigger ? Kind::Trigger : rb ? Kind::Body : Kind::Static;
            if (kind == Kind::Body) {
                RemoveSingle(c);
                wanted[rb].push_back(c);
            } else {
                SyncSingle(c, kind, rb, reAdd);
            }
        }
        for (Rigidbody* rb : bodies) SyncBody(rb, wanted[rb], reAdd);
    }

    void Flush() {
        if (dirty || Physics::autoSyncTransforms || settingsVersion != Physics::settingsVersion()) Sync();
    }

    // ----- the step

    void ApplyPending() {
        for (Rigidbody* rb : bodies) {
            auto it = bodyRecs.find(rb);
            btRigidBody* body = it == bodyRecs.end() ? nullptr : it->second->rigid();
            if (!body) {
                rb->pendingForce_ = rb->pendingImpulse_ = rb->pendingTorque_ = rb->pendingAngularImpulse_ = glm::vec3(0.0f);
                continue;
            }
            ObjRec& rec = *it->second;
            if (rb->movePosition_ || rb->moveRotation_) {
                glm::vec3 p = rb->movePosition_.value_or(rec.pos);
                glm::quat q = rb->moveRotation_.value_or(rec.rot);
                btTransform world = Pose(p, q) * rec.offset;
                if (rec.kinematic) {
                    rec.motion->setWorldTransform(world);  // Bullet moves it there over the step
                    rec.moveWrite = true;
                } else {
                    body->setWorldTransform(world);
                    body->setInterpolationWorldTransform(world);
                    body->activate(true);
                    dynamics.updateSingleAabb(body);
                }
                rec.pos = p;
                rec.rot = q;
                rb->movePosition_.reset();
                rb->moveRotation_.reset();
            }
            if (!rec.kinematic) {
                if (rb->pendingVelocity_) body->setLinearVelocity(Bt(*rb->pendingVelocity_));
                if (rb->pendingAngularVelocity_) body->setAngularVelocity(Bt(*rb->pendingAngularVelocity_));
                if (rb->pendingForce_ != glm::vec3(0.0f)) body->applyCentralForce(Bt(rb->pendingForce_));
                if (rb->pendingImpulse_ != glm::vec3(0.0f)) body->applyCentralImpulse(Bt(rb->pendingImpulse_));
                if (rb->pendingTorque_ != glm::vec3(0.0f)) body->applyTorque(Bt(rb->pendingTorque_));
                if (rb->pendingAngularImpulse_ != glm::vec3(0.0f)) body->applyTorqueImpulse(Bt(rb->pendingAngularImpulse_));
                bool pushed = rb->pendingVelocity_ || rb->pendingAngularVelocity_ || rb->pendingForce_ != glm::vec3(0.0f) ||
                              rb->pendingImpulse_ != glm::vec3(0.0f) || rb->pendingTorque_ != glm::vec3(0.0f) ||
                              rb->pendingAngularImpulse_ != glm::vec3(0.0f);
                if (pushed) body->activate(true);
                if (rb->sleepRequest_ == Rigidbody::SleepRequest::Sleep) {
                    body->setLinearVelocity(btVector3(0, 0, 0));
                    body->setAngularVelocity(btVector3(0, 0, 0));
                    body->setActivationState(ISLAND_SLEEPING);
                } else if (rb->sleepRequest_ == Rigidbody::SleepRequest::Wake) {
                    body->activate(true);
                }
            }
            rb->pendingVelocity_.reset();
            rb->pendingAngularVelocity_.reset();
            rb->pendingForce_ = rb->pendingImpulse_ = rb->pendingTorque_ = rb->pendingAngularImpulse_ = glm::vec3(0.0f);
            rb->sleepRequest_ = Rigidbody::SleepRequest::None;
        }
    }

    void WriteBack() {
        for (Rigidbody* rb : bodies) {
            auto it = bodyRecs.find(rb);
            if (it == bodyRecs.end()) continue;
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
                if (world == rec.lastWritten) continue;
                rec.lastWritten = world;
                btTransform pose = world * rec.offset.inverse();
                t->SetPosition(Glm(pose.getOrigin()));
                t->SetRotation(glm::normalize(Glm(pose.getRotation())));
            }
            // Read back what the transform holds, so the next sync sees no hand-made change.
            rec.pos = t->position();
            rec.rot = t->rotation();
        }
        // Triggers riding on bodies follow them before overlaps are taken.
        for (Collider* c : colliders) {
            auto it = singles.find(c);
            if (it == singles.end() || it->second->kind != Kind::Trigger || !it->second->body) continue;
            ObjRec& rec = *it->second;
            glm::vec3 p = c->transform()->position();
            glm::quat q = c->transform()->rotation();
            if (p != rec.pos || q != rec.rot) PlaceSingle(rec, p, q);
        }
    }

    void Simulate(float dt) {
        if (dt <= 0.0f) return;
        Sync();
        ApplyPending();
        g_skipTriggerPairs = true;
        dynamics.stepSimulation(dt, 0, dt);
        g_skipTriggerPairs = false;
        WriteBack();
        UpdateTriggers();
    }

    // ----- triggers

    static bool Qualifies(const ObjRec& trigger, const ObjRec& other) {
        return trigger.body || other.kind == Kind::Body || other.kind == Kind::Controller ||
               (other.kind == Kind::Trigger && other.body);
    }

    void UpdateTriggers() {
        dynamics.updateAabbs();  // bodies moved during the step
        dynamics.computeOverlappingPairs();
        std::map<Key, Overlap> now;
        btManifoldArray manifolds;
        for (Collider* c : colliders) {
            auto it = singles.find(c);
            if (it == singles.end() || it->second->kind != Kind::Trigger || !it->second->object) continue;
            ObjRec& rec = *it->second;
            auto* ghost = static_cast<btPairCachingGhostObject*>(rec.object.get());
            btHashedOverlappingPairCache* cache = ghost->getOverlappingPairCache();
            btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
            // The overlap lists only know boxes around shapes: run the narrow phase on them afresh.
            for (int i = 0; i < pairs.size(); ++i)
                if (pairs[i].m_algorithm) {
                    manifolds.resize(0);
                    pairs[i].m_algorithm->getAllContactManifolds(manifolds);
                    for (int m = 0; m < manifolds.size(); ++m) manifolds[m]->clearManifold();
                }
            dispatcher.dispatchAllCollisionPairs(cache, dynamics.getDispatchInfo(), &dispatcher);
            for (int i = 0; i < pairs.size(); ++i) {
                if (!pairs[i].m_algorithm) continue;
                manifolds.resize(0);
                pairs[i].m_algorithm->getAllContactManifolds(manifolds);
                for (int m = 0; m < manifolds.size(); ++m) {
                    btPersistentManifold* pm = manifolds[m];
                    bool ghostFirst = pm->getBody0() == ghost;
                    ObjRec* other = RecOf(ghostFirst ? pm->getBody1() : pm->getBody0());
                    if (!other || !Qualifies(rec, *other)) continue;
                    for (int p = 0; p < pm->getNumContacts(); ++p) {
                        const btManifoldPoint& pt = pm->getContactPoint(p);
                        if (pt.getDistance() >= -kOverlapDepth) continue;
                        Collider* oc = other->ColliderAt(ghostFirst ? pt.m_index1 : pt.m_index0);
                        if (!IsEnabled(oc) || oc == c) continue;
                        Key k = KeyOf(c, oc);
                        if (!now.count(k)) now.emplace(k, Overlap{Ref<Collider>(c), Ref<Collider>(oc), c, oc});
                    }
                }
            }
        }

        enum class Ev { Enter, Stay, Exit };
        struct Event {
            Ev type;
            Key key;
            Ref<Collider> a, b;
        };
        std::vector<Event> events;
        for (auto& [k, o] : overlaps)
            if (!now.count(k)) events.push_back({Ev::Exit, k, o.a, o.b});
        for (auto& [k, o] : now) events.push_back({overlaps.count(k) ? Ev::Stay : Ev::Enter, k, o.a, o.b});
        overlaps = std::move(now);
        for (auto& e : events) {
            // A handler may have switched one of the pair off (which reported its exit already).
            if (e.type != Ev::Exit && !overlaps.count(e.key)) continue;
            Collider* a = e.a.get();
            Collider* b = e.b.get();
            if (!a || !b) continue;
            auto send = e.type == Ev::Enter ? &Behaviour::OnTriggerEnter
                      : e.type == Ev::Stay  ? &Behaviour::OnTriggerStay
                                            : &Behaviour::OnTriggerExit;
            Send(a, b, send);
            if (e.b && e.a) Send(b, a, send);
        }
    }

    // The behaviours of the collider's object and of the object of the body it rides on hear of it
    // (disabled behaviours too, so they can switch themselves on in response).
    static void Send(Collider* self, Collider* other, void (Behaviour::*fn)(Collider*)) {
        GameObject* targets[2] = {self->gameObject(), nullptr};
        if (Rigidbody* rb = self->attachedRigidbody(); rb && rb->gameObject() != targets[0]) targets[1] = rb->gameObject();
        Ref<Collider> otherRef(other);
        for (GameObject* go : targets) {
            if (!go || !go->IsAlive() || go->destroyPending() || !go->activeInHierarchy()) continue;
            std::vector<Ref<Behaviour>> list;
            for (Behaviour* b : go->GetComponents<Behaviour>()) list.emplace_back(b);
            for (auto& r : list) {
                if (!otherRef) return;
                if (Behaviour* b = r.get()) (b->*fn)(other);
            }
        }
    }

    void ExitAll(Collider* c) {
        std::vector<Overlap> gone;
        for (auto it = overlaps.begin(); it != overlaps.end();) {
            if (it->second.rawA == c || it->second.rawB == c) {
                gone.push_back(it->second);
                it = overlaps.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& o : gone) {
            Collider* other = o.rawA == c ? o.b.get() : o.a.get();
            if (!other) continue;
            Send(other, c, &Behaviour::OnTriggerExit);
            if (other->IsAlive()) Send(c, other, &Behaviour::OnTriggerExit);
        }
    }

    // ----- query filters

    static bool HitsTriggers(QueryTriggerInteraction q) {
        return q == QueryTriggerInteraction::Collide ||
               (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
    }

    // Whether a query with this mask may see anything of the object; bodies are checked per collider.
    static bool QueryCandidate(const btCollisionObject* o, int mask, bool triggers) {
        ObjRec* rec = RecOf(o);
        if (!rec) return false;
        if (rec->kind == Kind::Trigger && !triggers) return false;
        if (rec->kind != Kind::Body && !((static_cast<std::uint32_t>(mask) >> (rec->colliders[0]->layer() & 31)) & 1u))
            return false;
        return true;
    }

    Collider* QueryCollider(const ObjRec& rec, int index, int mask) const {
        Collider* c = rec.ColliderAt(index);
        if (!IsEnabled(c)) return nullptr;
        if (!((static_cast<std::uint32_t>(mask) >> (c->layer() & 31)) & 1u)) return nullptr;
        return c;
    }

    // Compound children are numbered in ray results unless the child is a mesh (then the triangle is).
    static int ChildIndex(const ObjRec& rec, const btCollisionWorld::LocalShapeInfo* info) {
        if (rec.shapeColliders.size() <= 1) return 0;
        if (info && info->m_shapePart == -1) return info->m_triangleIndex;
        for (std::size_t i = 0; i < rec.shapeColliders.size(); ++i)
            if (dynamic_cast<MeshCollider*>(rec.shapeColliders[i])) return static_cast<int>(i);
        return 0;
    }

    static RaycastHit MakeHit(Collider* c, const glm::vec3& point, const glm::vec3& normal, float distance) {
        RaycastHit h;
        h.collider = c;
        h.gameObject = c->gameObject();
        h.rigidbody = c->attachedRigidbody();
        h.transform = h.rigidbody ? h.rigidbody->transform() : c->transform();
        h.point = point;
        h.normal = normal;
        h.distance = distance;
        return h;
    }

    struct RayCollector : btCollisionWorld::RayResultCallback {
        const Impl& impl;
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

        RayCollector(const Impl& i, int m, bool t, bool a, const btVector3& f, const btVector3& e)
            : impl(i), mask(m), triggers(t), all(a), from(f), to(e) {}
        bool needsCollision(btBroadphaseProxy* p) const override {
            return QueryCandidate(static_cast<btCollisionObject*>(p->m_clientObject), mask, triggers);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
            ObjRec* rec = RecOf(r.m_collisionObject);
            if (!rec) return m_closestHitFraction;
            Collider* c = impl.QueryCollider(*rec, ChildIndex(*rec, r.m_localShapeInfo), mask);
            if (!c) return m_closestHitFraction;
            btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                        : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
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

    struct OverlapCollector : btCollisionWorld::ContactResultCallback {
        const Impl& impl;
        const btCollisionObject* query;
        int mask;
        bool triggers;
        std::vector<Collider*> found;
        std::unordered_set<Collider*> seen;

        OverlapCollector(const Impl& i, const btCollisionObject* q, int m, bool t)
            : impl(i), query(q), mask(m), triggers(t) {}
        bool needsCollision(btBroadphaseProxy* p) const override {
            return QueryCandidate(static_cast<btCollisionObject*>(p->m_clientObject), mask, triggers);
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                                 const btCollisionObjectWrapper* w1, int, int index1) override {
            if (cp.getDistance() >= -kOverlapDepth) return 0;
            bool queryFirst = w0->getCollisionObject() == query;
            ObjRec* rec = RecOf(queryFirst ? w1->getCollisionObject() : w0->getCollisionObject());
            if (!rec) return 0;
            Collider* c = impl.QueryCollider(*rec, queryFirst ? index1 : index0, mask);
            if (c && seen.insert(c).second) found.push_back(c);
            return 0;
        }
    };

    std::vector<Collider*> OverlapQuery(btCollisionShape& shape, const btTransform& where, int mask,
                                   QueryTriggerInteraction q) {
        Flush();
        btCollisionObject probe;
        probe.setCollisionShape(&shape);
        probe.setWorldTransform(where);
        OverlapCollector cb(*this, &probe, mask, HitsTriggers(q));
        dynamics.contactTest(&probe, cb);
        return std::move(cb.found);
    }

    // ----- the character controller

    // What a controller's sweeps and push-outs may touch.
    struct ControllerFilter {
        const btCollisionObject* self;
        const Transform* owner;
        std::uint32_t layers;

        bool Blocks(const btCollisionObject* o) const {
            if (o == self || !o->hasContactResponse()) return false;
            ObjRec* rec = RecOf(o);
            if (!rec) return false;
            if (rec->kind == Kind::Trigger || (rec->kind == Kind::Body && !rec->kinematic)) return false;
            if (!((layers >> rec->layer) & 1u)) return false;
            const Transform* t = rec->kind == Kind::Body ? rec->body->transform() : rec->colliders[0]->transform();
            return !t->IsChildOf(owner);  // what it carries does not block it
        }
    };

    struct SweepResult {
        bool hit = false;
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
            if (n.dot(dir) >= 0) return m_closestHitFraction;  // moving away from it
            return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
        }
    };

    // Sweeps `len` along dir plus the skin; travel stops a skin short of what it meets.
    SweepResult Sweep(const ControllerFilter& f, btConvexShape* shape, const glm::vec3& from, const glm::vec3& dir,
                      float len, float skin) {
        SweepResult out;
        out.travel = len;
        float dist = len + skin;
        btVector3 a = Bt(from), b = Bt(from + dir * dist);
        SweepCallback cb(f, a, b);
        dynamics.convexSweepTest(shape, btTransform(btQuaternion::getIdentity(), a),
                                 btTransform(btQuaternion::getIdentity(), b), cb, 0.0f);
        if (!cb.hasHit()) return out;
        out.hit = true;
        out.distance = cb.m_closestHitFraction * dist;
        out.travel = std::clamp(out.distance - skin, 0.0f, len);
        btVector3 n = cb.m_hitNormalWorld;
        if (n.length2() > 0) n.normalize();
        out.normal = Glm(n);
        out.point = Glm(cb.m_hitPointWorld);
        return out;
    }

    void PlaceController(ObjRec& rec, const glm::vec3& centre) {
        rec.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(centre)));
        dynamics.updateSingleAabb(rec.object.get());
    }

    // Pushes the capsule out of anything it was left inside (a moved obstacle, a teleport).
    glm::vec3 Recover(ObjRec& rec, const ControllerFilter& f, glm::vec3 centre) {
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
                if (d >= -kOverlapDepth) return 0;
                bool selfFirst = w0->getCollisionObject() == filter.self;
                const btCollisionObject* other = selfFirst ? w1->getCollisionObject() : w0->getCollisionObject();
                btVector3 push = cp.m_normalWorldOnB * (selfFirst ? -d : d);
                auto it = std::find_if(deepest.begin(), deepest.end(), [&](auto& e) { return e.first == other; });
                if (it == deepest.end())
                    deepest.emplace_back(other, push);
                else if (push.length2() > it->second.length2())
                    it->second = push;
                return 0;
            }
        };
        for (int i = 0; i < 4; ++i) {
            PlaceController(rec, centre);
            Push cb(f);
            dynamics.contactTest(rec.object.get(), cb);
            btVector3 total(0, 0, 0);
            for (auto& [o, p] : cb.deepest) total += p;
            if (total.length2() < 1e-12f) break;
            centre += Glm(total);
        }
        return centre;
    }

    // One controller move in the making: the capsule's shape, what it may touch, and its limits.
    struct Mover {
        Impl& impl;
        const ControllerFilter& filter;
        btConvexShape* shape;
        float skin;
        float minUp;       // the least upward normal component that can be stood on
        float bottom;      // the capsule's lowest point when the move began
        float stepOffset;

        // A capsule meets a ledge's top edge with a tilted normal: what counts is the surface under the
        // contact, if that is no higher than a step.
        bool Standable(const SweepResult& s, const glm::vec3& centre) const {
            if (s.normal.y >= minUp) return true;
            if (s.normal.y <= 0.0f || s.point.y - bottom > stepOffset + 1e-3f) return false;
            glm::vec3 out(s.point.x - centre.x, 0.0f, s.point.z - centre.z);
            out = glm::length(out) > 1e-5f ? glm::normalize(out) * 0.01f : glm::vec3(0.0f);
            btVector3 from = Bt(s.point + out + glm::vec3(0, 0.05f, 0)), to = from - btVector3(0, 0.15f, 0);
            struct Probe : btCollisionWorld::ClosestRayResultCallback {
                const ControllerFilter& f;
                Probe(const ControllerFilter& fl, const btVector3& a, const btVector3& b)
                    : ClosestRayResultCallback(a, b), f(fl) {}
                bool needsCollision(btBroadphaseProxy* p) const override {
                    return f.Blocks(static_cast<btCollisionObject*>(p->m_clientObject));
                }
            } probe(filter, from, to);
            impl.dynamics.rayTest(from, to, probe);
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
                SweepResult s = impl.Sweep(filter, shape, pos, dir, len, skin);
                pos += dir * s.travel;
                if (!s.hit) break;
                glm::vec3 n = s.normal;
                if (n.y < minUp || s.point.y > wallAbove) {
                    blocked = true;
                    n.y = 0.0f;
                    n = glm::length(n) > 1e-6f ? glm::normalize(n) : -dir;
                }
                glm::vec3 rest = dir * (len - s.travel);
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
                glm::vec3 dir = len > 1e-7f ? down / len : glm::vec3(0, -1, 0);
                SweepResult s = impl.Sweep(filter, shape, pos, dir, len, skin);
                pos += dir * s.travel;
                if (!s.hit) break;
                if (Standable(s, pos)) {
                    grounded = true;
                    // Landed closer than the skin (after sliding up an edge): lift back to a skin's height.
                    if (s.distance < skin) pos.y += impl.Sweep(filter, shape, pos, {0, 1, 0}, skin - s.distance, 0.0f).travel;
                    break;
                }
                sides = true;
                glm::vec3 rest = dir * (len - s.travel);
                down = rest - glm::dot(rest, s.normal) * s.normal;
                if (glm::length(down) < 1e-6f) break;
            }
            return pos;
        }
    };

    CollisionFlags Move(CharacterController& cc, const glm::vec3& motion) {
        Flush();
        auto it = singles.find(&cc);
        if (it != singles.end() && it->second->descs[0] != Describe(cc)) {
            RemoveSingle(&cc);
            BuildSingle(&cc, Kind::Controller, nullptr, Describe(cc));
            it = singles.find(&cc);
        }
        Transform* t = cc.transform();
        if (it == singles.end() || !it->second->object) {
            t->Translate(motion);
            return CollisionFlags::None;
        }
        ObjRec& rec = *it->second;
        const ShapeDesc& d = rec.descs[0];
        glm::vec3 offset = t->rotation() * d.offset;
        glm::vec3 start = t->position() + offset;
        ControllerFilter f{rec.object.get(), t,
                           static_cast<std::uint32_t>(Physics::GetLayerCollisionMask(cc.gameObject()->layer & 31))};
        glm::vec3 pos = Recover(rec, f, start);
        Mover m{*this,
                f,
                static_cast<btConvexShape*>(rec.object->getCollisionShape()),
                std::clamp(cc.skinWidth, 0.001f, 0.5f * d.dims.x),
                std::cos(glm::radians(std::clamp(cc.slopeLimit, 0.0f, 90.0f))) - 1e-4f,
                pos.y - d.dims.y - d.dims.x,
                std::max(cc.stepOffset, 0.0f)};

        CollisionFlags flags = CollisionFlags::None;
        glm::vec3 horiz(motion.x, 0.0f, motion.z);
        if (motion.y > 0.0f) {
            SweepResult up = Sweep(f, m.shape, pos, {0, 1, 0}, motion.y, m.skin);
            pos.y += up.travel;
            if (up.hit) flags |= CollisionFlags::Above;
        }
        float downMotion = std::max(-motion.y, 0.0f);

        bool blocked = false, grounded = false, sides = false;
        glm::vec3 base = pos;
        pos = m.Slide(base, horiz, std::numeric_limits<float>::max(), blocked);
        bool stepped = false;
        if (blocked && cc.grounded_ && m.stepOffset > 0.0f) {
            // Blocked on the ground: try again lifted by the step height, and keep it if it gets further
            // and lands on something to stand on.
            SweepResult up = Sweep(f, m.shape, base, {0, 1, 0}, m.stepOffset, m.skin);
            bool stepBlocked = false, stepGround = false, stepSides = false;
            glm::vec3 over = m.Slide(base + glm::vec3(0, up.travel, 0), horiz, m.bottom + m.stepOffset, stepBlocked);
            glm::vec3 landed = m.Down(over, up.travel + downMotion, stepGround, stepSides);
            auto progress = [&](const glm::vec3& p) { return glm::length(glm::vec2(p.x - base.x, p.z - base.z)); };
            if (stepGround && progress(landed) > progress(pos) + 1e-5f) {
                pos = landed;
                stepped = true;
                grounded = true;
                blocked = stepBlocked;
                sides = stepSides;
            }
        }
        if (!stepped) pos = m.Down(pos, downMotion, grounded, sides);
        if (blocked || sides) flags |= CollisionFlags::Sides;
        if (grounded) flags |= CollisionFlags::Below;

        PlaceController(rec, pos);
        t->SetPosition(pos - offset);
        rec.pos = t->position();
        rec.rot = t->rotation();
        cc.flags_ = flags;
        cc.grounded_ = grounded;
        cc.velocity_ = Time::deltaTime > 0.0f ? (pos - start) / Time::deltaTime : glm::vec3(0.0f);
        return flags;
    }
};

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Run(Phase phase) {
    if (phase == Phase::FixedStep) Simulate(Time::fixedDeltaTime);
}

void PhysicsWorld::Simulate(float dt) { impl_->Simulate(dt); }
void PhysicsWorld::SyncTransforms() { impl_->Sync(); }

void PhysicsWorld::OnComponentDestroyed(Component* c) {
    if (auto* col = dynamic_cast<Collider*>(c)) {
        if (impl_->enabledColliders.count(col)) RemoveCollider(col);
        impl_->RemoveSingle(col);
    } else if (auto* rb = dynamic_cast<Rigidbody*>(c)) {
        if (impl_->enabledBodies.count(rb)) RemoveBody(rb);
        impl_->RemoveBodyRec(rb);
        impl_->wanted.erase(rb);
    }
}

void PhysicsWorld::AddCollider(Collider* c) {
    if (!impl_->enabledColliders.insert(c).second) return;
    impl_->colliders.push_back(c);
    impl_->dirty = true;
}

void PhysicsWorld::RemoveCollider(Collider* c) {
    if (!impl_->enabledColliders.erase(c)) return;
    auto& v = impl_->colliders;
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    impl_->RemoveSingle(c);
    impl_->dirty = true;
    // A part of a body: rebuild the body without it now, so nothing keeps a pointer to it.
    for (auto& [rb, rec] : impl_->bodyRecs)
        if (std::find(rec->colliders.begin(), rec->colliders.end(), c) != rec->colliders.end()) {
            impl_->Sync();
            break;
        }
    impl_->ExitAll(c);
}

void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (!impl_->enabledBodies.insert(rb).second) return;
    impl_->bodies.push_back(rb);
    impl_->dirty = true;
}

void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    if (!impl_->enabledBodies.erase(rb)) return;
    auto& v = impl_->bodies;
    v.erase(std::remove(v.begin(), v.end(), rb), v.end());
    impl_->RemoveBodyRec(rb);
    impl_->dirty = true;
}

CollisionFlags PhysicsWorld::MoveController(CharacterController& cc, const glm::vec3& motion) {
    return impl_->Move(cc, motion);
}

glm::vec3 PhysicsWorld::BodyVelocity(const Rigidbody& rb, bool angular) const {
    auto it = impl_->bodyRecs.find(const_cast<Rigidbody*>(&rb));
    if (it == impl_->bodyRecs.end()) return glm::vec3(0.0f);
    btRigidBody* b = it->second->rigid();
    if (!b) return glm::vec3(0.0f);
    return Glm(angular ? b->getAngularVelocity() : b->getLinearVelocity());
}

bool PhysicsWorld::BodySleeping(const Rigidbody& rb) const {
    auto it = impl_->bodyRecs.find(const_cast<Rigidbody*>(&rb));
    if (it == impl_->bodyRecs.end()) return false;
    btRigidBody* b = it->second->rigid();
    return b && b->getActivationState() == ISLAND_SLEEPING;
}

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                           int layerMask, QueryTriggerInteraction q) {
    float len = glm::length(direction);
    if (len < 1e-8f || !(maxDistance > 0.0f)) return false;
    impl_->Flush();
    float reach = std::min(maxDistance, kMaxReach);
    glm::vec3 d = direction / len;
    btVector3 from = Bt(origin), to = Bt(origin + d * reach);
    Impl::RayCollector cb(*impl_, layerMask, Impl::HitsTriggers(q), false, from, to);
    impl_->dynamics.rayTest(from, to, cb);
    if (cb.hits.empty()) return false;
    auto& h = cb.hits[0];
    if (hit) *hit = Impl::MakeHit(h.collider, origin + d * (h.fraction * reach), Glm(h.normal), h.fraction * reach);
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                                 float maxDistance, int layerMask, QueryTriggerInteraction q) {
    std::vector<RaycastHit> out;
    float len = glm::length(direction);
    if (len < 1e-8f || !(maxDistance > 0.0f)) return out;
    impl_->Flush();
    float reach = std::min(maxDistance, kMaxReach);
    glm::vec3 d = direction / len;
    btVector3 from = Bt(origin), to = Bt(origin + d * reach);
    Impl::RayCollector cb(*impl_, layerMask, Impl::HitsTriggers(q), true, from, to);
    impl_->dynamics.rayTest(from, to, cb);
    std::sort(cb.hits.begin(), cb.hits.end(), [](auto& a, auto& b) { return a.fraction < b.fraction; });
    std::unordered_set<Collider*> seen;
    for (auto& h : cb.hits)
        if (seen.insert(h.collider).second)
            out.push_back(Impl::MakeHit(h.collider, origin + d * (h.fraction * reach), Glm(h.normal), h.fraction * reach));
    return out;
}

bool PhysicsWorld::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* hit,
                              float maxDistance, int layerMask, QueryTriggerInteraction q) {
    float len = glm::length(direction);
    if (len < 1e-8f || !(maxDistance > 0.0f) || !(radius > 0.0f)) return false;
    impl_->Flush();
    float reach = std::min(maxDistance, kMaxReach);
    glm::vec3 d = direction / len;
    struct Cb : btCollisionWorld::ConvexResultCallback {
        const Impl& impl;
        int mask;
        bool triggers;
        btVector3 dir;
        Collider* collider = nullptr;
        btVector3 point, normal;
        Cb(const Impl& i, int m, bool t, const btVector3& d) : impl(i), mask(m), triggers(t), dir(d) {}
        bool needsCollision(btBroadphaseProxy* p) const override {
            return Impl::QueryCandidate(static_cast<btCollisionObject*>(p->m_clientObject), mask, triggers);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
            ObjRec* rec = RecOf(r.m_hitCollisionObject);
            if (!rec) return m_closestHitFraction;
            Collider* c = impl.QueryCollider(*rec, Impl::ChildIndex(*rec, r.m_localShapeInfo), mask);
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
    } cb(*impl_, layerMask, Impl::HitsTriggers(q), Bt(d));
    btSphereShape sphere(radius);
    impl_->dynamics.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), Bt(origin)),
                                    btTransform(btQuaternion::getIdentity(), Bt(origin + d * reach)), cb, 0.0f);
    if (!cb.collider) return false;
    if (hit) *hit = Impl::MakeHit(cb.collider, Glm(cb.point), Glm(cb.normal), cb.m_closestHitFraction * reach);
    return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const glm::vec3& center, float radius, int layerMask,
                                                   QueryTriggerInteraction q, bool firstOnly) {
    if (!(radius > 0.0f)) return {};
    btSphereShape sphere(radius);
    auto found = impl_->OverlapQuery(sphere, btTransform(btQuaternion::getIdentity(), Bt(center)), layerMask, q);
    if (firstOnly && found.size() > 1) found.erase(found.begin() + 1, found.end());
    return found;
}

std::vector<Collider*> PhysicsWorld::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                                const glm::quat& orientation, int layerMask,
                                                QueryTriggerInteraction q, bool firstOnly) {
    glm::vec3 h = glm::max(glm::abs(halfExtents), glm::vec3(1e-3f));
    btBoxShape box(Bt(h));
    box.setMargin(std::min(0.04f, 0.5f * std::min({h.x, h.y, h.z})));
    auto found = impl_->OverlapQuery(box, Pose(center, glm::normalize(orientation)), layerMask, q);
    if (firstOnly && found.size() > 1) found.erase(found.begin() + 1, found.end());
    return found;
}

std::size_t PhysicsWorld::objectCount() const {
    return static_cast<std::size_t>(impl_->dynamics.getNumCollisionObjects());
}

std::size_t PhysicsWorld::overlapCount() const { return impl_->overlaps.size(); }

}  // namespace engine
