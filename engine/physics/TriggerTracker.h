#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/physics/PhysicsObject.h"

namespace engine {
class Behaviour;
class GameObject;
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
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    // a is the trigger that found the pair first (in enabling order); it hears each event first.
    struct Overlap {
        Key key;
        Ref<Collider> a, b;
        Collider* rawA;
        Collider* rawB;
    };
    struct Found {
        Key key;
        Collider* a;
        Collider* b;
    };

    static Key KeyOf(Collider* a, Collider* b);
    static bool Holds(const std::vector<Overlap>& sorted, const Key& k);
    static bool Qualifies(const ObjRec& trigger, const ObjRec& other);
    void Send(Collider* self, Collider* other, void (Behaviour::*fn)(Collider*));
    // Whether a behaviour of the object may handle stays (each finds out it has none at its first).
    bool WantsStay(GameObject* go);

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
        const void* algorithm = nullptr;
        btTransform a, b;
        std::uint64_t seen = 0;  // the step that last met the pair; the others are let go after it
    };
    using PairStates = std::unordered_map<PairKey, PairState, PairKeyHash>;

    BulletScene& scene_;
    // Sorted by key, so the events of a step go out in the same order whatever found them. The
    // step's lists are kept between steps: a step allocates nothing once they have grown.
    std::vector<Overlap> overlaps_, now_;
    std::vector<Found> found_;
    btManifoldArray manifolds_;
    // Each of a trigger's pairs this step: by the narrow phase's contacts, or decided from the shapes.
    enum class Decided : std::uint8_t { ByContacts, Inside, Apart };
    std::vector<Decided> decided_;
    PairStates pairStates_;
    // WantsStay's answers while the scene's structure stays as it was.
    std::unordered_map<const GameObject*, bool> stayWanted_;
    std::uint64_t stayVersion_ = 0;
    std::uint64_t step_ = 0;
};

}  // namespace engine::physics_detail
