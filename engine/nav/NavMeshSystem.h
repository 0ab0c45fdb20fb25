#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/World.h"
#include "engine/nav/NavGeometry.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtTileCache;
class dtCrowd;
class dtQueryFilter;

namespace engine {

class NavMeshAgent;
class NavMeshObstacle;

struct NavMeshHit {
    glm::vec3 position{0.0f};
    float distance = 0.0f;
    bool hit = false;
};

struct NavBakeStats {
    int tiles = 0;     // tile columns that held walkable ground
    int layers = 0;    // stored height layers (a floor and a shelf top over it are two)
    int polygons = 0;
    double milliseconds = 0.0;
};

// The navigation mesh (Recast, tiled, with a Detour tile cache so obstacles carve it at run time)
// and the crowd that moves every agent. Geometry comes from a provider so this module needs no
// physics or rendering: the game decides which objects are floor and fixtures.
//
// Each frame (after Update): obstacle moves are carved, the touched tiles rebuilt, agents whose
// route ran through a rebuilt tile asked to plan again, then the crowd steps and agents write
// their transforms.
class NavMeshSystem : public WorldSystem {
public:
    explicit NavMeshSystem(World& world);
    ~NavMeshSystem() override;

    using GeometryProvider = std::function<void(World&, NavGeometry&)>;
    void SetGeometryProvider(GeometryProvider provider) { provider_ = std::move(provider); }

    // Bakes from the provider's geometry (false when there is none or nothing is walkable).
    // Agents and obstacles already in the world move onto the new mesh.
    bool Bake(const NavBuildSettings& settings);
    bool Bake(const NavBuildSettings& settings, const NavGeometry& geometry);
    void Clear();

    bool hasNavMesh() const { return navMesh_ != nullptr; }
    const NavBuildSettings& settings() const { return settings_; }
    const NavBakeStats& lastBake() const { return stats_; }
    // Which bake is current: agents and surfaces compare it to notice a new mesh.
    std::uint64_t bakeVersion() const { return bakeVersion_; }

    // The nearest point of the mesh within maxDistance of p.
    bool SamplePosition(const glm::vec3& p, NavMeshHit& hit, float maxDistance) const;
    // Corners of the shortest path (start and end included); false when the end is not reachable,
    // in which case the corners lead as near as the mesh allows.
    bool CalculatePath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners) const;

    // Carves pending obstacle changes and rebuilds the touched tiles now (the frame does it anyway).
    void UpdateObstacles();
    // True once the mesh shows every obstacle change handed to the tile cache.
    bool obstaclesUpToDate() const { return tilesUpToDate_; }

    void Run(Phase phase) override;
    void OnComponentDestroyed(Component* c) override;

    // Internal: used by the nav components.
    void Register(NavMeshAgent* a);
    void Unregister(NavMeshAgent* a);
    void Register(NavMeshObstacle* o);
    void Unregister(NavMeshObstacle* o);
    dtCrowd* crowd() const { return crowd_.get(); }
    dtNavMeshQuery* query() const { return query_.get(); }
    const dtQueryFilter* filter() const { return filter_.get(); }
    // Nearest polygon to p within the half extents; 0 when there is none.
    unsigned int FindNearest(const glm::vec3& p, const glm::vec3& halfExtents, glm::vec3* nearest) const;
    // Nearest polygon searching outwards from a tight box to a wide one (a destination off the mesh).
    unsigned int FindNearestWide(const glm::vec3& p, glm::vec3* nearest) const;

private:
    struct Detail;
    void Tick(float dt);
    void SyncObstacles();
    bool UpdateTileCache(int maxRebuilds);
    void RecheckAgents();
    void RebuildCrowd();

    World& world_;
    GeometryProvider provider_;
    NavBuildSettings settings_;
    NavBakeStats stats_;
    std::uint64_t bakeVersion_ = 0;

    std::unique_ptr<Detail> detail_;  // allocator, compressor and mesh process the tile cache keeps
    struct NavMeshDeleter { void operator()(dtNavMesh* p) const; };
    struct QueryDeleter { void operator()(dtNavMeshQuery* p) const; };
    struct TileCacheDeleter { void operator()(dtTileCache* p) const; };
    struct CrowdDeleter { void operator()(dtCrowd* p) const; };
    struct FilterDeleter { void operator()(dtQueryFilter* p) const; };
    std::unique_ptr<dtNavMesh, NavMeshDeleter> navMesh_;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query_;
    std::unique_ptr<dtTileCache, TileCacheDeleter> tileCache_;
    std::unique_ptr<dtCrowd, CrowdDeleter> crowd_;
    std::unique_ptr<dtQueryFilter, FilterDeleter> filter_;

    std::vector<NavMeshAgent*> agents_;
    std::vector<NavMeshObstacle*> obstacles_;
    std::vector<unsigned int> orphanedObstacles_;  // refs whose removal the full request queue refused
    bool tilesUpToDate_ = true;
    bool meshChanged_ = false;  // tiles were rebuilt since agents last checked their routes
};

}  // namespace engine
