/*
 * Keeps one process-wide table of layer names and colliding layer pairs, and forwards the static
 * queries to the physics system of the current world. The table sits in a function-local static,
 * so it does not belong to a world. Queries look the world up afresh at each call and give false
 * or an empty list when there is none. The mask helpers and the scene-file reader at the end turn
 * names into bits at the moment of the call, so layers must be named before masks are built from
 * them.
 */
#include "engine/physics/Physics.h"

#include <array>

#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

namespace {

// The matrix is kept symmetric: bit j of row i equals bit i of row j, so either row answers for
// the pair.
struct LayerSettings {
    std::array<std::string, Physics::kLayerCount> names;
    std::array<std::uint32_t, Physics::kLayerCount> collides;  // bit j of row i: layers i and j collide
    std::uint64_t version = 1;

    LayerSettings() { Reset(); }
    void Reset() {
        names = {};
        names[0] = "Default";
        names[1] = "TransparentFX";
        names[2] = "Ignore Raycast";
        names[4] = "Water";
        names[5] = "UI";
        collides.fill(0xFFFFFFFFu);
        // Counting goes on through a reset instead of starting over, so a reader holding an
        // earlier number notices the change. The constructor's own reset makes the first visible
        // value 2.
        ++version;
    }
};

LayerSettings& Settings() {
    static LayerSettings s;
    return s;
}

bool ValidLayer(int l) { return l >= 0 && l < Physics::kLayerCount; }

PhysicsWorld* CurrentPhysics() {
    World* w = World::Current();
    return w ? &w->GetSystem<PhysicsWorld>() : nullptr;
}

}  // namespace

void Physics::SetLayerName(int layer, const std::string& name) {
    if (ValidLayer(layer)) Settings().names[layer] = name;
}

std::string Physics::LayerToName(int layer) { return ValidLayer(layer) ? Settings().names[layer] : std::string(); }

int Physics::NameToLayer(const std::string& name) {
    // Unnamed layers hold an empty string, so without this an empty name would match the first of
    // them, layer 3 after a reset. If two layers share a name, the lower index is returned.
    if (name.empty()) return -1;
    for (int i = 0; i < kLayerCount; ++i)
        if (Settings().names[i] == name) return i;
    return -1;
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (!ValidLayer(a) || !ValidLayer(b)) return;
    auto& c = Settings().collides;
    if (ignore) {
        // Both rows must change together to keep the matrix symmetric. Ignoring 0 and 4 clears bit
        // 4 of row 0 and bit 0 of row 4.
        c[a] &= ~(1u << b);
        c[b] &= ~(1u << a);
    } else {
        c[a] |= 1u << b;
        c[b] |= 1u << a;
    }
    // Bumped even when the pair already had this setting. Renaming a layer does not touch the
    // version.
    ++Settings().version;
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    // A layer outside 0..31 reads as "not ignored", the same answer as for a pair that collides.
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    return (Settings().collides[a] & (1u << b)) == 0;
}

int Physics::GetLayerCollisionMask(int layer) {
    // A full row comes out as -1, the same bits as AllLayers. An invalid layer gives 0, colliding
    // with nothing.
    return ValidLayer(layer) ? static_cast<int>(Settings().collides[layer]) : 0;
}

void Physics::ResetSettings() {
    Settings().Reset();
    gravity = {0.0f, -9.81f, 0.0f};
    queriesHitTriggers = true;
    autoSyncTransforms = false;
}

std::uint64_t Physics::settingsVersion() { return Settings().version; }

int LayerMask::GetMask(std::initializer_list<std::string> layerNames) {
    return GetMask(std::vector<std::string>(layerNames));
}

int LayerMask::GetMask(const std::vector<std::string>& layerNames) {
    std::uint32_t m = 0;
    // Unknown names add no bit and raise no error. After a reset, "Default" and "Water" give 1 |
    // 16 = 17.
    for (const auto& n : layerNames)
        if (int l = Physics::NameToLayer(n); l >= 0) m |= 1u << l;
    return static_cast<int>(m);
}

