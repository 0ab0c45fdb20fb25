// A whole game day headless, 09:00 AM to 9 PM: the shop opened at its sign and full of customers
// all day, a cashier seated at the till serving the queue as a player's taps and clicks would (each
// good tapped on the desk, the payment tapped, the change counted out of the tray or the card total
// keyed in, the level-up panel put away). Reported as game time over real time and as the cost of
// one 60 Hz frame. Goal: 300 times faster than the clock.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/services/Reachability.h"
#include "engine/services/panels/AdPresenter.h"
#include "engine/services/panels/ConsentPresenter.h"
#include "engine/ui/UISystem.h"
#include "game/checkout/BillManager.h"
#include "game/checkout/CashCounterInteractable.h"
#include "game/customers/Customer.h"
#include "game/model/Money.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/progression/DayManager.h"
#include "game/progression/ShopLevelManager.h"
#include "game/progression/ShopSignInteractable.h"
#include "game/rewards/DailyRewardPanel.h"
#include "game/save/DataHandler.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"

namespace {

using bench_support::BootToGameplay;
using bench_support::TempData;

constexpr float kFrame = 1.0f / 60;
// Enough goods for most of the day's customers.
constexpr int kShelves = 12;

// Three islands of four full shelves, their customers' side facing the till, with wide aisles
// between them and the queue's lane left free.
glm::vec3 ShelfPosition(int i) {
    return {-5.8f + static_cast<float>(i / 4) * 2.6f, 0.0f, -2.0f + static_cast<float>(i % 4) * 1.8f};
}

// Turned as the starter shelves are: their standing spots on the +x side.
const glm::quat kFacingTill(0.0f, 0.0f, 1.0f, 0.0f);

void WriteShelves() {
    bench_support::WriteFullShelves(kShelves, {ItemType::Cat_Food, ItemType::Dog_Food, ItemType::Cat_Bowl, ItemType::Dog_Bed},
                                    [](int i) { return std::pair(ShelfPosition(i), kFacingTill); });
}

// The player at the till. Each frame it does at most one thing a player's tap or click does, and
// only through what that tap or click reaches: a touch at the screen point of a good or of the held
// out payment (the till's tap detection casts the ray), or a press of one of the till's buttons.
class Cashier {
public:
    Cashier(engine::World& w, CashCounterInteractable& counter, BillManager& bill, ShopLevelManager& level)
        : w_(w), counter_(counter), bill_(bill), level_(level),
          consent_(w.FindObjectOfType<engine::services::ConsentPresenter>(true)),
          ads_(w.FindObjectOfType<engine::services::AdPresenter>(true)) {
        for (std::size_t i = 0; i < bill.currencyNote.size(); ++i) pieces_.push_back({money::ToCents(bill.currencyNote[i].amount), static_cast<int>(i), true});
        for (std::size_t i = 0; i < bill.currencyCoin.size(); ++i) pieces_.push_back({money::ToCents(bill.currencyCoin[i].amount), static_cast<int>(i), false});
        std::sort(pieces_.begin(), pieces_.end(), [](const Piece& a, const Piece& b) { return a.cents > b.cents; });
    }

    void BeforeFrame() {
        ++frame_;
        // A dialog or an advert over the till takes the taps: answer it, close it once it may be.
        if (consent_ && consent_->panel && consent_->panel->activeInHierarchy()) {
            consent_->Decline();
            return;
        }
        if (ads_ && ads_->panel && ads_->panel->activeInHierarchy()) {
            if (ads_->closeButton && ads_->closeButton->activeInHierarchy()) ads_->Close();
            return;
        }
        if (level_.panel_levelUp && level_.panel_levelUp->activeInHierarchy()) {
            level_.KeepPlayingBtnClick();
            return;
        }
        if (bill_.IsTakingCash()) {
            GiveChange();
            return;
        }
        if (bill_.IsTakingCard()) {
            KeyCard();
            return;
        }
        Customer* c = counter_._currentCustomer.get();
        if (!c) return;
        if (c != customer_) {
            // The goods it brings; the bill takes them off its list in its own order.
            customer_ = c;
            goods_ = c->customerItems;
            laidAt_.clear();
        }
        for (auto& good : goods_) {
            if (!good || !good->activeInHierarchy()) continue;
            auto* collider = good->GetComponent<engine::Collider>();
            if (!collider || !collider->enabled()) continue;
            // Tapped once it lies still on the desk (the hop there takes 0.3 s).
            auto [at, fresh] = laidAt_.try_emplace(good.get(), frame_);
            if (fresh || frame_ - at->second < 24) continue;
            Tap(good.get());
            return;
        }
        if (c->cash && c->cash->activeInHierarchy()) Tap(c->cash.get());
    }

