/*
 * Turns level geometry into a tiled navigation mesh, keeps holes cut in it for obstacles and steps
 * the crowd that walks on it. A bake voxelises each tile column into layers held by a tile cache,
 * and mesh tiles are built from those layers, so a moved obstacle costs only the tiles it touches.
 * Tick runs in a fixed order: sync obstacles, rebuild tiles, prepare agents, recheck them if the
 * mesh changed, step the crowd, collect results. tilesUpToDate_ and meshChanged_ carry unfinished
 * work between these steps and across frames. Clear drops the mesh but keeps agents and obstacles
 * registered for the next bake.
 */
#include "engine/nav/NavMeshSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/gtc/constants.hpp>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <recastnavigation/Recast.h>
#include <spdlog/spdlog.h>

#include "engine/core/Time.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshObstacle.h"

namespace engine {

namespace {

constexpr unsigned short kWalkFlag = 0x01;  // the default query filter rejects polygons with no flags
constexpr unsigned char kGroundArea = 0;
constexpr int kLayersPerTile = 4;        // floor, shelf tops and the like stacked in one tile column
constexpr int kRebuildsPerFrame = 32;    // tiles rebuilt per frame (one obstacle touches up to eight)
// Node pool for path searches; a search that uses it up ends with a partial path.
constexpr int kQueryNodes = 2048;

// Tiles are small; storing them uncompressed keeps rebuilds cheap and needs no codec.
struct PlainCompressor : dtTileCacheCompressor {
    // A plain copy is as long as its input, so a buffer of this size is enough for compress.
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        if (bufferSize > maxCompressedSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, static_cast<std::size_t>(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override {
        if (compressedSize > maxBufferSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(buffer, compressed, static_cast<std::size_t>(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// Every walkable polygon becomes ground with the walk flag.
struct GroundProcess : dtTileCacheMeshProcess {
    // The tile cache calls this for each tile mesh it builds, in the bake and again after obstacle
    // changes. A rebuilt tile without the flag would be shut out by the query and crowd filters,
    // which include only kWalkFlag.
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override {
        for (int i = 0; i < params->polyCount; ++i) {
            if (polyAreas[i] == DT_TILECACHE_WALKABLE_AREA) {
                polyAreas[i] = kGroundArea;
                polyFlags[i] = kWalkFlag;
            } else {
                polyFlags[i] = 0;
            }
        }
    }
};

// Fills the columns of a heightfield that a solid box covers, from its bottom to its top, so the
// surfaces enclosed by the box stop being walkable (its own top face still is).
void FillSolid(rcContext& ctx, rcHeightfield& hf, const glm::mat4& boxToWorld, int mergeThreshold) {
    // A box flattened to nothing has no inverse and encloses no space.
    if (std::abs(glm::determinant(glm::mat3(boxToWorld))) < 1e-9f) return;
    const glm::mat4 inv = glm::inverse(boxToWorld);
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (int i = 0; i < 8; ++i) {
        // The solid is a unit cube centred on its origin, so boxToWorld carries its size as well
        // as its place and turn.
        glm::vec3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        glm::vec3 w = glm::vec3(boxToWorld * glm::vec4(corner, 1.0f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
    // Clamped to this tile's grid, border included. A box that lies wholly outside gives a start
    // beyond the end, and the loops do nothing.
    const int x0 = std::max(0, static_cast<int>(std::floor((lo.x - hf.bmin[0]) / hf.cs)));
    const int x1 = std::min(hf.width - 1, static_cast<int>(std::floor((hi.x - hf.bmin[0]) / hf.cs)));
    const int z0 = std::max(0, static_cast<int>(std::floor((lo.z - hf.bmin[2]) / hf.cs)));
    const int z1 = std::min(hf.height - 1, static_cast<int>(std::floor((hi.z - hf.bmin[2]) / hf.cs)));
    const glm::vec3 d(inv[1]);  // the box-space direction of world up
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            // Where the vertical line through the cell centre is inside the box (slab test).
            const float wx = hf.bmin[0] + (static_cast<float>(x) + 0.5f) * hf.cs;
            const float wz = hf.bmin[2] + (static_cast<float>(z) + 0.5f) * hf.cs;
            // a is the box-space point of the line at world height 0, so a + t * d is its point at
            // height t and the slab limits are world heights. For an upright box 2 high centred at
            // y = 1, a.y is -0.5 and d.y is 0.5, which gives t from 0 to 2.
            const glm::vec3 a(inv * glm::vec4(wx, 0.0f, wz, 1.0f));
            float t0 = -std::numeric_limits<float>::max(), t1 = std::numeric_limits<float>::max();
            bool inside = true;
            for (int k = 0; k < 3 && inside; ++k) {
                // The line runs parallel to this pair of faces: it is between them along its whole
                // length or nowhere, and dividing by d would be meaningless.
                if (std::abs(d[k]) < 1e-9f) {
                    inside = std::abs(a[k]) <= 0.5f;
                    continue;
                }
                float ta = (-0.5f - a[k]) / d[k], tb = (0.5f - a[k]) / d[k];
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                inside = t0 < t1;
            }
            if (!inside) continue;
            const float b0 = (t0 - hf.bmin[1]) / hf.ch, b1 = (t1 - hf.bmin[1]) / hf.ch;
            if (b1 < 0.0f) continue;
            // Rounded outward to whole cells and at least one cell high: 2.3 to 4.1 becomes 2 to
            // 5. A bottom below the grid is cut off at cell 0.
            const int smin = std::clamp(static_cast<int>(std::floor(b0)), 0, RC_SPAN_MAX_HEIGHT - 1);
            const int smax = std::clamp(static_cast<int>(std::ceil(b1)), smin + 1, RC_SPAN_MAX_HEIGHT);
            // When spans merge, Recast keeps the higher area id if their tops lie within
            // mergeThreshold. A walkable top face rasterised earlier therefore survives this
            // unwalkable fill, while a floor deeper inside the box is swallowed.
            rcAddSpan(&ctx, hf, x, z, static_cast<unsigned short>(smin), static_cast<unsigned short>(smax), RC_NULL_AREA,
                      mergeThreshold);
        }
    }
}

// Brings an angle into -pi to pi, so that headings of 179 and -179 degrees count as 2 degrees
// apart and not 358.
float WrapAngle(float a) {
    while (a > glm::pi<float>()) a -= glm::two_pi<float>();
    while (a < -glm::pi<float>()) a += glm::two_pi<float>();
    return a;
}

bool FootprintMoved(const NavMeshObstacle::Footprint& a, const NavMeshObstacle::Footprint& b, float threshold) {
    if (a.shape != b.shape || a.oriented != b.oriented) return true;
    if (glm::length(a.center - b.center) > threshold) return true;
    glm::vec3 dh = glm::abs(a.halfExtents - b.halfExtents);
    if (std::max({dh.x, dh.y, dh.z}) > threshold) return true;
    // A turn counts by how far it swings the box's far corner.
    float reach = glm::length(glm::vec2(b.halfExtents.x, b.halfExtents.z));
    // With half extents 0.6 and 0.8 the reach is 1, so at a threshold of 0.1 a turn of 0.05 rad is
    // let pass and one of 0.2 rad counts as a move. Cylinders and tilted boxes keep yaw 0 and add
    // nothing here.
    return std::abs(WrapAngle(a.yaw - b.yaw)) * reach > threshold;
}

}  // namespace

// The tile cache keeps pointers to these three from its init onwards, so they must outlive it.
// They last as long as the system, across bakes.
struct NavMeshSystem::Detail {
    dtTileCacheAlloc alloc;
    PlainCompressor compressor;
    GroundProcess process;
};

void NavMeshSystem::NavMeshDeleter::operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
void NavMeshSystem::QueryDeleter::operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
void NavMeshSystem::TileCacheDeleter::operator()(dtTileCache* p) const { dtFreeTileCache(p); }
void NavMeshSystem::CrowdDeleter::operator()(dtCrowd* p) const { dtFreeCrowd(p); }
// The filter is made with new in Bake, unlike the Detour objects above, which must go back through
// their own free functions.
void NavMeshSystem::FilterDeleter::operator()(dtQueryFilter* p) const { delete p; }

NavMeshSystem::NavMeshSystem(World& world) : world_(world), detail_(std::make_unique<Detail>()) {}

NavMeshSystem::~NavMeshSystem() {
    // Components can outlive the system; with system_ null, an obstacle's OnDisable does not call
    // into a destroyed object.
    for (NavMeshAgent* a : agents_) {
        a->crowdIndex_ = -1;
        a->system_ = nullptr;
    }
    for (NavMeshObstacle* o : obstacles_) {
        o->ref_ = 0;
        o->system_ = nullptr;
    }
    // The crowd and the query point into the mesh, so they are freed before it. Clear keeps the
    // same order.
    crowd_.reset();
    query_.reset();
    tileCache_.reset();
    navMesh_.reset();
}

void NavMeshSystem::Clear() {
    for (NavMeshAgent* a : agents_) {
        // Keep what the agent was asked for; it resumes on the next mesh.
        if (a->state_ != NavMeshAgent::State::Idle || a->pending_) a->requestOnPlace_ = true;
        a->crowdIndex_ = -1;
        a->state_ = NavMeshAgent::State::Idle;
        // pathPending stays true for an agent that still has somewhere to go. Its remaining
        // distance becomes 0 below, which would otherwise read as having arrived.
        a->pending_ = a->requestOnPlace_;
        a->velocity_ = glm::vec3(0.0f);
        a->SetRemaining(0.0f);
    }
    // The references belong to the tile cache about to be freed. At zero, SyncObstacles carves
    // each carving obstacle afresh into the next one; the orphaned references lose their meaning
    // with the cache and are dropped.
    for (NavMeshObstacle* o : obstacles_) o->ref_ = 0;
    orphanedObstacles_.clear();
    crowd_.reset();
    query_.reset();
    tileCache_.reset();
    navMesh_.reset();
    filter_.reset();
    tilesUpToDate_ = true;
    meshChanged_ = false;
}

// Collects geometry from the provider and bakes it. Without a provider the geometry is empty, so
// the overload below logs an error and returns false, and the mesh that stood before is gone.
bool NavMeshSystem::Bake(const NavBuildSettings& settings) {
    NavGeometry geometry;
    if (provider_)
        provider_(world_, geometry);
    else
        spdlog::warn("nav: no geometry provider is set; baking from no geometry");
    return Bake(settings, geometry);
}

// Builds everything in one call: bounds, tile-cache layers, mesh tiles, query, crowd, then
// obstacles and agents. The old mesh is dropped first, and each failing return leaves none behind,
// so a caller never finds a half-built one.
bool NavMeshSystem::Bake(const NavBuildSettings& s, const NavGeometry& geometry) {
    auto started = std::chrono::steady_clock::now();
    Clear();
    settings_ = s;
    stats_ = {};
    // Raised before the checks, so a failed bake also ends the claim of the surface that baked
    // before it.
    ++bakeVersion_;
    if (geometry.empty()) {
        spdlog::error("nav: the bake has no geometry; there is no navigation mesh");
        return false;
    }

    // Bounds come only from vertices that a triangle uses, so stray vertices do not widen the
    // grid, and each index is checked before it is read. Solids do not widen it either.
    glm::vec3 bmin(std::numeric_limits<float>::max()), bmax(-std::numeric_limits<float>::max());
    for (int i : geometry.indices) {
        if (i < 0 || i >= static_cast<int>(geometry.vertices.size())) {
            spdlog::error("nav: triangle index {} is out of range; there is no navigation mesh", i);
            return false;
        }
        bmin = glm::min(bmin, geometry.vertices[static_cast<std::size_t>(i)]);
        bmax = glm::max(bmax, geometry.vertices[static_cast<std::size_t>(i)]);
    }
    // Voxel tops sit a whole cell above the surface they stand for; starting the grid just above a
    // cell boundary puts floors at whole-cell heights (y = 0 above all) within a hundredth of a cell.
    bmin.y = (std::floor(bmin.y / s.cellHeight) - 1.0f) * s.cellHeight + 0.01f * s.cellHeight;
    bmax.y += s.cellHeight;

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentSlope;
    // Rounding goes against the agent: height and radius up, climb down, so the mesh does not
    // promise room that is lacking. With cells 0.5 high, a height of 1.75 takes 4 cells and a
    // climb of 0.8 only 1.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxSimplificationError = s.maxSimplificationError;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    // The upper limit lets the layer sizes and bounds fit the one-byte header fields filled in
    // below.
    cfg.tileSize = std::clamp(s.tileSize, 16, 240);
    // Each tile is voxelised with a margin of its neighbours' ground, so erosion near an edge sees
    // walls just across it and adjoining tiles agree. The layer build strips the margin again.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    rcVcopy(cfg.bmin, &bmin.x);
    rcVcopy(cfg.bmax, &bmax.x);

    const float tileWorld = static_cast<float>(cfg.tileSize) * cfg.cs;
    // Rounded up so that the tiles cover the whole bounds, with at least one each way: 10.5 units
    // in tiles of 4 need 3.
    const int tw = std::max(1, static_cast<int>(std::ceil((bmax.x - bmin.x) / tileWorld)));
    const int th = std::max(1, static_cast<int>(std::ceil((bmax.z - bmin.z) / tileWorld)));

    // Tile cache first: the layers are kept so obstacles can rebuild tiles later.
    dtTileCacheParams tcp{};
    rcVcopy(tcp.orig, cfg.bmin);
    tcp.cs = cfg.cs;
    tcp.ch = cfg.ch;
    tcp.width = cfg.tileSize;
    tcp.height = cfg.tileSize;
    // The tile cache takes these three in world units, whereas rcConfig above takes them in cells.
    tcp.walkableHeight = s.agentHeight;
    tcp.walkableRadius = s.agentRadius;
    tcp.walkableClimb = s.agentClimb;
    tcp.maxSimplificationError = s.maxSimplificationError;
    tcp.maxTiles = tw * th * kLayersPerTile;
    tcp.maxObstacles = std::max(1, s.maxObstacles);
    tileCache_.reset(dtAllocTileCache());
    if (!tileCache_ || dtStatusFailed(tileCache_->init(&tcp, &detail_->alloc, &detail_->compressor, &detail_->process))) {
        spdlog::error("nav: could not set up the tile cache; there is no navigation mesh");
        Clear();
        return false;
    }

    const float* verts = &geometry.vertices[0].x;
    const int nverts = static_cast<int>(geometry.vertices.size());
    const int* tris = geometry.indices.data();
    const int ntris = geometry.triangleCount();
    std::vector<unsigned char> areas(static_cast<std::size_t>(ntris));
    rcContext ctx(false);

    int layerCount = 0;
    std::vector<bool> columnHasGround(static_cast<std::size_t>(tw * th), false);
    for (int ty = 0; ty < th; ++ty) {
        for (int tx = 0; tx < tw; ++tx) {
            float tmin[3], tmax[3];
            rcVcopy(tmin, cfg.bmin);
            rcVcopy(tmax, cfg.bmax);
            const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
            tmin[0] = cfg.bmin[0] + static_cast<float>(tx) * tileWorld - border;
            tmin[2] = cfg.bmin[2] + static_cast<float>(ty) * tileWorld - border;
            tmax[0] = cfg.bmin[0] + static_cast<float>(tx + 1) * tileWorld + border;
            tmax[2] = cfg.bmin[2] + static_cast<float>(ty + 1) * tileWorld + border;

            std::unique_ptr<rcHeightfield, void (*)(rcHeightfield*)> hf(rcAllocHeightfield(), rcFreeHeightField);
            if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, tmin, tmax, cfg.cs, cfg.ch)) {
                spdlog::error("nav: out of memory for a heightfield; there is no navigation mesh");
                Clear();
                return false;
            }
            std::fill(areas.begin(), areas.end(), 0);
            rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, tris, ntris, areas.data());
            if (!rcRasterizeTriangles(&ctx, verts, nverts, tris, areas.data(), ntris, *hf, cfg.walkableClimb)) {
                spdlog::error("nav: rasterising failed; there is no navigation mesh");
                Clear();
                return false;
            }
            // Solids go in after the triangles, whose walkable tops they must merge with, and
            // before the filters, which judge clearance and ledges from the finished spans.
            for (const glm::mat4& solid : geometry.solids) FillSolid(ctx, *hf, solid, cfg.walkableClimb);
            // This filter can make spans walkable again, so it runs before the two that take
            // ledges and low gaps away; run last, it could bring back what they removed.
            rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
            rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
            rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

            std::unique_ptr<rcCompactHeightfield, void (*)(rcCompactHeightfield*)> chf(rcAllocCompactHeightfield(),
                                                                                       rcFreeCompactHeightfield);
            // Erosion pulls the walkable edge in by the agent's radius, so an agent can be treated
            // as a point when its path is planned.
            if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf) ||
                !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) {
                spdlog::error("nav: compact heightfield failed; there is no navigation mesh");
                Clear();
                return false;
            }
            std::unique_ptr<rcHeightfieldLayerSet, void (*)(rcHeightfieldLayerSet*)> lset(rcAllocHeightfieldLayerSet(),
                                                                                         rcFreeHeightfieldLayerSet);
            if (!lset || !rcBuildHeightfieldLayers(&ctx, *chf, cfg.borderSize, cfg.walkableHeight, *lset)) {
                spdlog::error("nav: layer build failed; there is no navigation mesh");
                Clear();
                return false;
            }
            // Layers beyond kLayersPerTile are left out, since maxTiles reserves only that many
            // for each column.
            for (int i = 0; i < std::min(lset->nlayers, kLayersPerTile); ++i) {
                const rcHeightfieldLayer& layer = lset->layers[i];
                dtTileCacheLayerHeader header{};
                header.magic = DT_TILECACHE_MAGIC;
                header.version = DT_TILECACHE_VERSION;
                header.tx = tx;
                header.ty = ty;
                header.tlayer = i;
                dtVcopy(header.bmin, layer.bmin);
                dtVcopy(header.bmax, layer.bmax);
                header.width = static_cast<unsigned char>(layer.width);
                header.height = static_cast<unsigned char>(layer.height);
                header.minx = static_cast<unsigned char>(layer.minx);
                header.maxx = static_cast<unsigned char>(layer.maxx);
                header.miny = static_cast<unsigned char>(layer.miny);
                header.maxy = static_cast<unsigned char>(layer.maxy);
                header.hmin = static_cast<unsigned short>(layer.hmin);
                header.hmax = static_cast<unsigned short>(layer.hmax);
                unsigned char* data = nullptr;
                int dataSize = 0;
                if (dtStatusFailed(dtBuildTileCacheLayer(&detail_->compressor, &header, layer.heights, layer.areas,
                                                         layer.cons, &data, &dataSize))) {
                    spdlog::error("nav: tile layer encoding failed; there is no navigation mesh");
                    Clear();
                    return false;
                }
                // Once the tile is added the cache owns data and frees it. If adding fails,
                // ownership stays here, hence the dtFree below.
                if (dtStatusFailed(tileCache_->addTile(data, dataSize, DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
                    dtFree(data);
                    spdlog::error("nav: tile cache is full; there is no navigation mesh");
                    Clear();
                    return false;
                }
                ++layerCount;
                columnHasGround[static_cast<std::size_t>(ty * tw + tx)] = true;
            }
        }
    }
    if (layerCount == 0) {
        spdlog::error("nav: nothing in the geometry is walkable; there is no navigation mesh");
        Clear();
        return false;
    }

    dtNavMeshParams nmp{};
    rcVcopy(nmp.orig, cfg.bmin);
    nmp.tileWidth = tileWorld;
    nmp.tileHeight = tileWorld;
    // 32-bit polygon references: tile and polygon bits share 22 bits, the rest is salt.
    const int tileBits = std::min(static_cast<int>(dtIlog2(dtNextPow2(static_cast<unsigned>(tcp.maxTiles)))), 14);
    // A grid of 3 by 3 columns has up to 36 tiles, rounded up to 64: 6 bits for tiles, leaving 16
    // bits or 65536 polygons per tile. The cap of 14 tile bits keeps at least 8 for polygons, and
    // the 10 left for salt are the fewest Detour accepts.
    nmp.maxTiles = 1 << tileBits;
    nmp.maxPolys = 1 << (22 - tileBits);
    navMesh_.reset(dtAllocNavMesh());
    if (!navMesh_ || dtStatusFailed(navMesh_->init(&nmp))) {
        spdlog::error("nav: could not set up the navigation mesh; there is no navigation mesh");
        Clear();
        return false;
    }
    // Columns that produced no layer have nothing in the cache to build from and are passed over.
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx)
            if (columnHasGround[static_cast<std::size_t>(ty * tw + tx)])
                tileCache_->buildNavMeshTilesAt(tx, ty, navMesh_.get());

    query_.reset(dtAllocNavMeshQuery());
    if (!query_ || dtStatusFailed(query_->init(navMesh_.get(), kQueryNodes))) {
        spdlog::error("nav: could not set up the path query; there is no navigation mesh");
        Clear();
        return false;
    }
    filter_.reset(new dtQueryFilter());
    filter_->setIncludeFlags(kWalkFlag);

    RebuildCrowd();
    if (!crowd_) {
        Clear();
        return false;
    }

    // Obstacles that were waiting carve the fresh mesh before anyone walks on it.
    SyncObstacles();
    // One update call rebuilds at most one tile, so this large limit in effect means until done,
    // where a frame gets only kRebuildsPerFrame.
    UpdateTileCache(1 << 20);
    // Agents are placed just below on the finished mesh, so the carving above calls for no
    // recheck.
    meshChanged_ = false;
    for (NavMeshAgent* a : std::vector<NavMeshAgent*>(agents_)) a->Place(*this);

    const dtNavMesh* nav = navMesh_.get();
    for (int i = 0; i < nav->getMaxTiles(); ++i)
        if (const dtMeshTile* tile = nav->getTile(i); tile && tile->header) stats_.polygons += tile->header->polyCount;
    // Tiles are counted by column: one with two stacked layers adds 1 here and 2 to layers.
    stats_.tiles = static_cast<int>(std::count(columnHasGround.begin(), columnHasGround.end(), true));
    stats_.layers = layerCount;
    stats_.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return true;
}

// Starts an empty crowd on the current mesh; agents have to be placed in it again afterwards. On
// failure crowd_ is left null, which Bake treats as a failed bake.
void NavMeshSystem::RebuildCrowd() {
    crowd_.reset(dtAllocCrowd());
    // Placement and re-placement search this far (twice the radius) round an agent.
    float maxRadius = std::max(1.0f, settings_.agentRadius * 2.0f);
    for (NavMeshAgent* a : agents_) maxRadius = std::max(maxRadius, a->radius);
    if (!crowd_ || !crowd_->init(std::max(1, settings_.maxAgents), maxRadius, navMesh_.get())) {
        spdlog::error("nav: could not set up the crowd; agents stay off the mesh");
        crowd_.reset();
        return;
    }
    crowd_->getEditableFilter(0)->setIncludeFlags(kWalkFlag);
    // Avoidance qualities, low to high (sampling patterns as Detour's own defaults use).
    const unsigned char divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
        dtObstacleAvoidanceParams p;
        // Copying the current set first keeps the weights and other values that are not
        // overwritten below.
        std::memcpy(&p, crowd_->getObstacleAvoidanceParams(i), sizeof(p));
        p.velBias = 0.5f;
        p.adaptiveDivs = divs[i];
        p.adaptiveRings = rings[i];
        p.adaptiveDepth = depth[i];
        crowd_->setObstacleAvoidanceParams(i, &p);
    }
}

unsigned int NavMeshSystem::FindNearest(const glm::vec3& p, const glm::vec3& halfExtents, glm::vec3* nearest) const {
    if (!query_) return 0;
    dtPolyRef ref = 0;
    float out[3] = {p.x, p.y, p.z};
    // Detour reports success with a zero reference when the box holds no polygon, so both are
    // tested. On failure nearest is left untouched.
    if (dtStatusFailed(query_->findNearestPoly(&p.x, &halfExtents.x, filter_.get(), &ref, out)) || !ref) return 0;
    if (nearest) *nearest = glm::vec3(out[0], out[1], out[2]);
    return ref;
}

// Tries growing boxes and takes the first hit, so a point close to the mesh is settled by a cheap
// search near its own height. A target 3 units off to the side misses the first box and is found
// by the second.
unsigned int NavMeshSystem::FindNearestWide(const glm::vec3& p, glm::vec3* nearest) const {
    const glm::vec3 boxes[] = {{1.0f, 2.0f, 1.0f}, {4.0f, 4.0f, 4.0f}, {16.0f, 8.0f, 16.0f}};
    for (const glm::vec3& b : boxes)
        if (unsigned int ref = FindNearest(p, b, nearest)) return ref;
    return 0;
}

bool NavMeshSystem::SamplePosition(const glm::vec3& p, NavMeshHit& hit, float maxDistance) const {
    hit = {};
    glm::vec3 nearest;
    if (maxDistance <= 0.0f || !FindNearest(p, glm::vec3(maxDistance), &nearest)) return false;
    float d = glm::length(nearest - p);
    // The search covers a cube, whose corners reach beyond maxDistance. With a limit of 1, a point
    // offset by 0.9 in both x and z is inside the cube but 1.27 away, and is refused.
    if (d > maxDistance) return false;
    hit.position = nearest;
    hit.distance = d;
    hit.hit = true;
    return true;
}

// Returns true only for a path that reaches the target's polygon. A partial path returns false yet
// still fills corners, so a caller that accepts the nearest reachable point must look at corners
// as well.
bool NavMeshSystem::CalculatePath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners) const {
    corners.clear();
    glm::vec3 start, end;
    dtPolyRef startRef = FindNearest(from, {1.0f, 2.0f, 1.0f}, &start);
    dtPolyRef endRef = FindNearestWide(to, &end);
    // Without a mesh both lookups give 0, so this also guards the use of query_ below.
    if (!startRef || !endRef) return false;
    constexpr int kMaxPath = 256;
    dtPolyRef path[kMaxPath];
    int n = 0;
    dtStatus st = query_->findPath(startRef, endRef, &start.x, &end.x, filter_.get(), path, &n, kMaxPath);
    if (dtStatusFailed(st) || n == 0) return false;
    bool complete = path[n - 1] == endRef && !(st & DT_PARTIAL_RESULT);
    // The path stops short, so its end moves to the point of the last polygon closest to the
    // target. The corners would otherwise be drawn towards a point outside the corridor.
    if (path[n - 1] != endRef) query_->closestPointOnPoly(path[n - 1], &to.x, &end.x, nullptr);
    constexpr int kMaxCorners = 64;
    float pts[kMaxCorners * 3];
    int count = 0;
    query_->findStraightPath(&start.x, &end.x, path, n, pts, nullptr, nullptr, &count, kMaxCorners);
    for (int i = 0; i < count; ++i) corners.emplace_back(pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]);
    return complete;
}

// Registering twice adds no second entry. Before any mesh exists the agent just waits in the list,
// and Bake places it.
void NavMeshSystem::Register(NavMeshAgent* a) {
    if (std::find(agents_.begin(), agents_.end(), a) == agents_.end()) agents_.push_back(a);
    a->system_ = this;
    if (hasNavMesh()) a->Place(*this);
}

void NavMeshSystem::Unregister(NavMeshAgent* a) {
    a->Unplace(*this);
    agents_.erase(std::remove(agents_.begin(), agents_.end(), a), agents_.end());
}

// Nothing is carved yet: the next SyncObstacles does that, so isCarved stays false until then.
void NavMeshSystem::Register(NavMeshObstacle* o) {
    if (std::find(obstacles_.begin(), obstacles_.end(), o) == obstacles_.end()) obstacles_.push_back(o);
    o->system_ = this;
}

void NavMeshSystem::Unregister(NavMeshObstacle* o) {
    if (o->ref_ && tileCache_) {
        // Removal is only queued, and fails when the queue is full. The component may be gone by
        // the next try, so the reference is kept here; without it the hole would stay in the mesh.
        if (dtStatusFailed(tileCache_->removeObstacle(o->ref_))) orphanedObstacles_.push_back(o->ref_);
        tilesUpToDate_ = false;
    }
    o->ref_ = 0;
    obstacles_.erase(std::remove(obstacles_.begin(), obstacles_.end(), o), obstacles_.end());
}

// Keeps pointers to destroyed components out of the lists. An obstacle that OnDisable has already
// unregistered has ref_ 0 and no entry, so the second call changes nothing.
void NavMeshSystem::OnComponentDestroyed(Component* c) {
    if (auto* a = FastCast<NavMeshAgent>(c)) Unregister(a);
    if (auto* o = FastCast<NavMeshObstacle>(c)) Unregister(o);
}

// Compares each obstacle with the hole carved for it and queues removals and additions; the tiles
// themselves change in UpdateTileCache. Whatever fails leaves ref_ telling the truth, so the next
// call tries again.
void NavMeshSystem::SyncObstacles() {
    if (!tileCache_) return;
    for (auto it = orphanedObstacles_.begin(); it != orphanedObstacles_.end();) {
        // The queue is full, so the remaining orphans wait for the next call.
        if (dtStatusFailed(tileCache_->removeObstacle(*it))) break;
        tilesUpToDate_ = false;
        it = orphanedObstacles_.erase(it);
    }
    const float r = settings_.agentRadius;
    for (NavMeshObstacle* o : obstacles_) {
        if (!o->carving) {
            if (o->ref_ && dtStatusSucceed(tileCache_->removeObstacle(o->ref_))) {
                o->ref_ = 0;
                tilesUpToDate_ = false;
            }
            continue;
        }
        if (o->CarvedStillHolds()) continue;
        NavMeshObstacle::Footprint f = o->WorldFootprint();
        if (o->ref_ && !FootprintMoved(f, o->carved_, o->carvingMoveThreshold)) {
            // The present pose is noted as checked, but carved_ stays as it was. Small steps are
            // thus measured from the carved hole and add up: at a threshold of 0.1, three moves of
            // 0.04 one way trigger a new cut.
            o->MarkCarvedHolds();
            continue;
        }
        if (o->ref_) {
            if (dtStatusFailed(tileCache_->removeObstacle(o->ref_))) continue;  // queue full: next frame
            o->ref_ = 0;
            tilesUpToDate_ = false;
        }
        // The cut grows by the agent radius (tile-cache marks are not eroded like baked walls) and
        // reaches from below the floor to at least an agent's height, so nothing walkable is left on top.
        dtObstacleRef ref = 0;
        dtStatus st;
        if (f.shape == NavMeshObstacleShape::Box) {
            float bottom = f.center.y - f.halfExtents.y - settings_.agentClimb;
            // With a climb of 0.4 and an agent 1.8 high, a box from y = 0 to 1 is cut from -0.4 to
            // 1.4.
            float top = std::max(f.center.y + f.halfExtents.y, bottom + settings_.agentHeight);
            glm::vec3 c(f.center.x, (bottom + top) * 0.5f, f.center.z);
            glm::vec3 h(f.halfExtents.x + r, (top - bottom) * 0.5f, f.halfExtents.z + r);
            if (f.oriented) {
                st = tileCache_->addBoxObstacle(&c.x, &h.x, f.yaw, &ref);
            } else {
                // The two addBoxObstacle overloads differ in meaning: the turned one takes centre
                // and half extents, this one the minimum and maximum corners.
                glm::vec3 lo = c - h, hi = c + h;
                st = tileCache_->addBoxObstacle(&lo.x, &hi.x, &ref);
            }
        } else {
            glm::vec3 base = f.center - glm::vec3(0.0f, settings_.agentClimb, 0.0f);
            // The base was lowered by the climb, so the height grows by as much to keep the top in
            // place.
            float height = std::max(f.halfExtents.y * 2.0f + settings_.agentClimb, settings_.agentHeight);
            st = tileCache_->addObstacle(&base.x, f.halfExtents.x + r, height, &ref);
        }
        // ref_ is 0 here, so the obstacle is tried again on the next call. Only running out of
        // obstacle slots is logged; a full request queue passes silently.
        if (dtStatusFailed(st)) {
            if (st & DT_OUT_OF_MEMORY)
                spdlog::warn("nav: the obstacle limit is reached; {} is not carved into the mesh", o->gameObject()->name);
            continue;
        }
        o->ref_ = ref;
        o->carved_ = f;
        o->MarkCarvedHolds();
        tilesUpToDate_ = false;
    }
}

// Works through queued obstacle changes, at most maxRebuilds update calls at a time, and returns
// whether it had work to do. What is left over keeps tilesUpToDate_ false and continues next time:
// 40 tiles at 32 a frame take two frames.
bool NavMeshSystem::UpdateTileCache(int maxRebuilds) {
    if (!tileCache_ || tilesUpToDate_) return false;
    bool upToDate = false;
    for (int i = 0; i < maxRebuilds && !upToDate; ++i)
        if (dtStatusFailed(tileCache_->update(0.0f, navMesh_.get(), &upToDate))) break;
    tilesUpToDate_ = upToDate;
    // Set even when work remains, because a rebuilt tile gets new polygon references and paths
    // through the old ones may no longer hold.
    meshChanged_ = true;
    return true;
}

// Brings the mesh into line with the obstacles at once, without the per-frame limit, and rechecks
// agents in the same call instead of at the next Tick.
void NavMeshSystem::UpdateObstacles() {
    if (!navMesh_) return;
    SyncObstacles();
    UpdateTileCache(1 << 20);
    if (meshChanged_) RecheckAgents();
}

void NavMeshSystem::RecheckAgents() {
    // Cleared before the loop, so a change made during a recheck is not lost.
    meshChanged_ = false;
    for (NavMeshAgent* a : std::vector<NavMeshAgent*>(agents_)) a->Recheck(*this);
}

void NavMeshSystem::Run(Phase phase) {
    if (phase == Phase::AfterUpdate) {
        Tick(Time::deltaTime);
    } else if (phase == Phase::EndOfFrame && navMesh_) {
        // Obstacles destroyed or moved late in the frame are carved before it ends; agents see the
        // change at the next step.
        SyncObstacles();
        // Leaves meshChanged_ set, which makes the next Tick recheck the agents.
        UpdateTileCache(kRebuildsPerFrame);
    }
}

void NavMeshSystem::Tick(float dt) {
    if (!navMesh_ || !crowd_) return;
    SyncObstacles();
    UpdateTileCache(kRebuildsPerFrame);
    std::vector<NavMeshAgent*> agents(agents_);  // an agent may be switched off by what it moves
    for (NavMeshAgent* a : agents) a->BeforeCrowd(*this);
    // Comes after the rebuilds and right before the step, so the crowd does not advance along
    // paths over replaced tiles.
    if (meshChanged_) RecheckAgents();
    // A negative time step is treated as no time passing.
    crowd_->update(std::max(dt, 0.0f), nullptr);
    // The snapshot may hold an agent that an earlier AfterCrowd caused to be unregistered or
    // destroyed. Only its address is compared with agents_ before it is used.
    for (NavMeshAgent* a : agents)
        if (std::find(agents_.begin(), agents_.end(), a) != agents_.end()) a->AfterCrowd(*this, dt);
}

}  // namespace engine