int LayerMask::NameToLayer(const std::string& name) { return Physics::NameToLayer(name); }
std::string LayerMask::LayerToName(int layer) { return Physics::LayerToName(layer); }

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, QueryTriggerInteraction q) {
    // Without a current world the caller's hit is left as it was.
    PhysicsWorld* p = CurrentPhysics();
    return p && p->Raycast(origin, direction, &hit, maxDistance, layerMask, q);
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction q) {
    PhysicsWorld* p = CurrentPhysics();
    return p && p->Raycast(origin, direction, nullptr, maxDistance, layerMask, q);
}

std::vector<RaycastHit> Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                            int layerMask, QueryTriggerInteraction q) {
    PhysicsWorld* p = CurrentPhysics();
    return p ? p->RaycastAll(origin, direction, maxDistance, layerMask, q) : std::vector<RaycastHit>{};
}

bool Physics::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit& hit,
                         float maxDistance, int layerMask, QueryTriggerInteraction q) {
    PhysicsWorld* p = CurrentPhysics();
    return p && p->SphereCast(origin, radius, direction, &hit, maxDistance, layerMask, q);
}

std::vector<Collider*> Physics::OverlapSphere(const glm::vec3& center, float radius, int layerMask,
                                              QueryTriggerInteraction q) {
    PhysicsWorld* p = CurrentPhysics();
    return p ? p->OverlapSphere(center, radius, layerMask, q) : std::vector<Collider*>{};
}

std::vector<Collider*> Physics::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                           const glm::quat& orientation, int layerMask, QueryTriggerInteraction q) {
    PhysicsWorld* p = CurrentPhysics();
    return p ? p->OverlapBox(center, halfExtents, orientation, layerMask, q) : std::vector<Collider*>{};
}

bool Physics::CheckSphere(const glm::vec3& center, float radius, int layerMask, QueryTriggerInteraction q) {
    PhysicsWorld* p = CurrentPhysics();
    // Only whether the list is empty matters here, not which colliders are in it.
    return p && !p->OverlapSphere(center, radius, layerMask, q, true).empty();
}

bool Physics::CheckBox(const glm::vec3& center, const glm::vec3& halfExtents, const glm::quat& orientation,
                       int layerMask, QueryTriggerInteraction q) {
    PhysicsWorld* p = CurrentPhysics();
    return p && !p->OverlapBox(center, halfExtents, orientation, layerMask, q, true).empty();
}

void Physics::SyncTransforms() {
    if (PhysicsWorld* p = CurrentPhysics()) p->SyncTransforms();
}

}  // namespace engine

// Bits gather in a local first, so a failed read leaves the output untouched. An empty list is
// valid and gives 0. The same number means different things by place: a bare 4 is bit 2, so layer
// 2, while [4] is layer 4, so 16.
bool engine::reflect::Codec<engine::LayerMask>::Read(engine::LayerMask& out, const Json& j, Context& ctx) {
    // A bare number is the mask itself; numbers in a list are layers.
    auto one = [&](const Json& e, std::uint32_t& bits, bool inList) {
        if (e.is_number_integer()) {
            long long v = e.get<long long>();
            if (!inList) {
                // The cast keeps the low 32 bits, so -1 selects all layers.
                bits |= static_cast<std::uint32_t>(v);
                return true;
            }
            // Checked before the shift below, which is undefined for negative counts or counts of
            // 32 and more.
            if (v < 0 || v >= engine::Physics::kLayerCount) {
                ctx.Error("layer " + std::to_string(v) + " out of range");
                return false;
            }
            bits |= 1u << v;
            return true;
        }
        if (e.is_string()) {
            int l = engine::Physics::NameToLayer(e.get<std::string>());
            if (l < 0) {
                ctx.Error("unknown layer \"" + e.get<std::string>() + "\"");
                return false;
            }
            bits |= 1u << l;
            return true;
        }
        // Fractional numbers end up here, and so do lists inside a list, since only the outermost
        // array is unpacked.
        ctx.Error("expected a layer mask (number, layer name or list of layers), got " + JsonTypeName(e));
        return false;
    };
    std::uint32_t bits = 0;
    if (j.is_array()) {
        for (const auto& e : j)
            if (!one(e, bits, true)) return false;
    } else if (!one(j, bits, false)) {
        return false;
    }
    out.value = static_cast<int>(bits);
    return true;
}