    void AfterFrame() {
        if (!touching_) return;
        engine::VirtualInput::EndTouch(0);
        touching_ = false;
    }

private:
    struct Piece {
        std::int64_t cents;
        int index;
        bool note;
    };

    void Tap(engine::GameObject* go) {
        engine::Camera* cam = engine::Camera::MainOf(w_);
        // A tap is a touch that begins: the finger is lifted for a few frames between two.
        if (!cam || touching_ || frame_ - lastTap_ < kTapGap) return;
        lastTap_ = frame_;
        auto* collider = go->GetComponent<engine::Collider>();
        const glm::vec3 s = cam->WorldToScreenPoint(collider ? collider->bounds().center : go->transform()->position());
        if (s.z <= 0.0f) return;
        engine::VirtualInput::BeginTouch(0, {s.x, s.y});
        touching_ = true;
    }

    // One piece a frame, the largest that still fits, as a player counts change; what no piece
    // fits exactly is rounded up with the smallest coin (the extra is the shop's loss).
    void GiveChange() {
        const std::int64_t due = money::ToCents(bill_.change) - money::ToCents(bill_.givingAmt);
        if (due <= 0) {
            bill_.CashOkButtonClick();
            return;
        }
        for (const Piece& p : pieces_)
            if (p.cents <= due) {
                Give(p);
                return;
            }
        if (!pieces_.empty()) Give(pieces_.back());
    }

    void Give(const Piece& p) {
        if (p.note) bill_.GiveNote(p.index);
        else bill_.GiveCoin(p.index);
    }

    // The total read off the till, one key a frame, then OK.
    void KeyCard() {
        const std::string total = Money::F2(bill_.totalAmt);
        if (bill_.currentCardValue.size() < total.size()) {
            bill_.EnterBill(std::string(1, total[bill_.currentCardValue.size()]));
            return;
        }
        bill_.CardOkButtonClick();
    }

