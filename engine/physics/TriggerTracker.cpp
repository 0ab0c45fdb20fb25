#include "engine/physics/TriggerTracker.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/ScratchList.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/BulletScene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics_detail {

TriggerTracker::Key TriggerTracker::KeyOf(Collider* a, Collider* b) {
    std::uint64_t x = a->InstanceId(), y = b->InstanceId();
    return x < y ? Key{x, y} : Key{y, x};
}

bool TriggerTracker::Qualifies(const ObjRec& trigger, const ObjRec& other) {
    return trigger.body || other.kind == Kind::Body || other.kind == Kind::Controller ||
           (other.kind == Kind::Trigger && other.body);
}

void TriggerTracker::Update() {
    scene_.dynamics.updateAabbs();  // bodies moved during the step
    scene_.dynamics.computeOverlappingPairs();
    std::map<Key, Overlap> now;
    btManifoldArray manifolds;
    for (Collider* c : scene_.colliders) {
        auto it = scene_.singles.find(c);
        if (it == scene_.singles.end() || it->second->kind != Kind::Trigger || !it->second->object) continue;
        ObjRec& rec = *it->second;
        auto* ghost = static_cast<btPairCachingGhostObject*>(rec.object.get());
        btHashedOverlappingPairCache* cache = ghost->getOverlappingPairCache();
        btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
        // The overlap lists only know boxes around shapes: run the narrow phase afresh on the pairs
        // that moved (a pair's first step included).
        for (int i = 0; i < pairs.size(); ++i) {
            btBroadphasePair& pair = pairs[i];
            const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
            const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
            const PairKey key{ghost, o0, o1};
            auto last = pairStates_.find(key);
            const bool still = pair.m_algorithm && last != pairStates_.end() && last->second.algorithm == pair.m_algorithm &&
                               last->second.a == o0->getWorldTransform() && last->second.b == o1->getWorldTransform();
            if (!still) {
                if (pair.m_algorithm) {
                    manifolds.resize(0);
                    pair.m_algorithm->getAllContactManifolds(manifolds);
                    for (int m = 0; m < manifolds.size(); ++m) manifolds[m]->clearManifold();
                }
                (*scene_.dispatcher.getNearCallback())(pair, scene_.dispatcher, scene_.dynamics.getDispatchInfo());
            }
            if (pair.m_algorithm)
                nextPairStates_[key] = PairState{pair.m_algorithm, o0->getWorldTransform(), o1->getWorldTransform()};
        }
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
                    if (!scene_.IsEnabled(oc) || oc == c) continue;
                    Key k = KeyOf(c, oc);
                    if (!now.count(k)) now.emplace(k, Overlap{Ref<Collider>(c), Ref<Collider>(oc), c, oc});
                }
            }
        }
    }

    pairStates_.swap(nextPairStates_);
    nextPairStates_.clear();

    enum class Ev { Enter, Stay, Exit };
    struct Event {
        Ev type;
        Key key;
        Ref<Collider> a, b;
    };
    std::vector<Event> events;
    for (auto& [k, o] : overlaps_)
        if (!now.count(k)) events.push_back({Ev::Exit, k, o.a, o.b});
    for (auto& [k, o] : now) events.push_back({overlaps_.count(k) ? Ev::Stay : Ev::Enter, k, o.a, o.b});
    overlaps_ = std::move(now);
    for (auto& e : events) {
        // A handler may have switched one of the pair off (which reported its exit already).
        if (e.type != Ev::Exit && !overlaps_.count(e.key)) continue;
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
void TriggerTracker::Send(Collider* self, Collider* other, void (Behaviour::*fn)(Collider*)) {
    GameObject* targets[2] = {self->gameObject(), nullptr};
    if (Rigidbody* rb = self->attachedRigidbody(); rb && rb->gameObject() != targets[0]) targets[1] = rb->gameObject();
    Ref<Collider> otherRef(other);
    // Handlers may add, destroy or send again, so each call walks its own copy of the list taken
    // before the first handler runs.
    ScratchList<Ref<Behaviour>> scratch;
    std::vector<Ref<Behaviour>>& list = scratch.items;
    for (GameObject* go : targets) {
        if (!go || !go->IsAlive() || go->destroyPending() || !go->activeInHierarchy()) continue;
        list.clear();
        for (const auto& c : go->components())
            if (c->IsAlive() && !c->destroyPending())
                if (Behaviour* b = FastCast<Behaviour>(c.get())) list.emplace_back(b);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!otherRef) return;
            if (Behaviour* b = list[i].get()) (b->*fn)(other);
        }
    }
}

void TriggerTracker::ExitAll(Collider* c) {
    std::vector<Overlap> gone;
    for (auto it = overlaps_.begin(); it != overlaps_.end();) {
        if (it->second.rawA == c || it->second.rawB == c) {
            gone.push_back(it->second);
            it = overlaps_.erase(it);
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
}  // namespace engine::physics_detail
