/*
 * Hands the component's bake settings to the world's NavMeshSystem on Start and takes the mesh
 * away again on destruction. The bake version links the two: BuildNavMesh records it and OnDestroy
 * compares it.
 */
#include "engine/nav/NavMeshSurface.h"

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/reflect/Reflect.h"

namespace engine {

NavBuildSettings NavMeshSurface::Settings() const {
    NavBuildSettings s;
    s.agentRadius = agentRadius;
    s.agentHeight = agentHeight;
    s.agentClimb = agentClimb;
    s.agentSlope = agentSlope;
    s.cellSize = cellSize;
    s.cellHeight = cellHeight;
    s.tileSize = tileSize;
    s.maxObstacles = maxObstacles;
    return s;
}

bool NavMeshSurface::BuildNavMesh() {
    World* w = world();
    if (!w) return false;
    NavMeshSystem& sys = w->GetSystem<NavMeshSystem>();
    bool ok = sys.Bake(Settings());
    // Read after the bake, because Bake raises the number; it does so even when it then fails.
    bakedVersion_ = sys.bakeVersion();
    const NavBakeStats& st = sys.lastBake();
    spdlog::info("nav: baked {} polygons in {} tiles ({:.1f} ms)", st.polygons, st.tiles, st.milliseconds);
    return ok;
}

void NavMeshSurface::Start() { BuildNavMesh(); }

void NavMeshSurface::OnDestroy() {
    // The mesh goes with the surface that baked it (a later bake belongs to someone else).
    World* w = world();
    if (!w) return;
    // If surface A baked version 1 and B then baked version 2, destroying A finds 2 against its 1
    // and leaves B's mesh in place.
    if (NavMeshSystem* sys = w->FindSystem<NavMeshSystem>(); sys && sys->bakeVersion() == bakedVersion_) sys->Clear();
}

PETSHOP_REFLECT(NavMeshSurface) {
    t.Field("agentRadius", &NavMeshSurface::agentRadius);
    t.Field("agentHeight", &NavMeshSurface::agentHeight);
    t.Field("agentClimb", &NavMeshSurface::agentClimb);
    t.Field("agentSlope", &NavMeshSurface::agentSlope);
    t.Field("cellSize", &NavMeshSurface::cellSize);
    t.Field("cellHeight", &NavMeshSurface::cellHeight);
    t.Field("tileSize", &NavMeshSurface::tileSize);
    t.Field("maxObstacles", &NavMeshSurface::maxObstacles);
    t.Op("BuildNavMesh", &NavMeshSurface::BuildNavMesh);
}

}  // namespace engine
