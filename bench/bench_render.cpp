// One rendered frame of the empty shop at 1280x720 through the real window platform, under SDL's
// offscreen driver (EGL, no X server). Skipped with a message when no GL context can be made.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/Light.h"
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

// range(0): view; range(1): 1 = the sun turns a little every frame, so its shadow map is redrawn;
// range(2): 1 = the stocked shop.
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
    const View& v = kViews[state.range(0)];
    GameObject* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    eye->transform()->localPosition = v.position;
    eye->transform()->SetLocalEulerAngles(v.euler);
    eye->AddComponent<Camera>();
    Light* sun = nullptr;
    for (Light* l : world.FindObjectsOfType<Light>())
        if (l->type == LightType::Directional) sun = l;
    world.Step(1.0f / 60.0f);
    platform->RenderFrame(world);  // textures and shaders are made on the first frame
    glFinish();
    float turn = 0.0f;
    for (auto _ : state) {
        if (state.range(1) && sun) {
            turn += 0.01f;
            sun->transform()->SetLocalEulerAngles({38.0f, 22.0f + turn, 0.0f});
        }
        platform->PollEvents(world);
        platform->RenderFrame(world);
        glFinish();  // time the drawing itself, not just queueing it
    }
    const render::RenderStats& st = platform->renderer()->stats();
    state.counters["draws"] = st.drawCalls;
    state.counters["triangles"] = static_cast<double>(st.triangles);
    state.counters["culled"] = st.culled;
    state.counters["msaa"] = platform->renderer()->msaaSamples();
    state.counters["software"] = platform->renderer()->softwareRasterizer() ? 1 : 0;
    platform->Shutdown();
    World::SetCurrent(nullptr);
}

}  // namespace

BENCHMARK(BM_RenderShopFrame)
    ->ArgNames({"view", "sunMoves", "stocked"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 1})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
