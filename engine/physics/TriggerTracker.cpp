#include "engine/physics/TriggerTracker.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/ScratchList.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/BulletScene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics_detail {

namespace {

// Distance from a point to the box centred on the origin with these half extents.
float PointBoxDistance(const btVector3& p, const btVector3& half) {
    const btVector3 out(std::max(std::abs(p.x()) - half.x(), 0.0f), std::max(std::abs(p.y()) - half.y(), 0.0f),
                        std::max(std::abs(p.z()) - half.z(), 0.0f));
    return out.length();
}

// Distance between the segment a-b and the box centred on the origin, which it does not cross.
float SegmentBoxDistance(const btVector3& a, const btVector3& b, const btVector3& half) {
    const btVector3 d = b - a;
    // Along one of the box's axes (an upright shopper in a shelf's area): worked out directly.
    const int k = d.absolute().maxAxis(), i = (k + 1) % 3, j = (k + 2) % 3;
    if (std::abs(d[i]) <= 1e-6f * std::abs(d[k]) && std::abs(d[j]) <= 1e-6f * std::abs(d[k])) {
        const float gap = std::max({std::min(a[k], b[k]) - half[k], -half[k] - std::max(a[k], b[k]), 0.0f});
        const float gi = std::max(std::abs(a[i]) - half[i], 0.0f), gj = std::max(std::abs(a[j]) - half[j], 0.0f);
        return std::sqrt(gap * gap + gi * gi + gj * gj);
    }
    // Otherwise the distance along the segment is convex: a golden-section search finds its least.
    constexpr float kRatio = 0.618034f;
    float lo = 0.0f, hi = 1.0f;
    float m1 = hi - kRatio, m2 = lo + kRatio;
    float f1 = PointBoxDistance(a.lerp(b, m1), half), f2 = PointBoxDistance(a.lerp(b, m2), half);
    while ((hi - lo) * (b - a).length() > 1e-4f) {
        if (f1 < f2) {
            hi = m2, m2 = m1, f2 = f1;
            m1 = hi - kRatio * (hi - lo);
            f1 = PointBoxDistance(a.lerp(b, m1), half);
        } else {
            lo = m1, m1 = m2, f1 = f2;
            m2 = lo + kRatio * (hi - lo);
            f2 = PointBoxDistance(a.lerp(b, m2), half);
        }
    }
    return std::min({f1, f2, PointBoxDistance(a, half), PointBoxDistance(b, half)});
}

// A capsule in a box trigger (a shopper in a shelf's area) stays inside it step after step, and
// Bullet answers that with its costliest test (the penetration depth). Both are a core rounded by
// a margin: a segment and a smaller box. They overlap as deep as the tracker asks exactly when the
// cores come closer than the two margins less that depth. Decided here when the answer is clear by
// far more than the narrow phase's own error; nothing when it is too close to call.
std::optional<bool> CapsuleInBoxTrigger(const btCollisionObject& trigger, const btCollisionObject& other) {
    const btCollisionShape* ts = trigger.getCollisionShape();
    const btCollisionShape* os = other.getCollisionShape();
    if (ts->getShapeType() != BOX_SHAPE_PROXYTYPE || os->getShapeType() != CAPSULE_SHAPE_PROXYTYPE) return std::nullopt;
    const auto* box = static_cast<const btBoxShape*>(ts);
    const auto* capsule = static_cast<const btCapsuleShape*>(os);
    const btVector3 half = box->getHalfExtentsWithoutMargin();
    btVector3 tip(0, 0, 0);
    tip[capsule->getUpAxis()] = capsule->getHalfHeight();
    const btTransform toBox = trigger.getWorldTransform().inverseTimes(other.getWorldTransform());
    const btVector3 a = toBox * tip, b = toBox * -tip;
    const float limit = capsule->getMargin() + box->getMargin() - kOverlapDepth;
    constexpr float kUnsure = 2e-3f;
    float lo = 0.0f, hi = 1.0f;
    int face = -1;
    if (ClipToBox(a, b - a, half, lo, hi, face)) return limit > kUnsure ? std::optional<bool>(true) : std::nullopt;
    const float distance = SegmentBoxDistance(a, b, half);
    if (distance < limit - kUnsure) return true;
    if (distance > limit + kUnsure) return false;
    return std::nullopt;
}

}  // namespace

