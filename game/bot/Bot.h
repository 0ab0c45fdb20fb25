#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/routines/Routines.h"
#include "game/bot/BotHands.h"
#include "game/bot/BotReport.h"
#include "game/bot/SceneCache.h"
#include "game/model/GlobalClasses.h"

class Interactable;
class CrateInteractable;
class ShelfInteractable;
class ShelfBoxInteractable;
class StoreItem;
class Item;
class Customer;
class PriceTagManager;
namespace engine::ui {
class Button;
}
namespace engine::services {
class ConsentPresenter;
class AdPresenter;
}  // namespace engine::services

// The kinds of things the bot looks for in the scene.
using BotScene = SceneCache<ShelfInteractable, CrateInteractable, ShelfBoxInteractable, Customer, Item, engine::ui::Button,
                            engine::services::ConsentPresenter, engine::services::AdPresenter>;

struct BotOptions {
    int days = 3;
    bool audit = false;  // check conservation at every day end
};

// A player that needs no person. It looks at the game as a person reads the screen and plays it
// through the same controls: it walks the shop along the navigation mesh, turns to aim, presses
// the interaction key, opens the order computer and buys, stocks shelves, prices goods, places new
// shelves, opens the shop, serves at the till and starts the next day. The strategy is plain: keep
// every shelf stocked, price at the market price, serve the queue, buy the cheapest expansion it
// can spare the cash for.
class Bot : public engine::Behaviour {
public:
    BotOptions options;

    void Start() override;

    // The frame loop calls these around every frame.
    void BeforeFrame(float dt);
    void AfterFrame();

    bool finished() const { return finished_; }
    // 0 when every day was played (and every check held), else non-zero.
    int exitCode() const { return failure_.empty() ? 0 : 1; }
    const std::string& failure() const { return failure_; }
    const std::vector<BotDay>& days() const { return days_; }

private:
    // --- the plan ---
    engine::Routine Main();
    engine::Routine WaitForGame();
    engine::Routine AnswerPanels();
    engine::Routine Act();
    engine::Routine FinishDay();

    // --- tasks ---
    engine::Routine HandleCarried();
    engine::Routine Restock(ShelfInteractable* shelf, CrateInteractable* crate);
    engine::Routine StockCarried(ShelfInteractable* shelf);
    engine::Routine BinCarried();
    engine::Routine PriceShelf(ShelfInteractable* shelf);
    engine::Routine Shop();
    engine::Routine PlaceShelfBox(ShelfBoxInteractable* box);
    engine::Routine PlaceCarriedShelf();
    engine::Routine OpenShop();
    engine::Routine Serve();
    engine::Routine ScanAndTakePayment();
    engine::Routine LeaveCounter();

    // --- moving and aiming ---
    engine::Routine WalkTo(glm::vec3 goal, float tolerance);
    // Walks to a spot the target can be aimed at from and aims at it, until the view's detector
    // names it; ok_ says whether it did.
    engine::Routine Approach(engine::GameObject* target, Interactable* expect, float nearest, float farthest,
                             std::optional<glm::vec3> stand = std::nullopt);
    engine::Routine AimAt(glm::vec3 point);
    engine::Routine Frames(int n);
    engine::Routine Seconds(float s);

