#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/nav/NavGeometry.h"

namespace engine {

// Bakes the scene's navigation mesh when it starts, from the geometry the NavMeshSystem's provider
// hands over, with the agent size and voxel settings below.
class NavMeshSurface : public Behaviour {
public:
    float agentRadius = 0.3f;
    float agentHeight = 1.8f;
    float agentClimb = 0.3f;
    float agentSlope = 45.0f;
    float cellSize = 0.1f;
    float cellHeight = 0.1f;
    int tileSize = 64;
    int maxObstacles = 256;

    NavBuildSettings Settings() const;
    bool BuildNavMesh();

    void Start() override;
    void OnDestroy() override;

private:
    std::uint64_t bakedVersion_ = 0;
};

}  // namespace engine
