#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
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

    BulletScene& scene_;
    std::map<Key, Overlap> overlaps_;
};

}  // namespace engine::physics_detail
