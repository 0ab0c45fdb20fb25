#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/PoseChain.h"
#include "engine/reflect/Reflect.h"

namespace engine {

class NavMeshSystem;

enum class NavMeshObstacleShape {
    Capsule = 0,  // an upright cylinder: radius and height
    Box = 1,
};

// A fixture (a shelf being placed, a crate) that cuts a hole in the navigation mesh while enabled.
// The hole follows the object when it moves or turns by more than carvingMoveThreshold.
// Turned only about the vertical the box is carved as turned; any other tilt carves its upright bounds.
// With carving off the obstacle leaves the mesh alone (agents do not steer round it).
class NavMeshObstacle : public Behaviour {
public:
    NavMeshObstacleShape shape = NavMeshObstacleShape::Box;
    glm::vec3 center{0.0f};  // local to the object
    glm::vec3 size{1.0f};    // box size, local
    float radius = 0.5f;     // capsule
    float height = 2.0f;     // capsule
    bool carving = true;
    float carvingMoveThreshold = 0.1f;

    bool isCarved() const { return ref_ != 0; }

    void OnEnable() override;
    void OnDisable() override;

    // The carved shape in world space.
    struct Footprint {
        NavMeshObstacleShape shape = NavMeshObstacleShape::Box;
        glm::vec3 center{0.0f};       // box centre, or the cylinder's base centre
        glm::vec3 halfExtents{0.0f};  // box; x holds the cylinder's radius, y its half height
        float yaw = 0.0f;             // radians about +Y (boxes)
        bool oriented = false;
    };
    Footprint WorldFootprint() const;

private:
    friend class NavMeshSystem;
    NavMeshSystem* system_ = nullptr;
    unsigned int ref_ = 0;  // tile-cache obstacle
    Footprint carved_;

    // What the carved hole was last found to match, so an obstacle that stands still is passed over
    // without working its footprint out again.
    struct Inputs {
        NavMeshObstacleShape shape;
        glm::vec3 center, size;
        float radius, height, carvingMoveThreshold;
        bool operator==(const Inputs&) const = default;
    };
    Inputs InputsNow() const { return {shape, center, size, radius, height, carvingMoveThreshold}; }
    bool CarvedStillHolds() const { return ref_ && checkedInputs_ == InputsNow() && checkedChain_.Matches(transform()); }
    void MarkCarvedHolds() {
        checkedChain_.Take(transform());
        checkedInputs_ = InputsNow();
    }
    PoseChain checkedChain_;
    Inputs checkedInputs_{};
};

}  // namespace engine

PETSHOP_ENUM(engine::NavMeshObstacleShape, {0, "Capsule"}, {1, "Box"});