TriggerTracker::Key TriggerTracker::KeyOf(Collider* a, Collider* b) {
    std::uint64_t x = a->InstanceId(), y = b->InstanceId();
    return x < y ? Key{x, y} : Key{y, x};
}

bool TriggerTracker::Qualifies(const ObjRec& trigger, const ObjRec& other) {
    return trigger.body || other.kind == Kind::Body || other.kind == Kind::Controller ||
           (other.kind == Kind::Trigger && other.body);
}

bool TriggerTracker::Holds(const std::vector<Overlap>& sorted, const Key& k) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), k, [](const Overlap& o, const Key& key) { return o.key < key; });
    return it != sorted.end() && it->key == k;
}

void TriggerTracker::Update() {
    scene_.dynamics.updateAabbs();  // bodies moved during the step
    scene_.dynamics.computeOverlappingPairs();
    ++step_;
    found_.clear();
    for (const BulletScene::TriggerEntry& t : scene_.triggers) {
        Collider* c = t.collider;
        ObjRec& rec = *t.rec;
        if (!rec.object) continue;
        auto* ghost = static_cast<btPairCachingGhostObject*>(rec.object.get());
        btHashedOverlappingPairCache* cache = ghost->getOverlappingPairCache();
        btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
        decided_.assign(static_cast<std::size_t>(pairs.size()), Decided::ByContacts);
        // The overlap lists only know boxes around shapes: run the narrow phase afresh on the pairs
        // that moved (a pair's first step included).
        for (int i = 0; i < pairs.size(); ++i) {
            btBroadphasePair& pair = pairs[i];
            const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
            const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
            auto [at, fresh] = pairStates_.try_emplace(PairKey{ghost, o0, o1});
            PairState& last = at->second;
            // A pair's first narrow phase still runs: it sets up what Bullet keeps for the pair.
            std::optional<bool> inside;
            if (!fresh && pair.m_algorithm) inside = CapsuleInBoxTrigger(*ghost, o0 == ghost ? *o1 : *o0);
            if (inside) {
                if (!scene_.dispatcher.needsCollision(o0, o1)) inside = false;
                decided_[static_cast<std::size_t>(i)] = *inside ? Decided::Inside : Decided::Apart;
                // Its contacts, if any, are stale now: the narrow phase runs afresh when next needed.
                last = PairState{nullptr, btTransform::getIdentity(), btTransform::getIdentity(), step_};
                continue;
            }
            const bool still = pair.m_algorithm && !fresh && last.algorithm == pair.m_algorithm &&
                               last.a == o0->getWorldTransform() && last.b == o1->getWorldTransform();
            if (!still) {
                if (pair.m_algorithm) {
                    manifolds_.resize(0);
                    pair.m_algorithm->getAllContactManifolds(manifolds_);
                    for (int m = 0; m < manifolds_.size(); ++m) manifolds_[m]->clearManifold();
                }
                (*scene_.dispatcher.getNearCallback())(pair, scene_.dispatcher, scene_.dynamics.getDispatchInfo());
            }
            if (pair.m_algorithm) last = PairState{pair.m_algorithm, o0->getWorldTransform(), o1->getWorldTransform(), step_};
        }
        for (int i = 0; i < pairs.size(); ++i) {
            const Decided decided = decided_[static_cast<std::size_t>(i)];
            if (decided != Decided::ByContacts) {
                const auto* o0 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
                const auto* o1 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
                ObjRec* other = RecOf(o0 == ghost ? o1 : o0);
                if (decided == Decided::Apart || !other || !Qualifies(rec, *other)) continue;
                Collider* oc = other->ColliderAt(0);
                if (scene_.IsEnabled(oc) && oc != c) found_.push_back({KeyOf(c, oc), c, oc});
                continue;
            }
            if (!pairs[i].m_algorithm) continue;
            manifolds_.resize(0);
            pairs[i].m_algorithm->getAllContactManifolds(manifolds_);
            for (int m = 0; m < manifolds_.size(); ++m) {
                btPersistentManifold* pm = manifolds_[m];
                bool ghostFirst = pm->getBody0() == ghost;
                ObjRec* other = RecOf(ghostFirst ? pm->getBody1() : pm->getBody0());
                if (!other || !Qualifies(rec, *other)) continue;
                for (int p = 0; p < pm->getNumContacts(); ++p) {
                    const btManifoldPoint& pt = pm->getContactPoint(p);
                    if (pt.getDistance() >= -kOverlapDepth) continue;
                    Collider* oc = other->ColliderAt(ghostFirst ? pt.m_index1 : pt.m_index0);
                    if (!scene_.IsEnabled(oc) || oc == c) continue;
                    found_.push_back({KeyOf(c, oc), c, oc});
                }
            }
        }
    }
    // Pairs not met this step are gone (or have no narrow phase): their state goes with them.
    std::erase_if(pairStates_, [this](const auto& entry) { return entry.second.seen != step_; });

    // One overlap a pair, as the first trigger to find it (in enabling order) saw it.
    std::stable_sort(found_.begin(), found_.end(), [](const Found& x, const Found& y) { return x.key < y.key; });
    found_.erase(std::unique(found_.begin(), found_.end(), [](const Found& x, const Found& y) { return x.key == y.key; }),
                 found_.end());
    now_.clear();
    for (const Found& f : found_) now_.push_back({f.key, Ref<Collider>(f.a), Ref<Collider>(f.b), f.a, f.b});

    enum class Ev { Enter, Stay, Exit };
    struct Event {
        Ev type;
        Key key;
        Ref<Collider> a, b;
    };
    // Handlers may step physics again: each call keeps its own list.
    ScratchList<Event> scratch;
    std::vector<Event>& events = scratch.items;
    for (Overlap& o : overlaps_)
        if (!Holds(now_, o.key)) events.push_back({Ev::Exit, o.key, std::move(o.a), std::move(o.b)});
    for (const Overlap& o : now_) events.push_back({Holds(overlaps_, o.key) ? Ev::Stay : Ev::Enter, o.key, o.a, o.b});
    overlaps_.swap(now_);
    for (auto& e : events) {
        // A handler may have switched one of the pair off (which reported its exit already).
        if (e.type != Ev::Exit && !Holds(overlaps_, e.key)) continue;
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
    // Most behaviours of a shop have no stay handler, and stays go out for every pair every step.
    const bool stay = fn == &Behaviour::OnTriggerStay;
    if (stay && !(targets[0] && WantsStay(targets[0])) && !(targets[1] && WantsStay(targets[1]))) return;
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
                if (Behaviour* b = FastCast<Behaviour>(c.get()); b && !(stay && b->noTriggerStay_)) list.emplace_back(b);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!otherRef) return;
            if (Behaviour* b = list[i].get()) (b->*fn)(other);
        }
    }
}

bool TriggerTracker::WantsStay(GameObject* go) {
    if (const std::uint64_t v = GameObject::structureVersion(); v != stayVersion_) {
        stayWanted_.clear();
        stayVersion_ = v;
    }
    auto [at, fresh] = stayWanted_.try_emplace(go, false);
    if (fresh)
        for (const auto& c : go->components())
            if (Behaviour* b = FastCast<Behaviour>(c.get()); b && !b->noTriggerStay_) {
                at->second = true;
                break;
            }
    return at->second;
}

void TriggerTracker::ExitAll(Collider* c) {
    std::vector<Overlap> gone;
    for (auto it = overlaps_.begin(); it != overlaps_.end();) {
        if (it->rawA == c || it->rawB == c) {
            gone.push_back(std::move(*it));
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