    engine::World& w_;
    CashCounterInteractable& counter_;
    BillManager& bill_;
    ShopLevelManager& level_;
    engine::services::ConsentPresenter* consent_;
    engine::services::AdPresenter* ads_;
    std::vector<Piece> pieces_;
    static constexpr long kTapGap = 6;
    long frame_ = 0;
    long lastTap_ = -kTapGap;
    bool touching_ = false;
    Customer* customer_ = nullptr;
    std::vector<engine::Ref<engine::GameObject>> goods_;
    std::unordered_map<engine::GameObject*, long> laidAt_;
};

// One frame's cost by where it went; logic is the rest (behaviours, routines, tweens, the cashier).
struct FrameCost {
    double total = 0, physics = 0, crowd = 0, ui = 0;
    long long customers = 0;
    void Add(const FrameCost& o, double sign) {
        total += sign * o.total, physics += sign * o.physics, crowd += sign * o.crowd, ui += sign * o.ui;
        customers += static_cast<long long>(sign) * o.customers;
    }
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

static void BM_WholeDay(benchmark::State& state) {
    // Each repetition is a fresh game, as a new process would be.
    MyHelper::ResetForTests();
    DataHandler::ResetForTests();
    engine::Random::Global().Seed(1);
    TempData data;
    PrefKeys::IsTutorialComplete(1);
    PrefKeys::TutorialStep(22);
    WriteShelves();
    // A device with network, as headless runs are: the consent question and adverts come up.
    engine::services::Reachability::SetOverride(true);
    engine::World w;
    if (!BootToGameplay(w)) {
        state.SkipWithError("the gameplay scene did not start");
        return;
    }
    // Past the clock's and the level's start-up waits.
    for (int i = 0; i < 150; ++i) w.Step(kFrame);
    auto* sign = w.FindObjectOfType<ShopSignInteractable>();
    auto* counter = w.FindObjectOfType<CashCounterInteractable>();
    auto* bill = w.FindObjectOfType<BillManager>();
    auto* level = w.FindObjectOfType<ShopLevelManager>();
    auto* day = w.FindObjectOfType<DayManager>();
    if (!sign || !counter || !bill || !level || !day || !day->clockSetUp()) {
        state.SkipWithError("the shop is missing its sign, till, clock or level");
        return;
    }
    // A player past the tutorial is greeted by the daily-reward window: closed before the till.
    if (auto* daily = w.FindObjectOfType<DailyRewardPanel>(true); daily && daily->canvas && daily->canvas->activeInHierarchy()) {
        daily->CloseWindowButtonClick();
        w.Step(kFrame);
    }
    counter->Interact();
    sign->Interact();
    Cashier cashier(w, *counter, *bill, *level);
    // Each system's share of the frame, timed by the world; the busiest ten seconds of the day (the
    // most customers in the shop, over 600 frames) are kept apart.
    FrameCost frame, wholeDay, windowSum, busiest;
    w.SetSystemProbe([&frame](const engine::WorldSystem& s, engine::Phase, double sec) {
        if (typeid(s) == typeid(engine::PhysicsWorld)) frame.physics += sec;
        else if (typeid(s) == typeid(engine::NavMeshSystem)) frame.crowd += sec;
        else if (typeid(s) == typeid(engine::ui::UISystem)) frame.ui += sec;
    });
    constexpr std::size_t kWindow = 600;
    std::deque<FrameCost> window;
    long frames = 0;
    long long present = 0;  // customers in the shop, summed over the frames
    double seconds = 0.0, cpuSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        while (!day->dayOver() && frames < 60L * 60 * 60) {
            frame = FrameCost{};
            const auto frameStart = std::chrono::steady_clock::now();
            cashier.BeforeFrame();
            w.Step(kFrame);
            cashier.AfterFrame();
            frame.total = std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count();
            frame.customers = MyHelper::totalCustomersSpawned;
            ++frames;
            present += MyHelper::totalCustomersSpawned;
            wholeDay.Add(frame, 1);
            window.push_back(frame);
            windowSum.Add(frame, 1);
            if (window.size() > kWindow) {
                windowSum.Add(window.front(), -1);
                window.pop_front();
            }
            if (window.size() == kWindow && windowSum.customers > busiest.customers) busiest = windowSum;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuSeconds = ThreadCpuSeconds() - cpuStart;
    }
    w.SetSystemProbe(nullptr);
    engine::services::Reachability::SetOverride(std::nullopt);
    if (!day->dayOver()) {
        state.SkipWithError("the day did not end");
        return;
    }
    const double gameSeconds = static_cast<double>(frames) * kFrame;
    state.counters["game_per_real"] = gameSeconds / seconds;
    state.counters["frame_us"] = seconds / static_cast<double>(frames) * 1e6;
    // The frame loop's own processor time: the steadier figure on a busy machine.
    state.counters["game_per_cpu"] = gameSeconds / cpuSeconds;
    state.counters["frame_cpu_us"] = cpuSeconds / static_cast<double>(frames) * 1e6;
    state.counters["served"] = PrefKeys::CheckoutsPerformed();
    state.counters["income"] = PrefKeys::Income();
    state.counters["customers"] = static_cast<double>(present) / static_cast<double>(frames);
    const double n = static_cast<double>(frames), b = static_cast<double>(kWindow);
    state.counters["logic_us"] = (wholeDay.total - wholeDay.physics - wholeDay.crowd - wholeDay.ui) / n * 1e6;
    state.counters["physics_us"] = wholeDay.physics / n * 1e6;
    state.counters["crowd_us"] = wholeDay.crowd / n * 1e6;
    state.counters["ui_us"] = wholeDay.ui / n * 1e6;
    state.counters["busy_customers"] = static_cast<double>(busiest.customers) / b;
    state.counters["busy_frame_us"] = busiest.total / b * 1e6;
    state.counters["busy_logic_us"] = (busiest.total - busiest.physics - busiest.crowd - busiest.ui) / b * 1e6;
    state.counters["busy_physics_us"] = busiest.physics / b * 1e6;
    state.counters["busy_crowd_us"] = busiest.crowd / b * 1e6;
    state.counters["busy_ui_us"] = busiest.ui / b * 1e6;
}
BENCHMARK(BM_WholeDay)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
