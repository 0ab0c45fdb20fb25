#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsObject.h"

namespace engine::physics_detail {

// The Bullet world kept in line with the components: one collision object per static collider,
// trigger and controller, one body per rigid body with every collider that moves with it. Sync brings
// it up to date; triggers, queries and controllers read it.
class BulletScene {
public:
    BulletScene();
    ~BulletScene();
    BulletScene(const BulletScene&) = delete;
    BulletScene& operator=(const BulletScene&) = delete;

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btGhostPairCallback ghostCallback;

    // Which pairs are worth Bullet's time: anything against a dynamic body, and triggers against what
    // can set them off (a body, a controller, or anything when the trigger rides a body). The layer
    // matrix decides the rest.
    struct LayerFilter : btOverlapFilterCallback {
        std::array<std::uint32_t, Physics::kLayerCount> collides{};
        static bool Interacts(const ObjRec& a, const ObjRec& b);
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
    } filter;

    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};

    std::vector<Collider*> colliders;  // enabled, in enabling order (keeps runs repeatable)
    // The enabled triggers with their records, in enabling order, as the last sync found them (a
    // trigger taken out since is dropped at once).
    struct TriggerEntry {
        Collider* collider;
        ObjRec* rec;
    };
    std::vector<TriggerEntry> triggers;
    std::unordered_set<Collider*> enabledColliders;
    std::vector<Rigidbody*> bodies;
    std::unordered_set<Rigidbody*> enabledBodies;
    std::unordered_map<Collider*, std::unique_ptr<ObjRec>> singles;
    std::unordered_map<Rigidbody*, std::unique_ptr<ObjRec>> bodyRecs;
    std::unordered_map<Rigidbody*, std::vector<Collider*>> wanted;  // scratch for Sync

    bool dirty = true;
    std::uint64_t settingsVersion = 0;
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};

    bool IsEnabled(Collider* c) const { return c && enabledColliders.count(c) != 0; }
    // The collider's own collision object's record (static shapes, triggers, controllers), if built.
    static ObjRec* SingleOf(const Collider* c);

    // Brings Bullet in line with the components: what exists, where it belongs, its shape and pose.
    void Sync();
    // Syncs only when something changed that queries must see.
    void Flush() {
        if (dirty || Physics::autoSyncTransforms || settingsVersion != Physics::settingsVersion()) Sync();
    }
    // Advances the simulation; pairs with a trigger are left to the trigger tracker.
    void Step(float dt);

    void BuildSingle(Collider* c, Kind kind, Rigidbody* rb, const ShapeDesc& d);
    void RemoveSingle(Collider* c);
    void PlaceSingle(ObjRec& rec, const glm::vec3& pos, const glm::quat& rot);
    void RemoveBodyRec(Rigidbody* rb);

private:
    void AddToWorld(ObjRec& rec);
    void RemoveFromWorld(ObjRec& rec);
    void WakeAround(const ObjRec& rec);
    void WakeIn(const btVector3& lo, const btVector3& hi);
    void ReAdd(ObjRec& rec, int layer);
    btTransform SingleWorld(const ObjRec& rec) const;
    ObjRec* SyncSingle(Collider* c, Kind kind, Rigidbody* rb, bool reAdd);
    void BuildBody(Rigidbody* rb, const std::vector<Collider*>& cols, std::vector<ShapeDesc> descs,
                   std::vector<btTransform> locals);
    void ApplyParams(ObjRec& rec, Rigidbody& rb);
    void SyncBody(Rigidbody* rb, const std::vector<Collider*>& cols, bool reAdd);
};

}  // namespace engine::physics_detail
