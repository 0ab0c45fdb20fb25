/*
 * Times the navigation system on a small synthetic shop: baking its mesh, stepping a crowd of 40
 * agents, and stepping the same crowd while an obstacle moves. The two crowd benchmarks share a
 * fixture that builds the room, bakes it and then spawns the agents. After each step, agents that
 * have arrived are sent to a new random point, so the crowd keeps walking however long the run
 * lasts.
 */
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSystem.h"

namespace {

using namespace engine;

constexpr float kDt = 1.0f / 60.0f;

// A 20 x 20 m shop: floor, outer walls and a counter.
void ShopGeometry(World&, NavGeometry& g) {
    const glm::mat4 I(1.0f);
    // The floor box is centred at -0.1 and 0.2 thick, so its top lies at y = 0. The walls' inner
    // faces lie at 10 m, flush with its edges.
    g.AddBox(I, {0.0f, -0.1f, 0.0f}, {20.0f, 0.2f, 20.0f});
    g.AddBox(I, {0.0f, 1.5f, 10.1f}, {20.4f, 3.0f, 0.2f});
    g.AddBox(I, {0.0f, 1.5f, -10.1f}, {20.4f, 3.0f, 0.2f});
    g.AddBox(I, {10.1f, 1.5f, 0.0f}, {0.2f, 3.0f, 20.4f});
    g.AddBox(I, {-10.1f, 1.5f, 0.0f}, {0.2f, 3.0f, 20.4f});
    g.AddBox(I, {6.0f, 0.5f, -7.0f}, {4.0f, 1.0f, 1.0f});
}

// Ten shelves in two rows, carved as obstacles as the game places them.
std::vector<GameObject*> PlaceShelves(World& w) {
    std::vector<GameObject*> shelves;
    for (int i = 0; i < 10; ++i) {
        GameObject* go = w.CreateObject("shelf");
        // Shelf 7 is in column 2 of the second row: x = 0, z = -2.5.
        go->transform()->SetPosition({-7.0f + static_cast<float>(i % 5) * 3.5f, 1.0f, i < 5 ? 2.5f : -2.5f});
        go->AddComponent<NavMeshObstacle>()->size = {2.0f, 2.0f, 0.6f};
        shelves.push_back(go);
    }
    return shelves;
}

// Draws points until one lies within 0.5 m of the mesh. The loop ends only on a hit, so the mesh
// must be baked first.
glm::vec3 RandomPoint(NavMeshSystem& nav, Random& rng) {
    for (;;) {
        NavMeshHit hit;
        glm::vec3 p(rng.Range(-9.0f, 9.0f), 0.0f, rng.Range(-9.0f, 9.0f));
        if (nav.SamplePosition(p, hit, 0.5f)) return hit.position;
    }
}

// The world comes first because nav refers to a system inside it. The shelf and agent pointers are
// to objects the world holds, and the fixed seed makes the routes repeatable.
struct Shop {
    World w;
    NavMeshSystem& nav = w.GetSystem<NavMeshSystem>();
    Random rng{7};
    std::vector<GameObject*> shelves;
    std::vector<NavMeshAgent*> agents;

    explicit Shop(int agentCount) {
        Time::Reset();
        // Order matters here: the geometry provider and the shelves must be there for the bake,
        // and the bake must be done before RandomPoint can place agents.
        nav.SetGeometryProvider(ShopGeometry);
        shelves = PlaceShelves(w);
        nav.Bake(NavBuildSettings{});
        for (int i = 0; i < agentCount; ++i) {
            GameObject* go = w.CreateObject("customer");
            go->transform()->SetPosition(RandomPoint(nav, rng));
            auto* a = go->AddComponent<NavMeshAgent>();
            a->SetDestination(RandomPoint(nav, rng));
            agents.push_back(a);
        }
    }
    // Arrived customers head for another shelf.
    void Retarget() {
        // An agent whose path is still pending is passed over, as its remaining distance does not
        // yet describe the new route.
        for (NavMeshAgent* a : agents)
            if (!a->pathPending() && a->remainingDistance() <= a->stoppingDistance) a->SetDestination(RandomPoint(nav, rng));
    }
};

void BM_BakeShop(benchmark::State& state) {
    Time::Reset();
    World w;
    NavMeshSystem& nav = w.GetSystem<NavMeshSystem>();
    nav.SetGeometryProvider(ShopGeometry);
    PlaceShelves(w);
    for (auto _ : state) benchmark::DoNotOptimize(nav.Bake(NavBuildSettings{}));
    state.counters["polygons"] = nav.lastBake().polygons;
}
BENCHMARK(BM_BakeShop)->Unit(benchmark::kMillisecond);

// One frame of 40 customers walking between shelves.
void BM_CrowdUpdate40Agents(benchmark::State& state) {
    Shop shop(40);
    for (auto _ : state) {
        shop.w.Step(kDt);
        shop.Retarget();
    }
    // One item is one agent moved for one frame, so 1000 iterations count as 40,000 items. The 40
    // must match the Shop's agent count.
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_CrowdUpdate40Agents)->Unit(benchmark::kMicrosecond);

// The same while the player drags a shelf across the floor: carving and re-planning every frame.
void BM_CrowdUpdate40AgentsWhileAShelfMoves(benchmark::State& state) {
    Shop shop(40);
    Transform* dragged = shop.shelves[0]->transform();
    float t = 0.0f;
    for (auto _ : state) {
        t += kDt;
        // The shelf slides between x = -7 and x = -1 and back in about 6.3 s of game time, at z =
        // 6, clear of both shelf rows.
        dragged->SetPosition({-7.0f + 6.0f * std::abs(std::sin(t * 0.5f)), 1.0f, 6.0f});
        shop.w.Step(kDt);
        shop.Retarget();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_CrowdUpdate40AgentsWhileAShelfMoves)->Unit(benchmark::kMicrosecond);

}  // namespace
