// One rendered frame of the shop at 1280x720 through the real window platform, under SDL's
// offscreen driver (EGL, no X server). Skipped with a message when no GL context can be made.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"
#include "game/stock/Item.h"
#include "game/stock/ShelfInteractable.h"

using namespace engine;

namespace {

// Views at the player's eye height: from the entrance looking in, and from the back toward the
// windows and the checkout (most of the shop's objects in view).
struct View {
    glm::vec3 position, euler;
};
constexpr View kViews[] = {{{0.0f, 1.6f, -3.8f}, {6.0f, 0.0f, 0.0f}}, {{-1.0f, 1.6f, 4.2f}, {6.0f, 168.0f, 0.0f}}};

// A busy shop: 30 full shelves of mixed goods in rows and 20 crates on the floor by the storeroom.
void StockShop(scene::SceneManager& scenes) {
    const char* kinds[] = {"Cat_Food", "Dog_Food", "Cat_Bowl", "Dog_Bed", "Cat", "Fish", "Rabbit", "Cat_Litter"};
    for (int i = 0; i < 30; ++i) {
        glm::vec3 pos(-6.0f + static_cast<float>(i % 6) * 2.0f, 0.0f, -2.5f + static_cast<float>(i / 6) * 1.5f);
        GameObject* go = scenes.Instantiate(std::string("shelves/Shelf_") + kinds[i % 8], pos, glm::quat(1, 0, 0, 0));
        auto* shelf = go ? go->GetComponent<ShelfInteractable>() : nullptr;
        if (!shelf) continue;
        for (auto& slot : shelf->_stackPoints) {
            Transform* t = slot->transform();
            if (GameObject* p = scenes.Instantiate(shelf->itemPrefab, t->position(), t->rotation(), shelf->itemParent->transform()))
                if (auto* item = p->GetComponent<Item>()) item->ShowItem();
        }
    }
    for (int i = 0; i < 20; ++i)
        scenes.Instantiate(std::string("crates/Crate_") + kinds[i % 8],
                           {-5.0f + static_cast<float>(i % 10) * 1.0f, 0.0f, 4.4f - static_cast<float>(i / 10) * 0.7f},
                           glm::quat(1, 0, 0, 0));
}

// Forty people-like figures in the aisles, each of sixteen small parts on their own objects (as a
// walking customer's limbs are), sharing a few meshes and a handful of materials.
std::vector<Transform*> AddFigures(World& world) {
    std::vector<Transform*> roots;
    struct PartDesc {
        const char* mesh;
        glm::vec3 size, pos;
        int segments, look;  // look: 0 skin, 1 shirt, 2 trousers, 3 hair, 4 eyes, 5 shoes
    };
    static const PartDesc kParts[] = {
        {"capsule", {0.36f, 0.62f, 0.22f}, {0.0f, 1.18f, 0.0f}, 12, 1},
        {"sphere", {0.22f, 0.24f, 0.22f}, {0.0f, 1.62f, 0.0f}, 12, 0},
        {"sphere", {0.24f, 0.12f, 0.24f}, {0.0f, 1.71f, -0.01f}, 12, 3},
        {"sphere", {0.03f, 0.03f, 0.03f}, {-0.045f, 1.64f, 0.1f}, 8, 4},
        {"sphere", {0.03f, 0.03f, 0.03f}, {0.045f, 1.64f, 0.1f}, 8, 4},
        {"sphere", {0.04f, 0.04f, 0.04f}, {0.0f, 1.6f, 0.11f}, 8, 0},
        {"capsule", {0.09f, 0.32f, 0.09f}, {-0.23f, 1.28f, 0.0f}, 8, 1},
        {"capsule", {0.09f, 0.32f, 0.09f}, {0.23f, 1.28f, 0.0f}, 8, 1},
        {"capsule", {0.08f, 0.3f, 0.08f}, {-0.24f, 1.0f, 0.04f}, 8, 0},
        {"capsule", {0.08f, 0.3f, 0.08f}, {0.24f, 1.0f, 0.04f}, 8, 0},
        {"sphere", {0.08f, 0.08f, 0.08f}, {-0.24f, 0.83f, 0.06f}, 8, 0},
        {"sphere", {0.08f, 0.08f, 0.08f}, {0.24f, 0.83f, 0.06f}, 8, 0},
        {"capsule", {0.13f, 0.82f, 0.13f}, {-0.09f, 0.45f, 0.0f}, 8, 2},
        {"capsule", {0.13f, 0.82f, 0.13f}, {0.09f, 0.45f, 0.0f}, 8, 2},
        {"box", {0.12f, 0.08f, 0.24f}, {-0.09f, 0.04f, 0.04f}, 0, 5},
        {"box", {0.12f, 0.08f, 0.24f}, {0.09f, 0.04f, 0.04f}, 0, 5},
    };
    const glm::vec4 skins[] = {{0.96f, 0.8f, 0.69f, 1}, {0.76f, 0.57f, 0.43f, 1}, {0.45f, 0.31f, 0.22f, 1}};
    const glm::vec4 shirts[] = {{0.8f, 0.2f, 0.2f, 1}, {0.2f, 0.4f, 0.8f, 1}, {0.3f, 0.7f, 0.3f, 1}, {0.9f, 0.8f, 0.3f, 1}, {0.6f, 0.3f, 0.7f, 1}};
    const glm::vec4 trousers[] = {{0.15f, 0.2f, 0.35f, 1}, {0.3f, 0.3f, 0.3f, 1}, {0.45f, 0.35f, 0.25f, 1}};
    const glm::vec4 hair[] = {{0.15f, 0.1f, 0.05f, 1}, {0.55f, 0.35f, 0.15f, 1}, {0.85f, 0.75f, 0.45f, 1}};
    for (int i = 0; i < 40; ++i) {
        GameObject* root = world.CreateObject("Figure");
        root->transform()->SetLocalPosition({-6.5f + static_cast<float>(i % 10) * 1.15f, 0.0f, -1.75f + static_cast<float>(i / 10) * 1.5f});
        root->transform()->SetLocalEulerAngles({0.0f, static_cast<float>(i * 47 % 360), 0.0f});
        roots.push_back(root->transform());
        const glm::vec4 looks[] = {skins[i % 3], shirts[i % 5], trousers[i % 3], hair[(i / 3) % 3], {0.05f, 0.05f, 0.05f, 1}, {0.12f, 0.1f, 0.1f, 1}};
        for (const PartDesc& p : kParts) {
            GameObject* part = world.CreateObject("Part", root->transform());
            part->transform()->SetLocalPosition(p.pos);
            auto* r = part->AddComponent<MeshRenderer>();
            r->mesh = p.mesh;
            r->size = p.size;
            r->segments = p.segments;
            r->material.color = looks[p.look];
        }
    }
    return roots;
}

// range(0): view; range(1): 1 = the sun turns a little every frame, so its shadow map is redrawn;
// range(2): 1 = the stocked shop; range(3): 1 = forty figures in the aisles, 2 = the figures walk
// (each takes a small step every frame, so the shadow map cannot be kept from the frame before).
void BM_RenderShopFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    log::SetQuiet(true);
    World world;
    World::SetCurrent(&world);
    auto platform = platform::CreateWindowPlatform();
    platform::PlatformConfig cfg;
    cfg.vsync = false;
    if (!platform->Init(cfg)) {
        World::SetCurrent(nullptr);
        state.SkipWithError("no OpenGL 3.3 context (SDL_VIDEODRIVER=offscreen needs EGL and Mesa): skipped");
        return;
    }
    auto& scenes = world.GetSystem<scene::SceneManager>();
    if (!scenes.Instantiate("environment/Shop")) {
        platform->Shutdown();
        World::SetCurrent(nullptr);
        state.SkipWithError("cannot build the environment/Shop template");
        return;
    }
    if (state.range(2)) StockShop(scenes);
    std::vector<Transform*> walkers;
    if (state.range(3)) walkers = AddFigures(world);
    if (state.range(3) != 2) walkers.clear();
    const View& v = kViews[state.range(0)];
    GameObject* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    eye->transform()->SetLocalPosition(v.position);
    eye->transform()->SetLocalEulerAngles(v.euler);
    eye->AddComponent<Camera>();
    Light* sun = nullptr;
    for (Light* l : world.FindObjectsOfType<Light>())
        if (l->type == LightType::Directional) sun = l;
    world.Step(1.0f / 60.0f);
    platform->RenderFrame(world);  // textures and shaders are made on the first frame
    glFinish();
    std::vector<glm::vec3> starts;
    for (Transform* w : walkers) starts.push_back(w->localPosition());
    float turn = 0.0f, walk = 0.0f;
    auto frame = [&] {
        if (state.range(1) && sun) {
            turn += 0.01f;
            sun->transform()->SetLocalEulerAngles({38.0f, 22.0f + turn, 0.0f});
        }
        for (std::size_t i = 0; i < walkers.size(); ++i) {
            // A stroll back and forth along the aisle, up to 1.2 m/s at 60 frames a second.
            const float step = 0.02f * std::sin(walk + static_cast<float>(i));
            walkers[i]->SetLocalPosition(walkers[i]->localPosition() + glm::vec3(step, 0.0f, 0.0f));
        }
        walk += 0.03f;
        platform->PollEvents(world);
        platform->RenderFrame(world);
        glFinish();  // time the drawing itself, not just queueing it
    };
    for (auto _ : state) frame();
    // PETSHOP_BENCH_SHOTS=DIR keeps each case's last frame, to compare pictures before and after a
    // change: the same frame however many the timing took (the 40th from the start).
    if (const char* dir = std::getenv("PETSHOP_BENCH_SHOTS")) {
        for (std::size_t i = 0; i < walkers.size(); ++i) walkers[i]->SetLocalPosition(starts[i]);
        turn = walk = 0.0f;
        for (int f = 0; f < 40; ++f) frame();
        platform->SaveScreenshot(std::filesystem::path(dir) / ("view" + std::to_string(state.range(0)) + "_sun" + std::to_string(state.range(1)) +
                                                             "_stocked" + std::to_string(state.range(2)) + "_figures" +
                                                             std::to_string(state.range(3)) + ".png"));
    }
    const render::RenderStats& st = platform->renderer()->stats();
    state.counters["draws"] = st.drawCalls;
    state.counters["triangles"] = static_cast<double>(st.triangles);
    state.counters["culled"] = st.culled;
    state.counters["occluded"] = st.occluded;
    state.counters["shadowTriangles"] = static_cast<double>(st.shadowTriangles);
    state.counters["keptShadowRedrawn"] = st.keptShadowRedrawn ? 1 : 0;
    state.counters["msaa"] = platform->renderer()->msaaSamples();
    state.counters["software"] = platform->renderer()->softwareRasterizer() ? 1 : 0;
    platform->Shutdown();
    World::SetCurrent(nullptr);
}

}  // namespace

BENCHMARK(BM_RenderShopFrame)
    ->ArgNames({"view", "sunMoves", "stocked", "figures"})
    ->Args({0, 0, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Args({0, 0, 1, 0})
    ->Args({1, 1, 1, 0})
    ->Args({0, 0, 1, 1})
    ->Args({1, 1, 1, 1})
    ->Args({0, 0, 1, 2})
    ->Args({1, 0, 1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
