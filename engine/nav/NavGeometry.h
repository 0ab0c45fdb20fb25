#pragma once
#include <vector>

#include <glm/glm.hpp>

namespace engine {

// Triangles the navigation mesh is baked from, in world space. A face is walkable when its
// normal (counter-clockwise winding seen from above) points up within the slope limit.
struct NavGeometry {
    std::vector<glm::vec3> vertices;
    std::vector<int> indices;  // three per triangle
    // Closed boxes, each the unit cube [-0.5, 0.5]^3 placed in the world. Recast only sees surfaces,
    // so the floor inside a tall box would read as a walkable room; the bake fills these solid.
    std::vector<glm::mat4> solids;

    // A solid box of the given local centre and size placed by `world`; every face winds outwards.
    void AddBox(const glm::mat4& world, glm::vec3 center, glm::vec3 size);
    void AddTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);
    void Clear() {
        vertices.clear();
        indices.clear();
        solids.clear();
    }
    bool empty() const { return indices.empty(); }
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }
};

// How the mesh is cut: sizes in metres, slope in degrees, tile size in cells.
struct NavBuildSettings {
    float agentRadius = 0.3f;
    float agentHeight = 1.8f;
    float agentClimb = 0.3f;
    float agentSlope = 45.0f;
    float cellSize = 0.1f;
    float cellHeight = 0.1f;
    int tileSize = 64;  // 6.4 m tiles: a shop is a handful, and one obstacle rebuilds few cells
    float maxSimplificationError = 1.3f;
    int maxObstacles = 256;
    int maxAgents = 128;
};

}  // namespace engine
