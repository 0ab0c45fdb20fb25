// A whole game day played by the bot, headless, from a new shop with the tutorial done: how much
// faster than real time the day runs (goal: 300 times, 55 µs a 60 Hz frame), and what a frame costs
// at the day's busiest moment, split into game logic, physics, the crowd and the interface. The bot
// thinks in its routines and works its controls around each frame: "routines" (the bot's thinking and
// the game's few timed routines) and "hands" are shown apart, and are part of the logic.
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
#include "engine/routines/Routines.h"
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
    double total = 0, physics = 0, crowd = 0, ui = 0, routines = 0, hands = 0;
    int customers = 0;

    void Add(const FrameCost& o, double sign) {
        total += sign * o.total, physics += sign * o.physics, crowd += sign * o.crowd, ui += sign * o.ui;
        routines += sign * o.routines, hands += sign * o.hands;
        customers += static_cast<int>(sign) * o.customers;
    }
    double logic() const { return total - physics - crowd - ui; }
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
            else if (typeid(s) == typeid(engine::Routines)) frame.routines += seconds;
        });
        engine::GameObject* holder = w.CreateObject("Bot");
        w.DontDestroyOnLoad(holder);
        Bot* bot = holder->AddComponent<Bot>();
        bot->options.days = 1;

        // The busiest ten seconds: the most customers in the shop, averaged over 600 frames.
        constexpr std::size_t kWindow = 600;
        std::deque<FrameCost> window;
        FrameCost sum, busiest, day;
        double busiestCustomers = -1;
        long frames = 0;
        double wall = 0;
        int customers = 0;
        const float dt = 1.0f / 60.0f;
        while (!bot->finished() && frames < 60L * 60 * 30) {
            frame = FrameCost{};
            const auto start = Clock::now();
            bot->BeforeFrame(dt);
            const auto stepped = Clock::now();
            w.Step(dt);
            const auto after = Clock::now();
            bot->AfterFrame();
            const auto end = Clock::now();
            frame.total = std::chrono::duration<double>(end - start).count();
            frame.hands = std::chrono::duration<double>((stepped - start) + (end - after)).count();
            wall += frame.total;
            if (frames % 30 == 0) customers = static_cast<int>(w.FindObjectsOfType<Customer>().size());
            frame.customers = customers;
            ++frames;
            window.push_back(frame);
            sum.Add(frame, 1);
            day.Add(frame, 1);
            if (window.size() > kWindow) {
                sum.Add(window.front(), -1);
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
        const double f = static_cast<double>(frames);
        state.SetIterationTime(wall);
        state.counters["speedup"] = frames * dt / wall;
        state.counters["us_per_frame"] = wall / f * 1e6;
        // The whole day's frame, split.
        state.counters["logic_us"] = day.logic() / f * 1e6;
        state.counters["routines_us"] = day.routines / f * 1e6;
        state.counters["hands_us"] = day.hands / f * 1e6;
        state.counters["physics_us"] = day.physics / f * 1e6;
        state.counters["crowd_us"] = day.crowd / f * 1e6;
        state.counters["ui_us"] = day.ui / f * 1e6;
        state.counters["busiest_customers"] = busiestCustomers / n;
        state.counters["busy_logic_us"] = busiest.logic() / n * 1e6;
        state.counters["busy_routines_us"] = busiest.routines / n * 1e6;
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
