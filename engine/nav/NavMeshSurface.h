#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/nav/NavGeometry.h"

namespace engine {

// Bakes the scene's navigation mesh when it starts, from the geometry the NavMeshSystem's provider
// hands over, with the agent size and voxel settings below.
class NavMeshSurface : public Behaviour {
public:
    float agentRadius = NavBuildSettings{}.agentRadius;
    float agentHeight = NavBuildSettings{}.agentHeight;
    float agentClimb = NavBuildSettings{}.agentClimb;
    float agentSlope = NavBuildSettings{}.agentSlope;
    float cellSize = NavBuildSettings{}.cellSize;
    float cellHeight = NavBuildSettings{}.cellHeight;
    int tileSize = NavBuildSettings{}.tileSize;
    int maxObstacles = NavBuildSettings{}.maxObstacles;

    NavBuildSettings Settings() const;
    bool BuildNavMesh();

    void Start() override;
    void OnDestroy() override;

private:
    std::uint64_t bakedVersion_ = 0;
};

}  // namespace engine
