#pragma once
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Bounds.h"
#include <glm/gtc/quaternion.hpp>

#include "engine/reflect/Reflect.h"

namespace engine {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

// Whether a query reports trigger volumes; UseGlobal follows Physics::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

enum class ForceMode {
    Force,           // mass · distance / time², applied over the step
    Acceleration,    // distance / time², applied over the step, mass ignored
    Impulse,         // mass · distance / time, at once
    VelocityChange,  // distance / time, at once, mass ignored
};

enum class CollisionDetectionMode { Discrete, Continuous };

// What a CharacterController::Move touched.
enum class CollisionFlags : int { None = 0, Sides = 1, Above = 2, Below = 4 };
inline CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<int>(a) | static_cast<int>(b));
}
inline CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) { return a = a | b; }
inline bool HasFlag(CollisionFlags set, CollisionFlags f) { return (static_cast<int>(set) & static_cast<int>(f)) != 0; }

// Axes a rigid body may not move or turn about (world axes); combine with |.
enum class RigidbodyConstraints : int {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
inline RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) | static_cast<int>(b));
}
inline bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints f) {
    return (static_cast<int>(set) & static_cast<int>(f)) == static_cast<int>(f);
}

// A set of layers as bits (bit i = layer i). Converts to and from int freely; scene files may give it
// as a number (the bits), a layer name, or a list of layer names and layer numbers.
struct LayerMask {
    int value = 0;
    LayerMask() = default;
    LayerMask(int v) : value(v) {}  // NOLINT: masks are ints everywhere
    operator int() const { return value; }

    static int GetMask(std::initializer_list<std::string> layerNames);
    static int GetMask(const std::vector<std::string>& layerNames);
    static int NameToLayer(const std::string& name);  // -1 when no layer has that name
    static std::string LayerToName(int layer);
};

// One ray or sweep hit. The pointers are valid until objects are destroyed; read them right away.
struct RaycastHit {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;   // the collider's attached body, or null
    GameObject* gameObject = nullptr; // the collider's object
    Transform* transform = nullptr;   // the attached body's transform if any, else the collider's
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
};

// Project-wide physics settings and the queries of the current world (World::Current()).
struct Physics {
    static constexpr int kLayerCount = 32;
    static constexpr int AllLayers = ~0;
    static constexpr int DefaultRaycastLayers = ~0;
    static constexpr int IgnoreRaycastLayer = 1 << 2;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    static inline glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    // Whether queries report triggers when they pass UseGlobal.
    static inline bool queriesHitTriggers = true;
    // Queries always see newly enabled or disabled colliders; with this set they also see every moved
    // transform at once (costlier), otherwise moved transforms reach physics at the next step.
    static inline bool autoSyncTransforms = false;

    // Layers: names and which pairs of layers collide (all do by default).
    static void SetLayerName(int layer, const std::string& name);
    static std::string LayerToName(int layer);
    static int NameToLayer(const std::string& name);
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    static int GetLayerCollisionMask(int layer);  // layers that `layer` collides with
    // Built-in layer names, every layer pair colliding, default gravity and query flags.
    static void ResetSettings();
    static std::uint64_t settingsVersion();  // bumped by every layer-matrix change

    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                        float maxDistance = kInfinity, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance = kInfinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Every collider along the ray (one hit each), nearest first.
    static std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                              float maxDistance = kInfinity, int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // A sphere swept along the ray; colliders it starts inside are not reported.
    static bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit& hit,
                           float maxDistance = kInfinity, int layerMask = DefaultRaycastLayers,
                           QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Colliders overlapping the volume (touching alone does not count).
    static std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius, int layerMask = AllLayers,
                                                QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                             const glm::quat& orientation = glm::quat(1, 0, 0, 0),
                                             int layerMask = AllLayers,
                                             QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(const glm::vec3& center, float radius, int layerMask = AllLayers,
                            QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool CheckBox(const glm::vec3& center, const glm::vec3& halfExtents,
                         const glm::quat& orientation = glm::quat(1, 0, 0, 0), int layerMask = AllLayers,
                         QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Pushes every transform change to physics now.
    static void SyncTransforms();
};

}  // namespace engine

PETSHOP_ENUM(engine::ForceMode, {0, "Force"}, {1, "Acceleration"}, {2, "Impulse"}, {3, "VelocityChange"});
PETSHOP_ENUM(engine::CollisionDetectionMode, {0, "Discrete"}, {1, "Continuous"});
PETSHOP_ENUM(engine::QueryTriggerInteraction, {0, "UseGlobal"}, {1, "Ignore"}, {2, "Collide"});

// Layer masks in scene files: a number (the bits), a layer name, or a list of layer names and numbers.
template <>
struct engine::reflect::Codec<engine::LayerMask> {
    static Json Write(const engine::LayerMask& m) { return m.value; }
    static bool Read(engine::LayerMask& out, const Json& j, Context& ctx);
};