    // --- reading the screen ---
    engine::GameObject* Body() const;
    engine::GameObject* Eye() const;
    Interactable* Aimed() const;
    bool Carrying() const;
    bool Seated() const;
    bool DayOver() const;
    float GameHourSeconds() const;  // real seconds a game hour takes at the clock's speed
    bool ShopOpen() const;
    int CustomersInShop() const;
    const std::vector<ShelfInteractable*>& Shelves() const;
    const std::vector<CrateInteractable*>& Crates() const;
    bool Loose(const CrateInteractable* crate) const;
    std::vector<CrateInteractable*> LooseCrates() const;
    bool OutOfReach(const engine::GameObject* go) const;
    void PutOutOfReach(const engine::GameObject* go);
    CrateInteractable* CrateFor(ItemType type) const;
    ShelfInteractable* ShelfToStock() const;
    ShelfInteractable* ShelfToPrice() const;
    StoreItem* Offer(ItemType type, InteractableType kind) const;
    // A shelf's price tags come with it and stay as long as it does.
    const std::vector<engine::Ref<PriceTagManager>>& PriceTagsOf(ShelfInteractable* shelf) const;
    float MarketPrice(ShelfInteractable* shelf) const;
    int Capacity(ShelfInteractable* shelf) const;
    int Stock(ItemType type) const;  // on its shelves and in loose crates
    bool NeedsOrder() const;
    engine::GameObject* Button(engine::GameObject* under, const std::string& name) const;
    engine::GameObject* ButtonAnywhere(const std::string& name) const;
    glm::vec3 AimPoint(engine::GameObject* go) const;
    std::int64_t CashCents() const;
    // What can be seen that tells whether the bot gets anywhere.
    struct Progress {
        std::string task;
        long x = 0, z = 0;
        std::int64_t cash = 0, bill = 0;
        int checkouts = 0, tutorialStep = 0, units = 0, day = -1;
        std::size_t crates = 0;
        bool carrying = false, dayOver = false, takingCash = false, takingCard = false;
        bool operator==(const Progress&) const = default;
        // The shop itself, whatever the bot does: busy work that goes round in a circle leaves it as it was.
        bool SameShop(const Progress& o) const {
            return cash == o.cash && bill == o.bill && checkouts == o.checkouts && tutorialStep == o.tutorialStep &&
                   units == o.units && crates == o.crates && day == o.day && dayOver == o.dayOver;
        }
    };
    void ReadProgress(Progress& p) const;

    // --- the ledger ---
    void NoteDeliveries();
    void RecordDay();
    void Audit(const BotDay& day);
    void Fail(const std::string& what);
    static bool Tracing();
    // The message is only put together when tracing is on.
    template <class... Args>
    void Trace(fmt::format_string<Args...> format, Args&&... args) const {
        if (Tracing()) TraceLine(fmt::format(format, std::forward<Args>(args)...));
    }
    void TraceLine(const std::string& what) const;
    void TraceMissedTap(Item* item) const;

    std::unique_ptr<BotScene> scene_;
    std::unique_ptr<BotHands> hands_;
    bool ok_ = false;
    bool started_ = false;
    bool finished_ = false;
    std::string failure_;
    std::string task_ = "starting the game";
    std::string tracedTask_;

    // Seen on the screen: per product, crates ordered but not delivered yet.
    std::map<ItemType, int> cratesExpected_;
    std::set<std::uint64_t> cratesSeen_;
    int shelfBoxesExpected_ = 0;
    std::int64_t fruitlessVisitCash_ = -1;
    int missedTaps_ = 0;
    std::map<std::uint64_t, glm::vec3> deskGoods_;  // goods on the desk where they lay at the last look
    int tutorialLookout_ = 0;
    int stockFailures_ = 0;
    std::set<std::uint64_t> failedSpots_;
    // Crates and boxes it could find no way to (wedged in a corner, hidden behind others): left alone
    // till then.
    std::map<std::uint64_t, float> outOfReach_;
    std::set<std::string> settledPrices_;  // products whose price the panel would not set to the market's, today
    mutable std::map<std::uint64_t, std::vector<engine::Ref<PriceTagManager>>> priceTags_;  // per shelf

    // The running day.
    BotDay today_;
    std::int64_t dayStartCash_ = 0;
    std::int64_t dayPurchases_ = 0;
    std::int64_t runStartCash_ = 0;
    std::int64_t runIncome_ = 0, runCosts_ = 0;
    int initialUnits_ = 0;
    int unitsBought_ = 0;
    int unitsSold_ = 0;
    std::vector<BotDay> days_;
    std::vector<std::size_t> fixtureObjects_;  // per day end: objects that are not goods or stock
    std::vector<std::size_t> handlers_;
    std::vector<long> residentKb_;

    // Stuck watch: the signature of what can be seen and how long it has not changed.
    Progress lastProgress_, progress_;
    float shopUnchangedFor_ = 0.0f;
    float lastClock_ = -1.0f;
    float unchangedFor_ = 0.0f;
    float signatureClock_ = 0.0f;
    float dayOverFor_ = 0.0f;
};
