// A whole game day played by the bot, headless, from a new shop with the tutorial done: how much
// faster than real time the day runs (goal: 300 times, 55 µs a 60 Hz frame), and what a frame costs
// at the day's busiest moment, split into game logic, physics, the crowd and the interface.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <typeinfo>

#include "app/NavWiring.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/UISystem.h"
#include "game/bot/Bot.h"
#include "game/customers/Customer.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/progression/DayManager.h"
#include "game/save/DataHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

struct FrameCost {
    double total = 0, physics = 0, crowd = 0, ui = 0;
    int customers = 0;
};

}  // namespace

static void BM_BotDay(benchmark::State& state) {
    for (auto _ : state) {
        // Every day from a new shop, as a new start of the game: nothing of the last one stays.
        MyHelper::ResetForTests();
        DataHandler::ResetForTests();
        engine::Random::Global().Seed(1);
        bench_support::TempData data;
        PrefKeys::IsTutorialComplete(1);
        PrefKeys::TutorialStep(22);
        engine::World w;
        engine::World::SetCurrent(&w);
        petshop::InstallNavGeometry(w);
        if (!bench_support::BootToGameplay(w)) {
            state.SkipWithError("the gameplay scene did not start");
            return;
        }
        FrameCost frame;
        w.SetSystemProbe([&frame](const engine::WorldSystem& s, engine::Phase, double seconds) {
            if (typeid(s) == typeid(engine::PhysicsWorld)) frame.physics += seconds;
            else if (typeid(s) == typeid(engine::NavMeshSystem)) frame.crowd += seconds;
            else if (typeid(s) == typeid(engine::ui::UISystem)) frame.ui += seconds;
        });
        engine::GameObject* holder = w.CreateObject("Bot");
        w.DontDestroyOnLoad(holder);
        Bot* bot = holder->AddComponent<Bot>();
        bot->options.days = 1;

        // The busiest ten seconds: the most customers in the shop, averaged over 600 frames.
        constexpr std::size_t kWindow = 600;
        std::deque<FrameCost> window;
        FrameCost sum, busiest;
        double busiestCustomers = -1;
        long frames = 0;
        double wall = 0;
        int customers = 0;
        const float dt = 1.0f / 60.0f;
        while (!bot->finished() && frames < 60L * 60 * 30) {
            frame = FrameCost{};
            const auto start = Clock::now();
            bot->BeforeFrame(dt);
            w.Step(dt);
            bot->AfterFrame();
            frame.total = std::chrono::duration<double>(Clock::now() - start).count();
            wall += frame.total;
            if (frames % 30 == 0) customers = static_cast<int>(w.FindObjectsOfType<Customer>().size());
            frame.customers = customers;
            ++frames;
            window.push_back(frame);
            sum.total += frame.total, sum.physics += frame.physics, sum.crowd += frame.crowd, sum.ui += frame.ui;
            sum.customers += frame.customers;
            if (window.size() > kWindow) {
                const FrameCost& old = window.front();
                sum.total -= old.total, sum.physics -= old.physics, sum.crowd -= old.crowd, sum.ui -= old.ui;
                sum.customers -= old.customers;
                window.pop_front();
            }
            if (window.size() == kWindow && sum.customers > busiestCustomers) {
                busiestCustomers = sum.customers;
                busiest = sum;
            }
        }
        if (bot->exitCode() != 0 || bot->days().empty()) {
            state.SkipWithError(("the bot did not finish its day: " + bot->failure()).c_str());
            return;
        }
        const double n = static_cast<double>(kWindow);
        state.SetIterationTime(wall);
        state.counters["speedup"] = frames * dt / wall;
        state.counters["us_per_frame"] = wall / static_cast<double>(frames) * 1e6;
        state.counters["busiest_customers"] = busiestCustomers / n;
        state.counters["busy_logic_us"] = (busiest.total - busiest.physics - busiest.crowd - busiest.ui) / n * 1e6;
        state.counters["busy_physics_us"] = busiest.physics / n * 1e6;
        state.counters["busy_crowd_us"] = busiest.crowd / n * 1e6;
        state.counters["busy_ui_us"] = busiest.ui / n * 1e6;
        state.counters["served"] = bot->days().front().served;
    }
}
// One day a process: some of the game's state outlives a world (the catalogue's item definitions are
// shared assets), so a second day in the same process would not start from a new shop. For several
// samples run the benchmark several times.
BENCHMARK(BM_BotDay)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(1);
