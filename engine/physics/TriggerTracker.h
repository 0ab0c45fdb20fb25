#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/core/Object.h"
#include "engine/physics/PhysicsObject.h"

namespace engine {
class Behaviour;
}

namespace engine::physics_detail {

class BulletScene;

// Which trigger pairs are inside each other, and the enter / stay / exit calls to the behaviours
// of both sides when that changes.
class TriggerTracker {
public:
    explicit TriggerTracker(BulletScene& scene) : scene_(scene) {}

    // After a step: takes the overlaps afresh and reports the differences.
    void Update();
    // The collider leaves physics: everything it was inside of (or that was inside it) hears it leave.
    void ExitAll(Collider* c);
    std::size_t count() const { return overlaps_.size(); }

private:
    struct Overlap {
        Ref<Collider> a, b;
        Collider* rawA;
        Collider* rawB;
    };
    using Key = std::pair<std::uint64_t, std::uint64_t>;

    static Key KeyOf(Collider* a, Collider* b);
    static bool Qualifies(const ObjRec& trigger, const ObjRec& other);
    static void Send(Collider* self, Collider* other, void (Behaviour::*fn)(Collider*));

    // A trigger pair's narrow phase as last run: while neither side moves (a customer standing at a
    // shelf or in the queue) its contacts are still right and it is not run again.
    struct PairKey {
        const void* ghost;
        const void* a;
        const void* b;
        bool operator==(const PairKey&) const = default;
    };
    struct PairKeyHash {
        std::size_t operator()(const PairKey& k) const {
            std::hash<const void*> h;
            return h(k.ghost) ^ (h(k.a) * 31u) ^ (h(k.b) * 1000003u);
        }
    };
    struct PairState {
        const void* algorithm;
        btTransform a, b;
    };
    using PairStates = std::unordered_map<PairKey, PairState, PairKeyHash>;

    BulletScene& scene_;
    std::map<Key, Overlap> overlaps_;
    PairStates pairStates_, nextPairStates_;
};

}  // namespace engine::physics_detail
