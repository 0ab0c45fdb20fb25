#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Bounds.h"
#include "engine/core/Component.h"
#include "engine/core/Random.h"
#include "engine/render/Mesh.h"

class AquariumUpgradeManager;

// How a fish looks: the body's length (metres, nose to tail tip), its depth and width as parts of
// the length, its colours, and white bands across it (a clownfish has three).
struct FishShape {
    float length = 0.09f;
    float depth = 0.45f;
    float width = 0.22f;
    float tail = 0.35f;       // tail fin length, as a part of the length
    float dorsal = 0.25f;     // dorsal fin height, as a part of the length
    glm::vec4 bodyColor{1.0f, 0.55f, 0.1f, 1.0f};
    glm::vec4 bellyColor{1.0f, 0.8f, 0.5f, 1.0f};
    glm::vec4 finColor{1.0f, 0.7f, 0.2f, 1.0f};
    int bands = 0;
    glm::vec4 bandColor{1.0f, 1.0f, 1.0f, 1.0f};
};

namespace cosmetics {
// A fish facing +z, centred on the origin, coloured through its vertex colours.
engine::render::Mesh FishMesh(const FishShape& shape);
}  // namespace cosmetics

// One fish of the aquarium: swims gently from point to point inside the water of whichever
// aquarium is standing, and moves into the new water when a bigger aquarium replaces the old one.
class AquariumFish : public engine::Behaviour {
public:
    FishShape shape;
    float speed = 0.06f;      // metres a second when cruising
    float turnRate = 90.0f;   // degrees a second

    void Awake() override;
    void OnEnable() override;
    void Update() override;

    // The water the fish swims in now (empty bounds when no aquarium is standing).
    engine::Bounds Water() const;
    const glm::vec3& target() const { return target_; }

private:
    void PickTarget(const engine::Bounds& swim);
    engine::Bounds SwimSpace(const engine::Bounds& water) const;

    engine::Random random_;
    glm::vec3 target_{0.0f};
    engine::Bounds lastWater_;
    float yaw_ = 0.0f;
    float phase_ = 0.0f;
    float pause_ = 0.0f;
};
