/*
 * Plays the shop game through its keys, pointer and screen, and checks its books at each day's
 * end. Start launches Main, which clears panels, counts deliveries and runs one job per pass
 * through Act, or FinishDay once the queue is empty after closing. Walks and approaches report
 * success in the shared ok_, so it must be read before the next one starts. BeforeFrame runs
 * beside the coroutines and calls Fail when nothing changes for too long; finished_ then ends
 * their loops. NoteDeliveries, Shop and ScanAndTakePayment keep the counters that RecordDay and
 * Audit compare with the game's.
 */
#include "game/bot/Bot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/services/panels/AdPresenter.h"
#include "engine/services/panels/ConsentPresenter.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/Slider.h"
#include "game/checkout/BillManager.h"
#include "game/checkout/BillingItemDetection.h"
#include "game/checkout/CashCounterInteractable.h"
#include "game/customers/Customer.h"
#include "game/customers/CustomerSpawner.h"
#include "game/hud/UIManager.h"
#include "game/interaction/Detector.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/pricing/ItemPriceHandler.h"
#include "game/pricing/PriceTagInteractable.h"
#include "game/pricing/PriceTagManager.h"
#include "game/progression/DayManager.h"
#include "game/progression/Expansions.h"
#include "game/progression/LicenseItem.h"
#include "game/progression/ShopLevelManager.h"
#include "game/progression/ShopSignInteractable.h"
#include "game/progression/StoreSectionItem.h"
#include "game/store/CartItemSpawner.h"
#include "game/rewards/DailyRewardPanel.h"
#include "game/save/DataHandler.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/Item.h"
#include "game/stock/ObjectPlacer.h"
#include "game/stock/ShelfBoxInteractable.h"
#include "game/stock/ShelfInteractable.h"
#include "game/stock/ShelfSpawner.h"
#include "game/stock/TrashBinInteractable.h"
#include "game/store/OrderComputerInteractable.h"
#include "game/store/StoreHandler.h"
#include "game/store/StoreItem.h"
#include "game/tutorial/TutorialStep.h"

using engine::GameObject;
using engine::NextFrame;
using engine::Routine;
using engine::WaitUntil;

namespace {

// Money is compared as whole cents, since sums of doubles rarely match exactly. Rounding matters:
// 0.29 * 100 is 28.999999999999996 in a double, which a plain cast would cut to 28, while llround
// gives 29.
std::int64_t Cents(double amount) { return static_cast<std::int64_t>(std::llround(amount * 100.0)); }

// Height is left out, so a crate high on a pile and one on the floor below it count as being in
// the same place, and the eye's height does not add to a walking distance.
float FlatDistance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// An empty reference counts as not shown, and so does an object that is itself active under a
// hidden parent. Panel checks can therefore pass a reference straight in without testing it first.
bool Shown(const engine::Ref<GameObject>& go) { return go && go->activeInHierarchy(); }

// Cash the bot keeps back when it spends on shelves and expansions, so the next restock is paid.
constexpr std::int64_t kReserveCents = 25000;
// Shelves the bot places by itself in the first hall.
constexpr int kMostShelves = 6;

}  // namespace

// The variable is read once, at the first call, and the answer kept for the rest of the process.
// Its presence is what counts, so an empty value also turns tracing on.
bool Bot::Tracing() {
    static const bool on = std::getenv("PETSHOP_BOT_TRACE") != nullptr;
    return on;
}

// Needs scene_, so it may be called only after Start. Unscaled time is printed beside the game's
// own clock text, so lines stay in order even while the game clock stands still.
void Bot::TraceLine(const std::string& what) const {
    auto* day = scene_->One<DayManager>();
    std::fprintf(stderr, "bot [%s %.0f]: %s\n", day ? day->text_time->text.c_str() : "", engine::Time::unscaledTime, what.c_str());
}

// The order matters: the hands are built on a reference to the scene, and Main uses both as soon
// as it runs. The scene must therefore also outlive the hands.
void Bot::Start() {
    scene_ = std::make_unique<BotScene>(*world());
    hands_ = std::make_unique<BotHands>(*world(), *scene_);
    engine::StartCoroutine(this, Main());
}

// The hands get their turn before anything else, also while the shop loads and after the run has
// finished, so that input already queued or released is still carried through. What follows is the
// watchdog, which runs only between the end of WaitForGame and the end of the run.
void Bot::BeforeFrame(float dt) {
    if (!hands_) return;
    hands_->BeforeFrame(dt);
    if (!started_ || finished_) return;
    if (Tracing() && task_ != tracedTask_) {
        tracedTask_ = task_;
        TraceLine(task_);
    }
    // Nothing that can be seen has changed for a game hour: the bot is stuck.
    signatureClock_ += dt;
    // The watchdog samples about twice a second, because ReadProgress goes over every shelf and
    // several scene objects. The elapsed time piles up in signatureClock_ and is then added whole
    // to the counters, so a slow frame is not undercounted.
    if (signatureClock_ < 0.5f) return;
    ReadProgress(progress_);
    // One differing field is enough to start the count again, and that includes the task text and
    // the player's position. This catches a bot that stands still doing one thing; the shop check
    // below catches one that keeps moving to no effect.
    if (progress_ == lastProgress_) unchangedFor_ += signatureClock_;
    else unchangedFor_ = 0.0f;
    DayManager* day = scene_->One<DayManager>();
    const float clock = day ? day->timeCounter : 0.0f;
    // The game clock is compared as well, since SameShop works on the reading alone. While the day
    // runs the clock moves and this counter stays at zero, so a quiet shop waiting for customers
    // is not taken for a stuck one.
    if (progress_.SameShop(lastProgress_) && clock == lastClock_) shopUnchangedFor_ += signatureClock_;
    else shopUnchangedFor_ = 0.0f;
    lastClock_ = clock;
    signatureClock_ = 0.0f;
    // The new reading becomes the last one, and the old buffer is handed back to be overwritten at
    // the next sample. That is why ReadProgress must write each field, also when the object it
    // reads from is absent.
    std::swap(progress_, lastProgress_);
    const float gameHour = GameHourSeconds();
    // With timerSpeed at 2 a game hour is 60 / 2 = 30 seconds, so this limit is 30 seconds and the
    // two below are 90. Any job that waits longer than that must change task_ or move the player
    // on the way.
    if (unchangedFor_ > gameHour) Fail("stuck for a game hour while " + task_);
    // Going round in a circle (the same crate picked up and put down again) changes what the bot
    // does but nothing in the shop: the clock stands still before opening and after closing.
    if (shopUnchangedFor_ > 3.0f * gameHour) Fail("nothing in the shop changed for three game hours while " + task_);
    // After closing time the clock stands still, and walking to and fro changes what is seen.
    dayOverFor_ = DayOver() ? dayOverFor_ + 0.5f : 0.0f;
    // This counter adds half a second per sample for as long as the day is over, whatever the bot
    // does meanwhile, and falls to zero once the next day has begun. It thus bounds the time for
    // serving the last customers and closing up.
    if (dayOverFor_ > 3.0f * gameHour) Fail("the day was over for three game hours while " + task_);
}

void Bot::AfterFrame() {
    if (hands_) hands_->AfterFrame();
}

// The first failure is the one that is kept; later ones return at once, so a knock-on error cannot
// hide the cause. Setting finished_ makes the waiting loops leave at their next check, and the
// held keys are let go here because the routine that pressed them may not get to it.
void Bot::Fail(const std::string& what) {
    if (finished_) return;
    failure_ = what;
    finished_ = true;
    if (hands_) hands_->ReleaseAll();
    std::fprintf(stderr, "bot: %s\n", what.c_str());
}

// ---------------------------------------------------------------------------------------------
// Reading the screen

GameObject* Bot::Body() const { return scene_->Tagged("Player"); }
GameObject* Bot::Eye() const { return scene_->Tagged("MainCamera"); }

// The bot asks the game's own detector what the view is on, so it taps E only where a player's tap
// would act. Null means there is no detector yet or that nothing is aimed at.
Interactable* Bot::Aimed() const {
    Detector* d = scene_->One<Detector>();
    return d ? d->currInteractable.get() : nullptr;
}

// stackItem holds whatever is in the player's hands, a crate or a shelf box alike. HandleCarried
// tells the two apart by the other MyHelper references.
bool Bot::Carrying() const { return static_cast<bool>(MyHelper::stackItem); }

bool Bot::Seated() const {
    auto* counter = scene_->One<CashCounterInteractable>();
    return counter && counter->seated();
}

bool Bot::DayOver() const {
    auto* day = scene_->One<DayManager>();
    return day && day->dayOver();
}

bool Bot::ShopOpen() const { return MyHelper::IsShopOpen; }

int Bot::CustomersInShop() const { return static_cast<int>(scene_->All<Customer>().size()); }

const std::vector<ShelfInteractable*>& Bot::Shelves() const { return scene_->All<ShelfInteractable>(); }
const std::vector<CrateInteractable*>& Bot::Crates() const { return scene_->All<CrateInteractable>(); }

// A crate already on its way into the bin or held in the hands still exists in the scene, but it
// cannot be walked to and picked up, so both are ruled out.
bool Bot::Loose(const CrateInteractable* c) const { return !c->goToTrashbin && c->gameObject() != MyHelper::stackItem.get(); }

// A copy: the callers walk to each in turn, and the scene changes under way.
std::vector<CrateInteractable*> Bot::LooseCrates() const {
    std::vector<CrateInteractable*> out;
    for (auto* c : Crates())
        if (Loose(c)) out.push_back(c);
    return out;
}

CrateInteractable* Bot::CrateFor(ItemType type) const {
    CrateInteractable* best = nullptr;
    for (auto* c : Crates()) {
        // Skips a candidate that is not smaller than the best so far, which leaves the crate with
        // the fewest units, and the first found among equals. With crates of 12, 5 and 5 units the
        // first of the fives is chosen. Empty crates never qualify; Act takes those to the bin.
        if (!Loose(c) || c->_itemType != type || c->items.empty() || (best && c->items.size() >= best->items.size())) continue;
        if (!OutOfReach(c->gameObject())) best = c;
    }
    return best;  // the fullest crates wait: a part-used one goes first
}

// Entries are not removed when they run out; they simply stop counting once the game time has
// passed them. The key is an instance id and not a pointer, so an entry for an object that is gone
// does no harm.
bool Bot::OutOfReach(const GameObject* go) const {
    auto out = outOfReach_.find(go->InstanceId());
    return out != outOfReach_.end() && out->second > engine::Time::time;
}

// Another crate taken first, other work or a shove from a customer may open the way: two game hours.
void Bot::PutOutOfReach(const GameObject* go) { outOfReach_[go->InstanceId()] = engine::Time::time + 2.0f * GameHourSeconds(); }

// Real seconds for sixty game minutes, used as the unit for the bot's patience. A speed of 2 gives
// 30 seconds, which is also assumed when there is no DayManager yet. The lower bound of 0.01 keeps
// a stopped clock from dividing by zero and gives 6000 seconds instead.
float Bot::GameHourSeconds() const {
    DayManager* day = scene_->One<DayManager>();
    return 60.0f / std::max(day ? day->timerSpeed : 2.0f, 0.01f);
}

// A shelf holds one unit per stack point. A shelf with no points has capacity 0, which
// ShelfToStock must skip before it divides by it.
int Bot::Capacity(ShelfInteractable* shelf) const { return static_cast<int>(shelf->_stackPoints.size()); }

// Adds up one kind over the whole shop: every shelf of it, and every crate of it including the one
// in hand. Units held by customers are not counted, as they will not go back on a shelf.
int Bot::Stock(ItemType type) const {
    int n = 0;
    for (auto* s : Shelves())
        if (s->_itemType == type) n += s->totalItems;
    for (auto* c : Crates())
        if (c->_itemType == type && !c->goToTrashbin) n += static_cast<int>(c->items.size());
    return n;
}

ShelfInteractable* Bot::ShelfToStock() const {
    ShelfInteractable* best = nullptr;
    // A fill level runs up to 1, so starting at 2 lets the first shelf that qualifies win whatever
    // it holds.
    float bestFill = 2.0f;
    for (auto* s : Shelves()) {
        const int cap = Capacity(s);
        // A shelf without a reachable crate of its goods is passed over, so a non-null result also
        // means that CrateFor found one. Act relies on this when it hands both to Restock.
        if (cap <= 0 || s->totalItems >= cap || !CrateFor(s->_itemType)) continue;
        // Open for business, a shelf is topped up once it is half empty; before that, filled up.
        float fill = static_cast<float>(s->totalItems) / static_cast<float>(cap);
        // For a shelf of 12 in an open shop, 7 units give 0.58 and it is left alone, while 6 give
        // exactly 0.5 and it is topped up. The limit keeps the bot from running to the shelves
        // after each sale.
        if (ShopOpen() && fill > 0.5f) continue;
        if (fill < bestFill) {
            bestFill = fill;
            best = s;
        }
    }
    return best;
}

const std::vector<engine::Ref<PriceTagManager>>& Bot::PriceTagsOf(ShelfInteractable* shelf) const {
    // The tags are looked up once per shelf and kept, as the search goes through all its children
    // and ShelfToPrice asks often. A shelf without tags is remembered too, with an empty list.
    // FinishDay drops the entries of shelves that are gone.
    auto [it, added] = priceTags_.try_emplace(shelf->gameObject()->InstanceId());
    if (added)
        for (auto* tags : shelf->gameObject()->GetComponentsInChildren<PriceTagManager>(true)) it->second.emplace_back(tags);
    return it->second;
}

// Zero stands for an unknown price, when no tag of the shelf has an item yet. ShelfToPrice and
// PriceShelf both treat it as nothing to price, so a shelf is not set to a price of zero.
float Bot::MarketPrice(ShelfInteractable* shelf) const {
    for (const auto& tags : PriceTagsOf(shelf))
        if (tags && tags->_item) return tags->_item->marketPrice;
    return 0.0f;
}

ShelfInteractable* Bot::ShelfToPrice() const {
    for (auto* s : Shelves()) {
        if (s->totalItems == 0) continue;
        const float market = MarketPrice(s);
        if (market <= 0.0f) continue;
        const std::string* id = nullptr;
        for (const auto& tags : PriceTagsOf(s))
            if (tags && tags->_item) id = &tags->_item->itemID;
        // Goods whose price the panel would not bring to the market price are listed in
        // settledPrices_ until the next day. Without that test the same shelf would be chosen
        // again in each pass and the bot would do nothing else.
        if (!id || id->empty() || settledPrices_.count(*id)) continue;
        // The allowance of 0.015 lies between one cent and two: a price off by 0.01 is left as it
        // is, one off by 0.02 is put right. It also takes up the rounding of prices kept as
        // floats.
        if (std::abs(MyHelper::GetItemPrice(*id) - market) > 0.015f) return s;
    }
    return nullptr;
}

// Null covers both no store in the scene and no matching entry in its list. Callers that plan
// purchases skip such goods, while NeedsOrder takes it as a reason to go and open the catalogue.
StoreItem* Bot::Offer(ItemType type, InteractableType kind) const {
    auto* store = scene_->One<StoreHandler>(true);
    if (!store) return nullptr;
    for (const auto& ref : store->storeItems())
        if (StoreItem* item = ref.get(); item && item->_type == type && item->_interactableType == kind) return item;
    return nullptr;
}

bool Bot::NeedsOrder() const {
    // A visit that bought nothing is not repeated until the cash has changed.
    if (CashCents() == fruitlessVisitCash_) return false;
    for (auto* s : Shelves()) {
        // The stock of the whole kind is held against this one shelf's capacity plus 4. For a
        // shelf of 12, 15 units in all call for an order and 16 do not. Shop then buys towards
        // twice the capacity, so one visit lasts for a while.
        if (Stock(s->_itemType) >= Capacity(s) + 4) continue;
        StoreItem* offer = Offer(s->_itemType, InteractableType::Crate);
        // Not seen yet: the catalogue is on the computer's screen.
        if (!offer) return true;
        // Goods that are locked or cost more than the cash in hand are no reason to walk to the
        // computer. Another shelf further on may still give one, so the loop goes on.
        if (!offer->IsLocked() && CashCents() >= Cents(offer->price)) return true;
    }
    return false;
}

// Inactive children are searched as well, but only a button that is really on the screen is
// returned. A null parent gives null, so the result of a failed lookup can be passed in. Names
// need to be unique under the panel, as the first match wins.
engine::GameObject* Bot::Button(GameObject* under, const std::string& name) const {
    if (!under) return nullptr;
    for (auto* b : under->GetComponentsInChildren<engine::ui::Button>(true))
        if (b->gameObject()->name == name && b->gameObject()->activeInHierarchy()) return b->gameObject();
    return nullptr;
}

// The fallback for when a button is not under the panel where it was expected. It asks for
// IsInteractable and not just for being visible, because the whole scene is searched and a
// greyed-out button of the same name could come first.
engine::GameObject* Bot::ButtonAnywhere(const std::string& name) const {
    for (auto* b : scene_->All<engine::ui::Button>())
        if (b->gameObject()->name == name && b->IsInteractable()) return b->gameObject();
    return nullptr;
}

// The middle of the collider is where the detector's ray can hit. An object's own position may lie
// at its foot or, as with the counter, far from what is seen, so it is used only when neither the
// object nor its children have a collider.
glm::vec3 Bot::AimPoint(GameObject* go) const {
    if (auto* c = go->GetComponent<engine::Collider>()) return c->bounds().center;
    if (auto* c = go->GetComponentInChildren<engine::Collider>(true)) return c->bounds().center;
    return go->transform()->position();
}

std::int64_t Bot::CashCents() const { return Cents(PrefKeys::Cash()); }

void Bot::ReadProgress(Progress& p) const {
    p.task = task_;
    // Cleared first because the buffer still holds the reading from two samples ago; without a
    // player body the old position would otherwise be compared.
    p.x = p.z = 0;
    if (GameObject* body = Body()) {
        const glm::vec3 at = body->transform()->position();
        // Positions are kept in quarter metres, so a small sway does not pass for movement: 2.20 *
        // 4 = 8.8 and 2.28 * 4 = 9.12 both become 9. A real step of a quarter metre changes the
        // value and tells the watchdog that the bot is walking.
        p.x = std::lround(at.x * 4.0f);
        p.z = std::lround(at.z * 4.0f);
    }
    p.cash = CashCents();
    p.checkouts = PrefKeys::CheckoutsPerformed();
    p.tutorialStep = PrefKeys::TutorialStep();
    p.units = 0;
    for (auto* sh : Shelves()) p.units += sh->totalItems;
    p.crates = Crates().size();
    p.carrying = Carrying();
    auto* day = scene_->One<DayManager>();
    p.day = day ? day->day : -1;
    p.dayOver = day && day->dayOver();
    auto* bill = scene_->One<BillManager>();
    p.takingCash = bill && bill->IsTakingCash();
    p.takingCard = bill && bill->IsTakingCard();
    p.bill = bill ? Cents(bill->totalAmt) : 0;
}

// ---------------------------------------------------------------------------------------------
// Waiting, walking and aiming

Routine Bot::Frames(int n) {
    for (int i = 0; i < n; ++i) co_await NextFrame{};
}

// Counts unscaled time, so a wait also ends while the game's time is slowed or stopped behind a
// panel. At least one frame passes for any positive length, and a length of zero returns at once.
Routine Bot::Seconds(float s) {
    float waited = 0.0f;
    while (waited < s) {
        co_await NextFrame{};
        waited += engine::Time::unscaledDeltaTime;
    }
}

// Walks to the goal by steering along the corners of a mesh path and sets ok_ when it ends within
// tolerance. It plans up to four times, each from where the last try got stuck. ok_ is cleared
// before the checks, so a missing body or mesh also reads as a failure and not as the result of an
// earlier walk.
Routine Bot::WalkTo(glm::vec3 goal, float tolerance) {
    ok_ = false;
    auto* nav = world()->FindSystem<engine::NavMeshSystem>();
    GameObject* body = Body();
    if (!nav || !body) co_return;
    for (int attempt = 0; attempt < 4 && !finished_; ++attempt) {
        std::vector<glm::vec3> corners;
        nav->CalculatePath(body->transform()->position(), goal, corners);
        // With no path the bot heads straight for the goal. That may still work for the last bit
        // of floor off the mesh, and if not, the blocked test ends the try.
        if (corners.empty()) corners.push_back(goal);
        // A path may end at the nearest point of the mesh instead of the goal itself. The last
        // corner is replaced by the goal, since that is what the arrival test below measures
        // against.
        corners.back() = goal;
        bool blocked = false;
        for (std::size_t i = 0; i < corners.size() && !blocked && !finished_; ++i) {
            const bool last = i + 1 == corners.size();
            // Corners on the way count as reached within 0.3 m, so the bot rounds them without
            // stopping. Only the last one uses the caller's tolerance.
            const float reach = last ? tolerance : 0.3f;
            float still = 0.0f, walked = 0.0f;
            glm::vec3 before = body->transform()->position();
            while (!finished_) {
                glm::vec3 p = body->transform()->position();
                glm::vec2 d(corners[i].x - p.x, corners[i].z - p.z);
                const float dist = glm::length(d);
                if (dist <= reach) break;
                // Yaw is zero along +z and grows towards +x, hence x comes first in atan2; d.y
                // holds the z difference here. A corner straight along +x gives atan2(1, 0), or 90
                // degrees.
                const float yaw = glm::degrees(std::atan2(d.x, d.y));
                hands_->TurnTo(yaw, 12.0f);
                float lookYaw = 0.0f, lookPitch = 0.0f;
                hands_->ViewTarget(lookYaw, lookPitch);
                // Together with the next line this gives the shorter angle between heading and
                // body, across the 360 mark too. For a heading of -170 and a body at 170: 340 +
                // 180 = 520, less 360 is 160, and 160 - 180 gives 20 degrees, not 340.
                float err = std::fmod(std::abs(yaw - body->transform()->eulerAngles().y) + 180.0f, 360.0f);
                err = std::abs((err < 0 ? err + 360.0f : err) - 180.0f);
                // More than 60 degrees off, the bot turns on the spot, as walking would carry it
                // sideways into things. Otherwise it slows down near a corner so as not to
                // overshoot: full speed from 0.5 m outwards, 0.55 at 0.2 m, and never below 0.25.
                const float speed = err > 60.0f ? 0.0f : std::clamp(dist * 1.5f + 0.25f, 0.25f, 1.0f);
                hands_->Walk(speed);
                co_await NextFrame{};
                const float dt = engine::Time::unscaledDeltaTime;
                walked += dt;
                glm::vec3 now = body->transform()->position();
                if (FlatDistance(now, before) < 0.03f && speed > 0.0f) still += dt;
                else still = 0.0f;
                before = now;
                if (still > 0.75f || walked > 25.0f) {
                    // The flag ends both loops: the break leaves this corner, and the condition of
                    // the outer loop then skips the corners still ahead, since they cannot be
                    // reached in order any more.
                    blocked = true;
                    break;
                }
            }
        }
        hands_->Stop();
        // The distance is measured again after stopping, with 5 cm added for the slide past the
        // spot. Leaving the loop because finished_ was set can therefore not pass for an arrival
        // unless the bot really stands there.
        if (!blocked && FlatDistance(body->transform()->position(), goal) <= tolerance + 0.05f) {
            ok_ = true;
            co_return;
        }
        // Blocked: step back a little and plan again from there.
        hands_->Walk(-0.6f, attempt % 2 ? 0.6f : -0.6f);
        // The side changes with each attempt, one way after the first and the other after the
        // second, so an obstacle that still blocks one side is tried from the other.
        co_await Seconds(0.4f);
        hands_->Stop();
    }
}

// Turns the view to a point and waits for it to arrive; it does not judge what is then seen, which
// callers check through Aimed. Panels are answered first, because one that opened during the walk
// would take the input meant for the view.
Routine Bot::AimAt(glm::vec3 point) {
    co_await AnswerPanels();
    GameObject* eye = Eye();
    if (!eye) co_return;
    float yaw = 0.0f, pitch = 0.0f;
    hands_->ViewTarget(yaw, pitch);
    BotHands::YawPitchTowards(eye->transform()->position(), point, yaw, pitch);
    hands_->TurnTo(yaw, pitch);
    // The wait is limited to 90 frames so that a turn which never settles cannot hold up the job.
    // The caller then finds the wrong thing aimed at and goes on to its next try.
    for (int i = 0; i < 90 && hands_->turning(); ++i) co_await NextFrame{};
    co_await Frames(4);  // the look settles and the detector's ray follows
}

namespace {
// Crates of one product lying together are as good as each other: whichever the view finds.
// Walkable floor at the point itself (the mesh within `slack` of it, searched `reach` round it).
bool FloorAt(const engine::NavMeshSystem& nav, glm::vec3 p, float reach, float slack, engine::NavMeshHit& hit) {
    // Two distances are needed because a sample snaps to the nearest mesh. With reach 0.3 and
    // slack 0.1, a point 0.2 m outside the floor's edge finds mesh, but the hit lies too far away
    // and it is refused. The hit may be used only when this returns true.
    return nav.SamplePosition(p, hit, reach) && FlatDistance(hit.position, p) <= slack;
}

// Decides whether what the view found will do in place of what was wanted. Null on either side is
// never a match, so aiming at nothing cannot pass. A shelf, a sign or a price tag must be the very
// same object.
bool SameKind(const Interactable* a, const Interactable* b) {
    if (!a || !b) return false;
    if (a == b) return true;
    // Crates of one good, and boxes of one shelf, are as good as each other (two boxes delivered
    // together share the delivery point, one in front of the other).
    const bool interchangeable = a->_interactableType == InteractableType::Crate || a->_interactableType == InteractableType::ShelfBox;
    return interchangeable && a->_interactableType == b->_interactableType && a->_itemType == b->_itemType;
}
// Customers stand in front of a shelf and its price tag faces the same way: one turned to a wall or
// against another shelf never sells, so the floor in front of it must be open and walkable to from
// where the bot stands (floor behind a closed door is floor too).
bool FrontOpen(const ObjectPlacer& placer, const engine::NavMeshSystem& nav, glm::vec3 from) {
    GameObject* preview = placer.previewObject();
    if (!preview) return false;
    // The offsets are in the shelf's own frame, with z pointing out of its front, and are turned
    // by the yaw of the ghost. At a yaw of 90 degrees the offset (0, 0, 1.5) becomes (1.5, 0, 0),
    // so the floor to its +x side is tested.
    const glm::quat turn = engine::Transform::Euler({0.0f, placer.yaw(), 0.0f});
    const glm::vec3 at = preview->transform()->position();
    // The customers' spots, and room before them wide and deep enough that the shelf's own cut cannot
    // close them off in a pocket.
    const glm::vec3 front[] = {{-0.3f, 0.0f, 0.85f}, {0.3f, 0.0f, 0.85f}, {0.0f, 0.0f, 1.5f},
                               {-1.0f, 0.0f, 1.5f},  {1.0f, 0.0f, 1.5f}, {0.0f, 0.0f, 2.2f}};
    for (glm::vec3 local : front) {
        const glm::vec3 p = at + turn * local;
        engine::NavMeshHit hit;
        // One missing spot refuses the whole position. The slack of 0.1 is tight on purpose of the
        // test: a spot inside a wall would otherwise snap to floor beside it and count as open.
        if (!FloorAt(nav, p, 0.3f, 0.1f, hit)) return false;
        std::vector<glm::vec3> path;
        if (!nav.CalculatePath(from, hit.position, path)) return false;
    }
    return true;
}
}  // namespace

// Brings the player to where the detector reports expect, or its like, and sets ok_ when it does.
// It tries the cheapest way first: the view as it is, then aiming from here, then spots on rings
// between nearest and farthest round the target. When stand is given, that one place is used and
// no others are searched. A tap on E is meaningful only after ok_ is true.
Routine Bot::Approach(GameObject* target, Interactable* expect, float nearest, float farthest, std::optional<glm::vec3> stand) {
    ok_ = false;
    GameObject* body = Body();
    GameObject* eye = Eye();
    auto* nav = world()->FindSystem<engine::NavMeshSystem>();
    if (!target || !body || !eye || !nav) co_return;
    if (SameKind(Aimed(), expect)) {
        ok_ = true;
        co_return;
    }
    const glm::vec3 aim = AimPoint(target);
    // The eye's height above the body is measured now so that the line of sight can be tested from
    // spots where the player is not standing yet.
    const float eyeHeight = eye->transform()->position().y - body->transform()->position().y;
    if (stand) {
        // The one place it is used from (behind the till).
        co_await WalkTo(glm::vec3(stand->x, body->transform()->position().y, stand->z), 0.3f);
        co_await AimAt(aim);
        ok_ = SameKind(Aimed(), expect);
        co_return;
    }
    // Already close: aiming may be enough.
    if (FlatDistance(body->transform()->position(), aim) <= farthest + 0.3f) {
        co_await AimAt(aim);
        if (SameKind(Aimed(), expect)) {
            ok_ = true;
            co_return;
        }
    }
    // Stand spots round the target, on the mesh, with a clear line of sight, nearest walk first.
    struct Spot {
        glm::vec3 p;
        float cost;
    };
    std::vector<Spot> spots;
    int offMesh = 0, hidden = 0, noPath = 0;
    std::string hiddenBy;
    const glm::vec3 from = body->transform()->position();
    // Rings 0.35 m apart, each with 16 directions 22.5 degrees apart. For 0.9 to 2.2 the radii are
    // 0.9, 1.25, 1.6 and 1.95, or 64 candidates. The small addition keeps rounding from dropping a
    // ring that falls exactly on farthest.
    for (float r = nearest; r <= farthest + 1e-3f; r += 0.35f) {
        for (int k = 0; k < 16; ++k) {
            const float a = glm::radians(22.5f * static_cast<float>(k));
            glm::vec3 c(aim.x + std::sin(a) * r, from.y, aim.z + std::cos(a) * r);
            engine::NavMeshHit hit;
            if (!FloorAt(*nav, c, 0.25f, 0.15f, hit)) {
                ++offMesh;
                continue;
            }
            // The sight line starts above the point on the mesh and not above the candidate, as
            // that is where the player will be sent.
            glm::vec3 eyeAt(hit.position.x, from.y + eyeHeight, hit.position.z);
            glm::vec3 dir = aim - eyeAt;
            const float len = glm::length(dir);
            engine::RaycastHit rh;
            if (engine::Physics::Raycast(eyeAt, dir / len, rh, len + 0.5f, engine::Physics::AllLayers,
                                         engine::QueryTriggerInteraction::Ignore)) {
                GameObject* hitGo = rh.collider->gameObject();
                // A hit counts as clear sight on the target itself, on one of its children, or on
                // something as good as what is expected, such as a second crate of the same goods
                // in front. A ray that hits nothing also passes; the aim after the walk settles
                // it.
                if (hitGo != target && !hitGo->transform()->IsChildOf(target->transform()) &&
                    !SameKind(hitGo->GetComponentInParent<Interactable>(), expect)) {
                    ++hidden;
                    if (hiddenBy.empty()) hiddenBy = hitGo->name;
                    continue;
                }
            }
            std::vector<glm::vec3> path;
            if (!nav->CalculatePath(from, hit.position, path)) {
                ++noPath;
                continue;
            }
            float cost = 0.0f;
            // Spots are ranked by the length of the path and not by straight distance. One just
            // behind a shelf may be near the player and still need a long way round.
            for (std::size_t i = 1; i < path.size(); ++i) cost += FlatDistance(path[i - 1], path[i]);
            spots.push_back({glm::vec3(hit.position.x, from.y, hit.position.z), cost});
        }
    }
    std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.cost < b.cost; });
    Trace("approach '{}' at ({:.2f}, {:.2f}, {:.2f}): {} stand spots ({} off the floor, {} hidden by '{}', {} out of reach)",
          target->name, aim.x, aim.y, aim.z, spots.size(), offMesh, hidden, hiddenBy, noPath);
    int tries = 0;
    for (const Spot& s : spots) {
        // Six tries at most, counting those that could not be walked to. A target that is walled
        // in then costs a limited time and the plan moves on to other work.
        if (finished_ || ++tries > 6) break;
        co_await WalkTo(s.p, 0.25f);
        if (!ok_) {
            Trace("  could not walk to ({:.2f}, {:.2f})", s.p.x, s.p.z);
            continue;
        }
        // The aim point is taken afresh, since the target may have shifted while the bot walked.
        // Only the detector's answer after the turn counts, not the sight test made beforehand.
        co_await AimAt(AimPoint(target));
        if (SameKind(Aimed(), expect)) {
            ok_ = true;
            co_return;
        }
        Interactable* got = Aimed();
        Trace("  at ({:.2f}, {:.2f}) the view is on '{}'", s.p.x, s.p.z, got ? got->gameObject()->name : "nothing");
    }
    ok_ = false;
}

// ---------------------------------------------------------------------------------------------
// The plan

Routine Bot::Main() {
    // Nothing may be counted before this returns, because crates and shelves fill themselves while
    // the shop loads. The starting cash and units taken below are what Audit builds all its sums
    // on.
    co_await WaitForGame();
    started_ = true;
    runStartCash_ = dayStartCash_ = CashCents();
    // Crates that are there at the start are marked as seen, so NoteDeliveries does not take them
    // for deliveries nobody paid for. Their units count as initial stock and not as bought.
    for (auto* c : Crates()) {
        cratesSeen_.insert(c->gameObject()->InstanceId());
        initialUnits_ += static_cast<int>(c->items.size());
    }
    for (auto* s : Shelves()) initialUnits_ += s->totalItems;
    if (auto* day = scene_->One<DayManager>()) today_.day = day->day;
    while (!finished_) {
        co_await AnswerPanels();
        // Runs on each pass, before Act can take goods out of a new crate. It may end the run
        // through Fail, which is why finished_ is tested right after it.
        NoteDeliveries();
        if (finished_) break;
        auto* counter = scene_->One<CashCounterInteractable>();
        // The day is closed only with empty hands, out of the seat and with nobody in line. Until
        // then Act goes on, so a crate in hand is put away and the last customers can pay.
        if (DayOver() && !Carrying() && !Seated() && (!counter || counter->l_customers.empty())) {
            co_await FinishDay();
            continue;
        }
        co_await Act();
        co_await NextFrame{};
    }
    // A routine can be left in the middle of a key press when the run ends, so the keys are let go
    // once more here, also after a run that ended without a failure.
    hands_->ReleaseAll();
}

Routine Bot::WaitForGame() {
    task_ = "waiting for the shop to load";
    while (!finished_) {
        GameObject* body = Body();
        auto* level = scene_->One<ShopLevelManager>();
        auto* day = scene_->One<DayManager>();
        // The level and the clock must both have been set up, not merely exist: the watchdog and
        // the first reading of the day depend on their values. The half second after the loop
        // gives the shelves and crates time to fill.
        if (body && body->activeInHierarchy() && level && level->levelSetUp() && day && day->clockSetUp()) break;
        co_await NextFrame{};
    }
    co_await Seconds(0.5f);
}

// Whatever stands between the player and the shop: the consent question, an advert, the level-up
// panel, the tutorial's continue controls.
Routine Bot::AnswerPanels() {
    // Goes round until a pass finds nothing open, since closing one panel can bring up the next.
    // Ten frames pass between rounds for a panel to react, so the guard allows up to 6000 frames
    // before the caller gets control back regardless.
    for (int guard = 0; guard < 600 && !finished_; ++guard) {
        bool busy = false;
        for (auto* consent : scene_->All<engine::services::ConsentPresenter>())
            if (Shown(consent->panel)) {
                busy = true;
                if (GameObject* b = Button(consent->panel.get(), "Decline Button")) hands_->Click(b);
            }
        for (auto* ad : scene_->All<engine::services::AdPresenter>())
            if (Shown(ad->panel)) {
                busy = true;
                task_ = "waiting to close an advert";
                // The key is tapped when the click does not go through, so an advert whose close
                // button cannot be hit with the pointer is still closed. While the button is
                // hidden the loop just waits.
                if (Shown(ad->closeButton) && !hands_->Click(ad->closeButton.get())) hands_->Tap("MenuSubmit");
            }
        if (auto* level = scene_->One<ShopLevelManager>(); level && Shown(level->panel_levelUp)) {
            busy = true;
            if (GameObject* b = Button(level->panel_levelUp.get(), "Keep Playing Button")) hands_->Click(b);
        }
        // The tutorial's welcome and completion panels: looked for while it runs and a while after.
        if (PrefKeys::IsTutorialComplete() == 0) tutorialLookout_ = 600;
        else if (tutorialLookout_ > 0) --tutorialLookout_;
        // The count goes down by one per round after the tutorial is complete, not per second.
        // Going through every button in the scene is slow, so it stops once the completion panel
        // can no longer be expected.
        if (tutorialLookout_ > 0) {
            for (auto* b : scene_->All<engine::ui::Button>()) {
                const std::string& n = b->gameObject()->name;
                // The controls have different names, so a part of the name is enough.
                // IsInteractable keeps a hidden or disabled one from making the loop believe it is
                // busy.
                if (n.find("Continue") != std::string::npos && b->IsInteractable()) {
                    busy = true;
                    hands_->Click(b->gameObject());
                    break;
                }
            }
        }
        // The daily reward window, open at a start with a day to claim: closed unclaimed, as the
        // reward pays outside the till.
        if (auto* daily = scene_->One<DailyRewardPanel>(true); daily && Shown(daily->canvas)) {
            busy = true;
            if (GameObject* b = Button(daily->canvas.get(), "Close Window Button")) hands_->Click(b);
        }
        if (auto* ui = scene_->One<UIManager>()) {
            // The video offers (a gift box walked into, free cash): declined, as they pay outside
            // the till; a reward's notice is put away.
            for (const auto* offer : {&ui->panel_giftBoxRewardedVideo, &ui->panel_getCash, &ui->panel_getProfitCoins})
                if (Shown(*offer)) {
                    busy = true;
                    if (GameObject* b = Button(offer->get(), "No Button")) hands_->Click(b);
                }
            for (const auto* notice : {&ui->panel_giftBoxRewardSuccess, &ui->panel_cashReward, &ui->panel_profitCoinsReward})
                if (Shown(*notice)) {
                    busy = true;
                    if (GameObject* b = Button(notice->get(), "OK Button")) hands_->Click(b);
                }
        }
        // This one does not set busy: the alert is clicked away, but the caller need not wait for
        // it to go.
        if (auto* ui = scene_->One<UIManager>(); ui && Shown(ui->panel_alert)) {
            // A refusal shown to the player (a shelf in use): read, then put away.
            if (GameObject* b = Button(ui->panel_alert.get(), "Close Button")) hands_->Click(b);
        }
        if (!busy) co_return;
        co_await Frames(10);
        // The text is replaced so that a later trace or failure does not blame an advert that is
        // gone. It is also a change the watchdog sees. If another text was set meanwhile, that one
        // stays.
        if (task_ == "waiting to close an advert") task_ = "back from an advert";
    }
}

// Picks one job, carries it out and returns; Main calls again and everything is judged anew. The
// order of the tests is the order of importance: hands full, customers at the till, shelves,
// prices, new furniture, empty crates, orders, opening. A job placed earlier holds back all those
// after it for as long as its condition is true.
Routine Bot::Act() {
    if (Carrying()) {
        co_await HandleCarried();
        co_return;
    }
    auto* counter = scene_->One<CashCounterInteractable>();
    if (Seated()) {
        co_await Serve();
        co_return;
    }
    // Whoever stands in line is served first, also once the sign is turned or the day is over.
    if (counter && !counter->l_customers.empty()) {
        co_await Serve();
        co_return;
    }
    // ShelfToStock has just made sure that a reachable crate of this kind exists, and nothing is
    // awaited in between, so CrateFor finds it again.
    if (ShelfInteractable* shelf = ShelfToStock()) {
        co_await Restock(shelf, CrateFor(shelf->_itemType));
        co_return;
    }
    if (ShelfInteractable* shelf = ShelfToPrice()) {
        co_await PriceShelf(shelf);
        co_return;
    }
    // A new shelf takes a while to set up: not in the day's last two hours, when the line would wait.
    auto* day = scene_->One<DayManager>();
    // timeCounter runs in game minutes, so 120 is two hours. With no DayManager the answer is
    // false and boxes are handled at any time.
    const bool lateInTheDay = day && (day->dayOver() || day->timeCounter > DayManager::kDayEnd - 120.0f);
    ShelfBoxInteractable* box = nullptr;
    for (auto* b : scene_->All<ShelfBoxInteractable>())
        if (!box && b->gameObject() != MyHelper::stackItem.get() && !lateInTheDay && !OutOfReach(b->gameObject())) box = b;
    if (box) {
        co_await PlaceShelfBox(box);
        co_return;
    }
    // Loose crates of goods no shelf takes, or empty ones: into the bin with the empty ones.
    for (auto* crate : LooseCrates()) {
        if (!crate->items.empty()) continue;
        task_ = "picking up an empty crate";
        co_await Approach(crate->gameObject(), crate, 0.9f, 2.0f);
        // An empty crate that cannot be reached does not end the pass: the next one is tried, and
        // if none can be reached the work further down still gets its turn.
        if (!ok_) continue;
        hands_->Tap("E");
        co_await Seconds(0.4f);
        co_await BinCarried();
        co_return;
    }
    // While the tutorial runs, its instruction says what comes next (a person reads it too).
    const bool tutorial = PrefKeys::IsTutorialComplete() == 0;
    const int step = PrefKeys::TutorialStep();
    // Until the tutorial reaches the order computer, the jobs above are what it asks for. If none
    // of them applies, the bot waits for the step to change instead of running ahead of the
    // instructions.
    if (tutorial && step < StepNumber(TutorialStep::UseOrderComputer)) {
        task_ = fmt::format("following the tutorial (step {})", step);
        co_await Seconds(0.5f);
        co_return;
    }
    // During the tutorial the step alone decides, since NeedsOrder could say no while the game
    // waits for a first order. Nothing is ordered after closing time.
    if (!DayOver() && (tutorial ? step == StepNumber(TutorialStep::UseOrderComputer) : NeedsOrder())) {
        co_await Shop();
        co_return;
    }
    if (tutorial && step < StepNumber(TutorialStep::OpenShop)) {
        task_ = fmt::format("following the tutorial (step {})", step);
        co_await Seconds(0.5f);
        co_return;
    }
    // Opening with bare shelves would bring in customers who find nothing, so at least one unit
    // must be on display. Units still in crates do not count here.
    if (!DayOver() && !ShopOpen()) {
        int units = 0;
        for (auto* s : Shelves()) units += s->totalItems;
        if (units > 0) {
            co_await OpenShop();
            co_return;
        }
    }
    if (DayOver()) {
        // The last customers are still in the shop: serve them out.
        if (counter && !counter->l_customers.empty()) co_await Serve();
        else co_await Seconds(0.5f);
        co_return;
    }
    if (ShopOpen()) {
        co_await Serve();
        co_return;
    }
    // Reached with the shop closed, nothing on the shelves and no order worth a visit. The wait
    // leaves the shop unchanged, so if nothing turns up the watchdog ends the run with this text.
    task_ = "looking for something to do (no goods, no cash for an order)";
    co_await Seconds(1.0f);
}

// ---------------------------------------------------------------------------------------------
// Stock

Routine Bot::HandleCarried() {
    // The box is tested before the crate, as both count as carrying. This is also where a carried
    // item comes back to when an earlier job broke off halfway, since Act looks here first.
    if (MyHelper::currShelfBoxInteractable) {
        co_await PlaceCarriedShelf();
        co_return;
    }
    CrateInteractable* crate = MyHelper::currCrateInteractable.get();
    // Something is in the hands that is neither a box nor a crate. It has to be put down,
    // otherwise Carrying stays true and Act never gets past this routine.
    if (!crate) {
        task_ = "putting down what it holds";
        hands_->Tap("D");
        co_await Seconds(0.5f);
        co_return;
    }
    if (crate->items.empty()) {
        co_await BinCarried();
        co_return;
    }
    ShelfInteractable* best = nullptr;
    for (auto* s : Shelves())
        if (s->_itemType == crate->_itemType && s->totalItems < Capacity(s) && (!best || s->totalItems < best->totalItems))
            best = s;
    if (best && stockFailures_ < 2) {
        // Both counts are taken before the try, so that afterwards it can be told whether even one
        // unit moved. A partial success resets the failures; two tries in a row without any send
        // the crate to the floor.
        const int before = best->totalItems;
        const std::size_t left = crate->items.size();
        // The shelf may be gone by the time the routine below returns, and a plain pointer could
        // not show that.
        engine::Ref<ShelfInteractable> shelfRef(best);
        co_await StockCarried(best);
        // A shelf it cannot reach or fill (customers in the way): after two tries the crate is put
        // down and the bot gets on with other work.
        CrateInteractable* still = MyHelper::currCrateInteractable.get();
        if (still && shelfRef && still->items.size() == left && shelfRef->totalItems == before) ++stockFailures_;
        else stockFailures_ = 0;
        co_return;
    }
    // Reset now so that the next crate, or this one picked up again later, starts with its two
    // tries.
    stockFailures_ = 0;
    // No room for these now, or no way to the shelf: put the crate down and come back for it later.
    task_ = "putting down a crate it cannot stock now";
    // Not back onto the pile it came from, where it would lie on the crate wanted next, nor against a
    // wall or a shelf, where it could close the way out: open floor all round, clear of other crates.
    if (GameObject* body = Body(); body && crate) {
        auto* nav = world()->FindSystem<engine::NavMeshSystem>();
        // Tests a place by the other crates, which must be at least 1.8 m away, and by eight
        // points on a circle of 1.2 m, which must all be floor. The crate in hand is left out, as
        // it moves with the player and would always be too near.
        auto openFloor = [&](glm::vec3 p) {
            for (auto* c : Crates())
                if (c != crate && FlatDistance(c->transform()->position(), p) < 1.8f) return false;
            for (int k = 0; k < 8; ++k) {
                const float a = glm::radians(45.0f * static_cast<float>(k));
                const glm::vec3 q(p.x + std::sin(a) * 1.2f, p.y, p.z + std::cos(a) * 1.2f);
                engine::NavMeshHit hit;
                if (!FloorAt(*nav, q, 0.3f, 0.15f, hit)) return false;
            }
            return true;
        };
        const glm::vec3 at = body->transform()->position();
        if (nav && !openFloor(at)) {
            for (int k = 0; k < 48; ++k) {
                // Twelve directions on each of four rings. The whole-number division picks the
                // ring: k from 0 to 11 gives 1.5 m, and k = 25 gives ring 2 with 1.5 + 0.75 * 2 =
                // 3.0 m, at 750 degrees, the same as 30. Nearer rings come first.
                const float a = glm::radians(30.0f * static_cast<float>(k)), r = 1.5f + 0.75f * static_cast<float>(k / 12);
                engine::NavMeshHit hit;
                glm::vec3 c(at.x + std::sin(a) * r, at.y, at.z + std::cos(a) * r);
                if (!nav->SamplePosition(c, hit, 0.3f) || !openFloor(hit.position)) continue;
                co_await WalkTo(glm::vec3(hit.position.x, at.y, hit.position.z), 0.3f);
                // If a walk fails the next place is tried. When none works the crate is put down
                // where the bot stands, which is better than holding it for good.
                if (ok_) break;
            }
        }
    }
    float yaw = 0.0f, pitch = 0.0f;
    hands_->ViewTarget(yaw, pitch);
    hands_->TurnTo(yaw, 45.0f);
    co_await Seconds(0.3f);
    hands_->Tap("D");
    co_await Seconds(1.5f);
}

Routine Bot::Restock(ShelfInteractable* shelf, CrateInteractable* crate) {
    if (!shelf || !crate) co_return;
    task_ = fmt::format("fetching a crate of {} for its shelf", ItemScriptable::DisplayNameOf(crate->_itemType));
    // Both are held as references because the walk takes many frames, in which the crate or the
    // shelf can disappear.
    engine::Ref<ShelfInteractable> shelfRef(shelf);
    engine::Ref<CrateInteractable> crateRef(crate);
    co_await Approach(crate->gameObject(), crate, 0.9f, 2.2f);
    if (!ok_ && crateRef) {
        // Other goods lie on top: take the top crate off first.
        CrateInteractable* top = nullptr;
        for (auto* c : LooseCrates())
            if (FlatDistance(c->transform()->position(), crateRef->transform()->position()) < 1.0f &&
                (!top || c->transform()->position().y > top->transform()->position().y))
                top = c;
        // The wanted crate is in the list as well, at distance zero. If it comes out as the
        // highest, nothing lies on top of it, and a second approach would be the same as the
        // first.
        if (top && top != crateRef.get()) {
            task_ = "taking a crate off the pile";
            co_await Approach(top->gameObject(), top, 0.9f, 2.2f);
        }
        // Without this CrateFor would offer the same crate in the next pass and the bot would walk
        // at it forever. Marked, it makes room for another crate of the kind or for other work.
        if (!ok_ && crateRef) PutOutOfReach(crateRef->gameObject());
    }
    if (!ok_ || !crateRef) {
        co_await Seconds(0.5f);
        co_return;
    }
    hands_->Tap("E");
    co_await Frames(3);
    co_await Seconds(0.35f);
    // The tap may have picked up nothing, for instance if the aim slipped in the last frame.
    // Returning lets Act judge the situation afresh.
    if (!MyHelper::currCrateInteractable) co_return;
    if (shelfRef) co_await StockCarried(shelfRef.get());
}

Routine Bot::StockCarried(ShelfInteractable* shelf) {
    // The crate in hand may have come after the plan's last look (picked from a pile where a new
    // delivery landed): count it in before any of its goods leave it.
    NoteDeliveries();
    CrateInteractable* crate = MyHelper::currCrateInteractable.get();
    if (!crate || !shelf) co_return;
    engine::Ref<ShelfInteractable> shelfRef(shelf);
    engine::Ref<CrateInteractable> crateRef(crate);
    task_ = fmt::format("stocking the {} shelf", ItemScriptable::DisplayNameOf(shelf->_itemType));
    // A crate is tapped open only once and only if it is still closed, as it may have been opened
    // in an earlier try. Animals are not put through this step.
    if (!crate->isOpen && !IsAnimal(crate->_itemType)) {
        hands_->Tap("Open");
        co_await Seconds(0.3f);
    }
    co_await Approach(shelf->gameObject(), shelf, 0.9f, 2.0f);
    if (!ok_ || !shelfRef || !crateRef) co_return;
    // The key is held, not tapped, while goods pass from the crate to the shelf. There is no way
    // out of the routine between here and the release below, so the key cannot stay down.
    hands_->Press("E");
    float held = 0.0f;
    int last = shelfRef->totalItems;
    float unchanged = 0.0f;
    // Ends when the crate is empty, the shelf is full, the crate or shelf is gone, or after 12
    // seconds. The references are tested before they are used because each turn of the loop lets a
    // frame pass.
    while (!finished_ && shelfRef && crateRef && !crateRef->items.empty() && shelfRef->totalItems < Capacity(shelfRef.get()) &&
           held < 12.0f) {
        co_await NextFrame{};
        const float dt = engine::Time::unscaledDeltaTime;
        held += dt;
        // Any change in the shelf's count restarts the one-second limit, including a unit taken by
        // a customer. A shelf that fills slowly is thus not given up as long as something moves.
        if (shelfRef->totalItems != last) {
            last = shelfRef->totalItems;
            unchanged = 0.0f;
        } else if ((unchanged += dt) > 1.0f) {
            break;  // the aim slipped, or a customer stands in the way
        }
    }
    hands_->Release("E");
    co_await Seconds(0.3f);
    // Priced before the empty crate goes: the order the tutorial teaches.
    if (shelfRef && ShelfToPrice() == shelfRef.get()) co_await PriceShelf(shelfRef.get());
    // A crate with goods left stays in the hands; the next pass comes to HandleCarried, which
    // looks for another shelf of the same kind or puts it down.
    if (crateRef && crateRef->items.empty()) co_await BinCarried();
}

// Throws away whatever is held and does not look inside, so callers must have seen the crate empty
// before. If the bin cannot be reached the crate stays in hand and HandleCarried tries again.
Routine Bot::BinCarried() {
    auto* bin = scene_->One<TrashBinInteractable>();
    if (!bin || !Carrying()) co_return;
    task_ = "throwing an empty crate into the bin";
    co_await Approach(bin->gameObject(), bin, 0.9f, 2.2f);
    if (!ok_) co_return;
    hands_->Tap("E");
    co_await Seconds(1.0f);
}

Routine Bot::PriceShelf(ShelfInteractable* shelf) {
    const float market = MarketPrice(shelf);
    PriceTagInteractable* tag = nullptr;
    for (auto* t : shelf->gameObject()->GetComponentsInChildren<PriceTagInteractable>())
        if (t->gameObject()->activeInHierarchy()) {
            tag = t;
            break;
        }
    // Only a visible tag can be aimed at, and without a market price there is no target to set.
    // Returning here leaves the panel unopened.
    if (!tag || market <= 0.0f) co_return;
    task_ = fmt::format("pricing {} at the market price", ItemScriptable::DisplayNameOf(shelf->_itemType));
    co_await Approach(tag->gameObject(), tag, 0.8f, 1.8f);
    if (!ok_) {
        co_await Seconds(0.5f);
        co_return;
    }
    hands_->Tap("E");
    co_await Frames(3);
    auto* panel = scene_->One<ItemPriceHandler>();
    if (!panel) {
        Trace("  the price panel did not open");
        co_await AnswerPanels();
        co_return;
    }
    Trace("  panel price {:.2f}, market {:.2f}, slider max {:.2f}", panel->price, market,
          panel->_slider ? panel->_slider->maxValue : -1.0f);
    // A touch on the slider where the market price lies, then + or − a cent at a time; holding
    // Left or Right closes a wider gap.
    if (engine::ui::Slider* slider = panel->_slider.get(); slider && slider->maxValue > slider->minValue) {
        // The market price as a share of the slider's range: with 1.00 to 5.00 and a market price
        // of 2.00 it is 1 / 4 = 0.25. It is clamped below so that a price outside the range
        // touches the slider's end and not the screen beside it. The condition above rules out a
        // range of zero.
        const float f = (market - slider->minValue) / (slider->maxValue - slider->minValue);
        hands_->TouchElement(slider->gameObject(), {std::clamp(f, 0.0f, 1.0f), 0.5f});
        co_await Frames(3);
    }
    for (int guard = 0; guard < 2000 && !finished_ && panel->gameObject()->activeInHierarchy(); ++guard) {
        // Working in whole cents gives the loop an exact end; with floats it could step back and
        // forth round the target. The guard of 2000 rounds stops it if the price does not follow.
        const std::int64_t diff = Cents(market) - Cents(panel->price);
        if (diff == 0) break;
        // Up to 30 cents is done in clicks. A gap of 42 cents is first closed by holding the key,
        // one frame at a time with the difference read anew, and a gap of 12 takes twelve clicks.
        if (std::llabs(diff) > 30) {
            hands_->Walk(0.0f, diff > 0 ? 1.0f : -1.0f);
            co_await NextFrame{};
            continue;
        }
        // The held key is released and a frame let pass before a click, or the two would move the
        // price together and overshoot.
        hands_->Stop();
        co_await NextFrame{};
        if (!hands_->Click(diff > 0 ? panel->btn_increaseProfit.get() : panel->btn_decreaseProfit.get())) break;
    }
    hands_->Stop();
    Trace("  price set to {:.2f}", panel->price);
    // A boosted price has no + and − and a locked slider: it is left as the panel holds it, for today.
    if (Cents(panel->price) != Cents(market))
        for (auto* tags : shelf->gameObject()->GetComponentsInChildren<PriceTagManager>(true))
            if (tags->_item) settledPrices_.insert(tags->_item->itemID);
    co_await Frames(2);
    hands_->Tap("Submit");
    co_await Frames(3);
    // If Submit did not close the panel, Cancel does. An open panel would take the input meant for
    // the next walk.
    if (panel->gameObject()->activeInHierarchy()) {
        hands_->Tap("Cancel");
        co_await Frames(3);
    }
}

// ---------------------------------------------------------------------------------------------
// The order computer

Routine Bot::Shop() {
    auto* computer = scene_->One<OrderComputerInteractable>();
    auto* ui = scene_->One<UIManager>();
    if (!computer || !ui) co_return;
    task_ = "walking to the order computer";
    co_await Approach(computer->gameObject(), computer, 0.9f, 2.2f);
    if (!ok_) {
        co_await Seconds(0.5f);
        co_return;
    }
    hands_->Tap("E");
    co_await Frames(3);
    if (!Shown(ui->panel_storeHandler)) co_return;
    task_ = "ordering at the computer";
    GameObject* panel = ui->panel_storeHandler.get();
    auto* store = panel->GetComponentInChildren<StoreHandler>(true);
    if (!store) store = scene_->One<StoreHandler>(true);
    // Opens a section and then, if one is given, a tab inside it. A button that is not there is
    // skipped without a word, as the section may already be open in a form without it.
    auto openTab = [&](const char* section, const char* tab) {
        if (GameObject* b = Button(panel, section)) hands_->Click(b);
        if (tab)
            if (GameObject* b = Button(panel, tab)) hands_->Click(b);
    };

    // Goods for every shelf running low, as much as the cash allows.
    std::int64_t budget = CashCents();
    // Growth (a new shelf, an expansion) is paid only from what stands above a day's takings: the
    // next restock must never wait for cash.
    const std::int64_t growthReserve = std::max<std::int64_t>(2 * kReserveCents, days_.empty() ? 0 : days_.back().income);
    std::map<ItemType, int> crates;
    for (auto* s : Shelves()) {
        StoreItem* offer = Offer(s->_itemType, InteractableType::Crate);
        if (!offer || offer->IsLocked()) continue;
        int want = 0;
        // Crates already planned for another shelf of the same goods are counted in at 12 units
        // each, so two shelves of one kind do not both order for the same gap.
        int stock = Stock(s->_itemType) + crates[s->_itemType] * 12;
        // Buys towards twice the shelf's capacity, three crates at most. With room for 12 and 5
        // units in stock: 5, 17, 29, so two crates. The budget goes down with each one, so shelves
        // earlier in the list are served first when cash is short.
        while (stock < Capacity(s) * 2 && want < 3 && budget >= Cents(offer->price)) {
            budget -= Cents(offer->price);
            stock += 12;
            ++want;
        }
        crates[s->_itemType] += want;
    }
    // A new shelf for goods the shop does not sell yet, while cash is to spare.
    std::vector<StoreItem*> shelfOffers;
    // Boxes not yet unpacked count as shelves. Otherwise each visit before the first box is placed
    // would order one more.
    int placed = static_cast<int>(Shelves().size()) + static_cast<int>(scene_->All<ShelfBoxInteractable>().size());
    if (placed < kMostShelves) {
        StoreItem* pick = nullptr;
        for (const auto& ref : store ? store->storeItems() : std::vector<engine::Ref<StoreItem>>{}) {
            StoreItem* o = ref.get();
            if (!o || o->_interactableType != InteractableType::Shelf || o->IsLocked()) continue;
            // Goods are left out if a shelf of the kind stands in the shop or waits in a box, and
            // also if their crates are locked or unknown, since such a shelf would stay empty.
            bool have = false;
            for (auto* s : Shelves()) have |= s->_itemType == o->_type;
            for (auto* b : scene_->All<ShelfBoxInteractable>()) have |= b->_itemType == o->_type;
            StoreItem* goods = Offer(o->_type, InteractableType::Crate);
            if (have || !goods || goods->IsLocked()) continue;
            if (!pick || o->price + goods->price < pick->price) pick = o;
        }
        if (pick) {
            StoreItem* goods = Offer(pick->_type, InteractableType::Crate);
            // A new shelf is charged together with two crates to fill it. If the reserve is
            // 500.00, a shelf at 120.00 with crates at 40.00 needs 500 + 120 + 80 = 700.00 left
            // after the restocking above.
            if (budget - Cents(pick->price) - 2 * Cents(goods->price) >= growthReserve) {
                shelfOffers.push_back(pick);
                budget -= Cents(pick->price) + 2 * Cents(goods->price);
                crates[pick->_type] += 2;
            }
        }
    }

    openTab("Store", "Products");
    for (auto& [type, n] : crates) {
        StoreItem* offer = Offer(type, InteractableType::Crate);
        if (!offer || n <= 0) continue;
        // The add buttons are pressed with the pointer, so the tab that shows them has to be open,
        // and it gets a frame to appear.
        openTab("Store", IsAnimal(type) ? "Pets" : "Products");
        co_await NextFrame{};
        for (int i = 0; i < n; ++i) hands_->Click(offer->button_add.get());
    }
    for (StoreItem* offer : shelfOffers) {
        openTab("Store", "Furniture");
        co_await NextFrame{};
        hands_->Click(offer->button_add.get());
    }
    co_await NextFrame{};
    const std::int64_t total = store ? store->totalCartCents() : 0;
    // What the cart really holds is read back from the offers instead of trusting the planned
    // numbers, as a click may not have gone through. These counts become the deliveries to expect.
    std::map<ItemType, int> inCart;
    int boxes = 0;
    for (auto& [type, n] : crates)
        if (StoreItem* offer = Offer(type, InteractableType::Crate)) inCart[type] = offer->itemAmt;
    for (StoreItem* offer : shelfOffers) boxes += offer->itemAmt;
    const std::int64_t before = CashCents();
    fruitlessVisitCash_ = total > 0 ? -1 : before;
    if (total > 0 && total <= before) {
        if (GameObject* buy = Button(panel, "Buy Button")) hands_->Click(buy);
        co_await Frames(2);
        // The order counts as paid only when the cash fell by exactly the cart's total. The
        // expected crates must be entered before NoteDeliveries runs again, because a crate of a
        // kind that is not expected ends the run as one never bought.
        if (CashCents() == before - total) {
            dayPurchases_ += total;
            for (auto& [type, n] : inCart) cratesExpected_[type] += n;
            shelfBoxesExpected_ += boxes;
        }
    }

    // An expansion, the cheapest the cash can spare.
    const int level = expansions::CurrentShopLevel();
    // Sections and licences compete for this one choice, so at most one expansion is bought per
    // visit. A null button means that nothing qualified.
    struct Choice {
        GameObject* button = nullptr;
        int cost = 0;
        const char* tab = nullptr;
    } choice;
    for (auto* s : panel->GetComponentsInChildren<StoreSectionItem>(true)) {
        // A section at or below the level already reached counts as owned, even if the entry
        // itself does not say so. The next line drops those whose shop or section level is still
        // to come.
        if (s->IsBought() || DataHandler::sectionLevel >= s->sectionLevel) continue;
        if (level < s->requiredStoreLevel || DataHandler::sectionLevel < s->requiredSectionLevel) continue;
        if (!choice.button || s->cost < choice.cost) choice = {s->purchaseBtn.get(), s->cost, "Growth"};
    }
    for (auto* l : panel->GetComponentsInChildren<LicenseItem>(true)) {
        if (l->IsBought() || DataHandler::licenseLevel >= l->licenseLevel) continue;
        if (level < l->storeLevel || DataHandler::licenseLevel < l->requiredLicenseLevel) continue;
        if (!choice.button || l->cost < choice.cost) choice = {l->purchaseBtn.get(), l->cost, "Licences"};
    }
    // Uses the cash as it is after the order and not the planned budget, because the order may
    // have been refused or come out smaller. With a reserve of 500.00, an expansion of 300.00
    // needs 800.00 in hand.
    if (choice.button && CashCents() - Cents(choice.cost) >= growthReserve) {
        task_ = "buying an expansion";
        openTab("Manage", choice.tab);
        co_await NextFrame{};
        const std::int64_t cash = CashCents();
        hands_->Click(choice.button);
        co_await Frames(2);
        // Three outcomes: the exact cost went off and is booked, nothing went off and the purchase
        // was simply refused, or some other amount went off, which is an error in the game's money
        // and ends the run.
        if (CashCents() == cash - Cents(choice.cost)) dayPurchases_ += Cents(choice.cost);
        else if (CashCents() != cash) Fail(fmt::format("an expansion of {} took {}", BotReport::Money(Cents(choice.cost)),
                                                      BotReport::Money(cash - CashCents())));
    }

    task_ = "leaving the order computer";
    // Cancel is tapped up to five times, since the first may close only an inner window. The loop
    // stops as soon as the store is hidden, so no further Cancel reaches the game.
    for (int i = 0; i < 5 && Shown(ui->panel_storeHandler); ++i) {
        hands_->Tap("Cancel");
        co_await Frames(3);
    }
    co_await Seconds(0.6f);  // the delivery drops in
}

// ---------------------------------------------------------------------------------------------
// Shelves from their boxes

Routine Bot::PlaceShelfBox(ShelfBoxInteractable* box) {
    task_ = "picking up a shelf box";
    engine::Ref<ShelfBoxInteractable> boxRef(box);
    co_await Approach(box->gameObject(), box, 0.9f, 2.2f);
    if (!ok_) {
        // Puts the box aside for two game hours, so Act goes on to orders and opening instead of
        // trying the same box in each pass.
        if (boxRef) PutOutOfReach(boxRef->gameObject());
        co_await Seconds(0.5f);
        co_return;
    }
    hands_->Tap("E");
    co_await Seconds(0.4f);
    if (MyHelper::currShelfBoxInteractable) co_await PlaceCarriedShelf();
}

// Finds clear floor for the shelf in hand, walks up to it, turns the ghost until it fits and
// places it. If it returns with the box still held, Act comes back here through HandleCarried and
// draws new spots.
Routine Bot::PlaceCarriedShelf() {
    auto* placer = scene_->One<ObjectPlacer>(true);
    auto* nav = world()->FindSystem<engine::NavMeshSystem>();
    GameObject* body = Body();
    if (!placer || !nav || !body) co_return;
    task_ = "placing a new shelf";
    // Open floor: spots on the mesh well clear of every fixture, the nearest first.
    std::vector<glm::vec3> fixtures;
    for (auto* i : world()->FindObjectsOfType<Interactable>()) {
        // The box in hand moves with the player and must not block the search. Crates are left out
        // because they come and go; clearAt looks at them anew at each call, while this list is
        // taken once.
        if (i->gameObject() == MyHelper::stackItem.get() || i->_interactableType == InteractableType::Crate) continue;
        fixtures.push_back(i->transform()->position());
    }
    auto* counter = scene_->One<CashCounterInteractable>();
    GameObject* doorway = world()->Find("Door_Mat");
    auto* spawner = scene_->One<ShelfSpawner>();
    // Used twice: to choose spots and again for the place where the ghost really is. It reads the
    // player's height and the crates at the time of the call. All conditions must hold, and each
    // parts the shelf from one thing by its own distance.
    auto clearAt = [&](glm::vec3 p) {
        // Inside the shop: a shelf out on the street would come back in its box at the next start.
        bool clear = std::abs(p.y - body->transform()->position().y) < 0.3f && (!spawner || spawner->shopArea.Contains(p));
        for (glm::vec3 f : fixtures) clear = clear && FlatDistance(f, p) > 2.4f;
        // Clear of the checkout and its line, the way in and the delivery point.
        if (counter) {
            // The counter's object sits at the origin: its collider and seat say where the till is.
            clear = clear && FlatDistance(AimPoint(counter->gameObject()), p) > 4.0f;
            if (counter->camPos) clear = clear && FlatDistance(counter->camPos->transform()->position(), p) > 3.0f;
            for (const auto& q : counter->billingQue)
                if (q) clear = clear && FlatDistance(q->transform()->position(), p) > 2.5f;
        }
        if (doorway) clear = clear && FlatDistance(doorway->transform()->position(), p) > 3.0f;
        for (auto* c : Crates()) clear = clear && FlatDistance(c->transform()->position(), p) > 2.5f;
        return clear;
    };
    std::vector<glm::vec3> spots;
    engine::Random& rng = engine::Random::Global();
    // Random points in a square of 16 m round the origin, kept only where the mesh lies within 0.2
    // m. As each call draws new ones, a try that found nothing may succeed the next time.
    for (int k = 0; k < 400; ++k) {
        glm::vec3 c(rng.Range(-8.0f, 8.0f), 0.0f, rng.Range(-8.0f, 8.0f));
        engine::NavMeshHit hit;
        if (!nav->SamplePosition(c, hit, 0.2f)) continue;
        const bool clear = clearAt(hit.position);
        // Names a half-metre cell by one number. For x = 3.2 and z = -1.4 the rounded doubles are
        // 6 and -3, with 1000 added 1006 and 997, and the key is 100600997. The 1000 keeps
        // negative coordinates from running into the other part. The key made after a failed try
        // must use the same formula.
        std::uint64_t key = static_cast<std::uint64_t>(std::lround(hit.position.x * 2) + 1000) * 100000 +
                            static_cast<std::uint64_t>(std::lround(hit.position.z * 2) + 1000);
        std::vector<glm::vec3> path;
        if (clear && !failedSpots_.count(key) && nav->CalculatePath(body->transform()->position(), hit.position, path))
            spots.push_back(hit.position);
    }
    const glm::vec3 from = body->transform()->position();
    std::sort(spots.begin(), spots.end(), [&](glm::vec3 a, glm::vec3 b) { return FlatDistance(a, from) < FlatDistance(b, from); });
    // Each spot can cost a walk and a dozen turns, so only the eight nearest are tried in one
    // call.
    if (spots.size() > 8) spots.resize(8);
    for (glm::vec3 spot : spots) {
        if (finished_ || !MyHelper::currShelfBoxInteractable) break;
        // Stand two metres short of the spot, facing it, and let the ghost show it.
        glm::vec2 dir(spot.x - from.x, spot.z - from.z);
        // A spot right under the player gives no direction, and normalizing a vector of zero
        // length would give invalid numbers. Any fixed direction does in that case.
        if (glm::length(dir) < 0.1f) dir = {0.0f, 1.0f};
        dir = glm::normalize(dir);
        glm::vec3 stand(spot.x - dir.x * placer->objectDistanceFromPlayer, from.y, spot.z - dir.y * placer->objectDistanceFromPlayer);
        engine::NavMeshHit hit;
        // The place to stand must be floor too. If it is not, the spot is skipped without being
        // marked as failed, since from another starting point it may be approached differently.
        if (!nav->SamplePosition(stand, hit, 0.3f)) continue;
        co_await WalkTo(glm::vec3(hit.position.x, from.y, hit.position.z), 0.3f);
        if (!ok_) continue;
        float yaw = 0.0f, pitch = 0.0f;
        hands_->ViewTarget(yaw, pitch);
        // The yaw is taken from where the bot really stopped, which may be 0.3 m from the place it
        // was sent to. The direction worked out before the walk would put the ghost beside the
        // spot.
        yaw = glm::degrees(std::atan2(spot.x - body->transform()->position().x, spot.z - body->transform()->position().z));
        hands_->TurnTo(yaw, 20.0f);
        for (int i = 0; i < 60 && hands_->turning(); ++i) co_await NextFrame{};
        // Placement mode may still be on from the previous spot, and the key is tapped only when
        // it is not.
        if (!MyHelper::InPlacementMode) {
            hands_->Tap("Open");
            co_await Frames(5);
        }
        // A turn at a time (twelve make a round) until the ghost is green and its front is open floor.
        // The ghost lands where the view points, which need not be the spot walked to: it is checked too.
        auto placeable = [&] {
            GameObject* ghost = placer->previewObject();
            return placer->validPreviewState() && ghost && clearAt(ghost->transform()->position()) &&
                   FrontOpen(*placer, *nav, body->transform()->position());
        };
        for (int turn = 0; turn < 12 && !placeable(); ++turn) {
            hands_->Tap("RotateRight");
            co_await Frames(5);
        }
        if (placeable()) {
            // The number of shelves is noted before the tap, because a higher number afterwards is
            // the sign that the shelf was really placed. Leaving placement mode is accepted as
            // well.
            const int shelves = static_cast<int>(Shelves().size());
            const glm::vec3 ghost = placer->previewObject() ? placer->previewObject()->transform()->position() : spot;
            hands_->Tap("Place");
            co_await Frames(5);
            if (static_cast<int>(Shelves().size()) > shelves || !MyHelper::InPlacementMode) {
                Trace("  shelf placed at ({:.1f}, {:.1f}) for ({:.1f}, {:.1f})", ghost.x, ghost.z, spot.x, spot.z);
                co_await Seconds(0.5f);
                co_return;
            }
        }
        std::uint64_t key = static_cast<std::uint64_t>(std::lround(spot.x * 2) + 1000) * 100000 +
                            static_cast<std::uint64_t>(std::lround(spot.z * 2) + 1000);
        // Marks the cell the bot walked to, so later calls do not pick it again. Only spots where
        // the ghost was tried get this far.
        failedSpots_.insert(key);
    }
    // Applies only when no spot was found at all. If spots were found but failed, the box stays in
    // hand and the next call tries others.
    if (MyHelper::currShelfBoxInteractable && spots.empty()) {
        // No room for it now: set down and tried again in a while (a section bought opens floor).
        if (MyHelper::InPlacementMode) {
            hands_->Tap("Close");
            co_await Frames(5);
        }
        // Taken before the box is put down, while stackItem still refers to it; afterwards it is
        // needed to mark that very box.
        engine::Ref<GameObject> box(MyHelper::stackItem.get());
        hands_->Tap("D");
        co_await Seconds(1.0f);
        if (box && !MyHelper::currShelfBoxInteractable) {
            Trace("  no room for a new shelf: the box is set down");
            PutOutOfReach(box.get());
        }
    }
    co_await Seconds(0.5f);
}

// ---------------------------------------------------------------------------------------------
// Opening and serving

Routine Bot::OpenShop() {
    auto* sign = scene_->One<ShopSignInteractable>();
    if (!sign) co_return;
    task_ = "opening the shop at the sign";
    // E is tapped only with the sign in view. If the sign cannot be reached the shop stays closed
    // and Act comes back here in a later pass.
    co_await Approach(sign->gameObject(), sign, 0.9f, 2.4f);
    if (!ok_) {
        co_await Seconds(0.5f);
        co_return;
    }
    hands_->Tap("E");
    co_await Frames(3);
}

// Takes the seat if needed, then works the till round by round until there is a reason to get up.
// It returns early if the seat was not taken, and Act then decides again. While seated the bot
// does no other work, so the tests at the end of the loop decide when shelves get their turn.
Routine Bot::Serve() {
    auto* counter = scene_->One<CashCounterInteractable>();
    auto* ui = scene_->One<UIManager>();
    if (!counter || !ui) co_return;
    if (!counter->seated()) {
        task_ = "taking the counter seat";
        // The counter works from behind only, so Approach is given the seat's position. Without a
        // camPos it stays empty and the usual rings round the counter are searched.
        std::optional<glm::vec3> seat;
        if (counter->camPos) seat = counter->camPos->transform()->position();
        co_await Approach(counter->gameObject(), counter, 0.8f, 2.0f, seat);
        if (!ok_) {
            co_await Seconds(0.5f);
            co_return;
        }
        hands_->Tap("E");
        co_await Seconds(0.7f);
        if (!counter->seated()) co_return;
    }
    task_ = "serving at the till";
    float idle = 0.0f, traceClock = 0.0f;
    while (!finished_ && counter->seated()) {
        // An advert or an offer can open at any moment over the till and would catch the taps
        // meant for the goods.
        co_await AnswerPanels();
        co_await ScanAndTakePayment();
        co_await Seconds(0.1f);
        auto* bill = scene_->One<BillManager>();
        // An outline that is switched on marks a good laid out for scanning. Any such good means a
        // sale is under way.
        int onDesk = 0;
        for (auto* item : scene_->All<Item>())
            if (item->_outline && item->_outline->enabled()) ++onDesk;
        Customer* head = counter->_currentCustomer.get();
        // A sale lasts from the first customer standing at the counter with goods to the end of
        // the payment. Someone already heading for the exit no longer counts. During a sale the
        // bot does not leave the seat.
        const bool sale = (bill && (bill->IsTakingCash() || bill->IsTakingCard())) || onDesk > 0 ||
                          (head && !head->goToExit && (head->counterLook || !head->customerItems.empty()));
        const bool waiting = counter->l_customers.empty() && !sale;
        // Counts 0.1 per round, so the limit of 20 takes 200 quiet rounds. Any customer or sale
        // sets it back to zero.
        if (waiting && !sale) idle += 0.1f;
        else idle = 0.0f;
        if (Tracing() && (traceClock += 0.1f) > 5.0f) {
            traceClock = 0.0f;
            int desk = 0;
            for (auto* item : scene_->All<Item>())
                if (item->_outline && item->_outline->enabled()) ++desk;
            Customer* cur = counter->_currentCustomer.get();
            for (auto* c : scene_->All<Customer>()) {
                glm::vec3 p = c->transform()->position();
                auto* ag = c->_navmeshAgent.get();
                Trace("    customer at ({:.1f}, {:.1f}) approach {} picking {} out {} exit {} leaving {} holds {} shelf {}; "
                      "rem {:.2f} stop {:.2f} v {:.3f} pending {} path {} partial {} to dest {:.2f}",
                      p.x, p.z, c->isApproachingShelf, c->isPickingItem, c->IsOutOfEvent, c->goToExit, c->IsLeaving,
                      c->customerItems.size(), c->_shelfInteractable ? c->_shelfInteractable->gameObject()->name : "-",
                      ag ? ag->remainingDistance() : -1.0f, ag ? ag->stoppingDistance : -1.0f, ag ? glm::length(ag->velocity()) : -1.0f,
                      ag && ag->pathPending(), ag && ag->hasPath(), ag && ag->isPathPartial(),
                      ag ? FlatDistance(p, ag->destination()) : -1.0f);
            }
            if (cur)
                for (auto& g : cur->customerItems) {
                    GameObject* go = g.get();
                    Item* it = go ? go->GetComponent<Item>() : nullptr;
                    auto* col = go ? go->GetComponent<engine::Collider>() : nullptr;
                    Trace("    good {} active {} outline {} collider {} at y {:.2f}", go ? go->name : "gone",
                          go && go->activeInHierarchy(), it && it->_outline && it->_outline->enabled(),
                          col && col->enabled(), go ? go->transform()->position().y : 0.0f);
                }
            for (std::size_t qi = 0; qi < counter->l_customers.size(); ++qi) {
                Customer* c = counter->l_customers[qi].get();
                if (!c) continue;
                glm::vec3 p = c->transform()->position();
                auto* ag = c->_navmeshAgent.get();
                glm::vec3 dst = ag ? ag->destination() : glm::vec3(0.0f);
                Trace("    queue {} at ({:.2f}, {:.2f}) target {} dest ({:.2f}, {:.2f}) rem {:.2f} pending {} path {} partial {} v {:.2f} exit {}",
                      qi, p.x, p.z, c->target ? c->target->name : "-", dst.x, dst.z, ag ? ag->remainingDistance() : -1.0f,
                      ag && ag->pathPending(), ag && ag->hasPath(), ag && ag->isPathPartial(),
                      ag ? glm::length(ag->velocity()) : -1.0f, c->goToExit);
            }
            Trace("  current holds {}, desk {}, payment shown {}, counterLook {}", cur ? cur->customerItems.size() : 0, desk,
                  cur && Shown(cur->cash), cur && cur->counterLook);
            Trace("  till: queue {}, current {}, cash {}, card {}, exit shown {}, customers {}, idle {:.1f}",
                  counter->l_customers.size(), static_cast<bool>(counter->_currentCustomer),
                  bill && bill->IsTakingCash(), bill && bill->IsTakingCard(), Shown(ui->button_cashCounterExit),
                  CustomersInShop(), idle);
        }
        // Without the exit button on the screen the seat cannot be left in the normal way, so the
        // reasons below are looked at only when it is there.
        if (sale || !Shown(ui->button_cashCounterExit)) continue;
        const bool work = ShelfToStock() || ShelfToPrice() || !scene_->All<ShelfBoxInteractable>().empty() ||
                          (!DayOver() && NeedsOrder());
        if (DayOver() && counter->l_customers.empty()) break;
        // With nobody in line, the bot gets up at once if there is work or the shop is closed
        // before its day has begun, and otherwise after the idle limit. That limit gives Act a
        // chance to look round again now and then.
        if (waiting && (work || (!ShopOpen() && !DayOver()) || idle > 20.0f)) break;
        if (!waiting && idle == 0.0f && work && counter->l_customers.empty()) break;
    }
    co_await LeaveCounter();
}

// Why a tap on a good did not scan it: what lies under the point on the screen.
void Bot::TraceMissedTap(Item* item) const {
    // A diagnosis only: it changes nothing in the game. The item must have a collider, which is
    // true for the goods that ScanAndTakePayment picks.
    engine::Camera* cam = engine::Camera::MainOf(*world());
    auto* tap = world()->FindObjectOfType<BillingItemDetection>();
    if (!cam || !tap) return;
    auto* col = item->gameObject()->GetComponent<engine::Collider>();
    const glm::vec3 c = col->bounds().center;
    const glm::vec3 sp = cam->WorldToScreenPoint(c);
    std::string ui;
    for (const auto& h : world()->GetSystem<engine::ui::UISystem>().RaycastAll({sp.x, sp.y}))
        if (h.gameObject) ui += h.gameObject->name + ";";
    const engine::Ray ray = cam->ScreenPointToRay(glm::vec2(sp.x, sp.y));
    engine::RaycastHit hit;
    std::string what = "nothing";
    // Repeats the ray with the reach and layer mask that the game's own tap detection uses, so the
    // object reported is the one that detection would meet first.
    if (engine::Physics::Raycast(ray.origin, ray.direction, hit, tap->distance, tap->m_mask.value, engine::QueryTriggerInteraction::Collide))
        what = fmt::format("'{}' (layer {}, tag {}) at {:.2f}", hit.collider->gameObject()->name, hit.collider->gameObject()->layer,
                           hit.collider->gameObject()->tag, hit.distance);
    Trace("    missed {} #{} at ({:.2f}, {:.2f}, {:.2f}) layer {} parent {}, screen ({:.0f}, {:.0f}, {:.2f}); enabled {}; ui [{}]; ray hits {}",
          item->gameObject()->name, item->gameObject()->InstanceId(), c.x, c.y, c.z, item->gameObject()->layer,
          item->transform()->parent() ? item->transform()->parent()->gameObject()->name : "-", sp.x, sp.y, sp.z,
          tap->enableBillingDetection, ui, what);
}

// Does one step of a sale per call: a tap on one good, or the taking of the payment, or nothing
// while things are moving. Serve calls it in each round, so a step that fails is tried again with
// the state as it then is.
Routine Bot::ScanAndTakePayment() {
    auto* counter = scene_->One<CashCounterInteractable>();
    auto* bill = scene_->One<BillManager>();
    if (!counter || !bill) co_return;
    Customer* customer = counter->_currentCustomer.get();
    // The goods laid on the desk, one tap each; one that a tap misses (another good before it)
    // waits for the next round.
    // Only goods lying still: one still hopping onto the desk is not where it is drawn by the time
    // the tap lands.
    std::vector<Item*> desk;
    std::map<std::uint64_t, glm::vec3> seen;
    bool settling = false;
    for (auto* item : scene_->All<Item>()) {
        if (!item->_outline || !item->_outline->enabled()) continue;
        auto* col = item->gameObject()->GetComponent<engine::Collider>();
        if (!col || !col->enabled()) continue;
        const std::uint64_t id = item->gameObject()->InstanceId();
        const glm::vec3 at = item->transform()->position();
        seen[id] = at;
        auto was = deskGoods_.find(id);
        // A good is ready when it has moved less than a millimetre since the last round, at least
        // 0.1 seconds earlier. One seen for the first time has no earlier position and waits a
        // round.
        if (was != deskGoods_.end() && glm::length(was->second - at) < 1e-3f) desk.push_back(item);
        else settling = true;
    }
    // The map is replaced and not added to, so goods that have left the desk are forgotten and
    // positions are always those of the round just before.
    deskGoods_ = std::move(seen);
    if (desk.empty() && settling) co_return;
    if (!desk.empty()) {
        // Each missed tap moves the choice on by one. With two goods and three misses so far, 3 %
        // 2 = 1 picks the second. A good that is hidden behind another thus cannot hold up the
        // sale.
        Item* item = desk[static_cast<std::size_t>(missedTaps_) % desk.size()];
        auto* col = item->gameObject()->GetComponent<engine::Collider>();
        const std::size_t holding = customer ? customer->customerItems.size() : 0;
        // The customer can leave the scene during the frames that follow, and the reference lets
        // the count below notice it.
        engine::Ref<Customer> who(customer);
        if (hands_->TouchObject(item->gameObject())) {
            co_await Frames(2);
            Trace("  tap on {} ({} on the desk): scanned {}, the customer holds {} then {}, current is {}", item->gameObject()->name,
                  desk.size(), !col->enabled(), holding, who ? who->customerItems.size() : 99,
                  counter->_currentCustomer.get() == who.get() ? "the same" : "another");
            // Counted by what left the customer's hands: the ray may find another good than the one aimed at.
            const std::size_t now = who ? who->customerItems.size() : holding;
            // From 5 goods to 4, one unit is added to the sales. If the customer is gone, now
            // equals holding and nothing is added. Audit needs this count to match the goods that
            // have left the shop.
            if (now < holding) unitsSold_ += static_cast<int>(holding - now);
            // A scanned good has its collider switched off, so one that is still on means the tap
            // missed this good.
            if (col->enabled()) {
                ++missedTaps_;
                if (Tracing()) TraceMissedTap(item);
            }
            co_await Seconds(0.35f);
        }
        co_return;  // one at a time: the desk changes as each hops onto the scanner
    }
    if (!customer) co_return;
    // The payment held out.
    if (Shown(customer->cash) && !bill->IsTakingCash() && !bill->IsTakingCard() && customer->customerItems.empty()) {
        co_await Seconds(0.4f);
        if (customer && Shown(customer->cash)) hands_->TouchObject(customer->cash.get());
        co_await Frames(3);
    }
    if (bill->IsTakingCash() && Shown(bill->panel_giveChange)) {
        task_ = "counting out the change";
        // What already lies in the tray is subtracted, since an earlier round may have been
        // interrupted after some pieces were given.
        std::int64_t owed = Cents(bill->change) - Cents(bill->givingAmt);
        struct Piece {
            std::int64_t cents;
            std::string name;
        };
        std::vector<Piece> pieces;
        for (const auto& n : bill->currencyNote)
            pieces.push_back({Cents(n.amount), fmt::format("Note ${}", static_cast<int>(std::lround(n.amount)))});
        for (const auto& c : bill->currencyCoin)
            pieces.push_back({Cents(c.amount), fmt::format("Coin {}\u00a2", static_cast<int>(std::lround(c.amount * 100.0f)))});
        // Largest first, so that the loop below needs few clicks. The names made above must match
        // those of the buttons: an amount of 0.25 becomes a coin of 25 cents.
        std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.cents > b.cents; });
        GameObject* tray = bill->panel_giveChange.get();
        for (const Piece& p : pieces) {
            GameObject* b = Button(tray, p.name);
            if (!b) b = ButtonAnywhere(p.name);
            // If the tray had 5.00, 1.00, 0.25 and 0.10, then 7.35 would go 735, 235, 135, 35, 10,
            // 0 with five clicks. A piece of no value is passed over, as it would never bring the
            // sum down, and a click that does not land ends the loop.
            while (b && p.cents > 0 && owed >= p.cents) {
                if (!hands_->Click(b)) break;
                owed -= p.cents;
                co_await NextFrame{};
            }
        }
        co_await Frames(2);
        // The game's own sum decides and not the bot's count, so a click that did not register
        // shows up here. The sale is confirmed only when both agree to the cent; otherwise the run
        // fails.
        if (Cents(bill->givingAmt) == Cents(bill->change)) {
            GameObject* ok = Button(bill->panel_cashPaymentScreen.get(), "Cash OK");
            if (!ok) ok = ButtonAnywhere("Cash OK");
            hands_->Click(ok);
            co_await Frames(3);
        } else {
            Fail(fmt::format("the change came to {} of {}", BotReport::Money(Cents(bill->givingAmt)),
                             BotReport::Money(Cents(bill->change))));
        }
    } else if (bill->IsTakingCard() && Shown(bill->panel_addPayment)) {
        task_ = "typing the card amount";
        // The first character of the formatted amount is dropped, and the rest is typed one key
        // per character.
        const std::string amount = BotReport::Money(Cents(bill->totalAmt)).substr(1);
        GameObject* pad = bill->panel_cardPaymentScreen.get();
        // The field is emptied first, because digits left from an earlier try would stand in front
        // of the new ones. It stops if the key is missing or the click does not land.
        while (!bill->currentCardValue.empty()) {
            GameObject* back = Button(pad, "Backspace");
            if (!back || !hands_->Click(back)) break;
        }
        for (char ch : amount) {
            GameObject* key = Button(pad, std::string("Key ") + ch);
            if (!key) key = ButtonAnywhere(std::string("Key ") + ch);
            hands_->Click(key);
        }
        co_await NextFrame{};
        GameObject* ok = Button(pad, "Card OK");
        if (!ok) ok = ButtonAnywhere("Card OK");
        Trace("  card: typed '{}' for {} ({})", bill->currentCardValue, amount, ok ? "OK shown" : "no OK");
        hands_->Click(ok);
        co_await Frames(3);
        // The card payment may need longer than the three frames to finish. The wait keeps the
        // next round from typing the amount again too soon.
        if (bill->IsTakingCard()) co_await Seconds(0.5f);
    }
}

Routine Bot::LeaveCounter() {
    auto* counter = scene_->One<CashCounterInteractable>();
    auto* ui = scene_->One<UIManager>();
    if (!counter || !ui || !counter->seated()) co_return;
    task_ = "leaving the checkout";
    for (int i = 0; i < 10 && counter->seated(); ++i) {
        // The key stands in when the button cannot be clicked. Up to ten tries with 0.6 seconds
        // between them give the camera time to leave the seat; if it is still seated after that,
        // the caller goes on and Act comes back to Serve.
        if (!hands_->Click(ui->button_cashCounterExit.get())) hands_->Tap("LeaveCounter");
        co_await Seconds(0.6f);
    }
}

// ---------------------------------------------------------------------------------------------
// The day's end and the ledger

void Bot::NoteDeliveries() {
    for (auto* c : Crates()) {
        const std::uint64_t id = c->gameObject()->InstanceId();
        // A crate fills itself when it starts: in its arrival frame it still reads empty.
        if (cratesSeen_.count(id) || c->startOrder() == 0) continue;
        // A crate counts once in its life, however often this routine runs. Main, StockCarried and
        // Audit can therefore all call it without counting double.
        cratesSeen_.insert(id);
        // A kind that was never ordered gets a fresh entry of zero here and so fails the next
        // test.
        int& expected = cratesExpected_[c->_itemType];
        if (expected <= 0) {
            Fail(fmt::format("a crate of {} came that was never bought", ItemScriptable::DisplayNameOf(c->_itemType)));
            return;
        }
        --expected;
        Trace("  delivered: a crate of {} with {} units", ItemScriptable::DisplayNameOf(c->_itemType), c->items.size());
        // The units are read at the first sight of the crate, so this has to happen before any of
        // them are put on a shelf, or Audit would find more goods than were bought.
        unitsBought_ += static_cast<int>(c->items.size());
        today_.unitsBought += static_cast<int>(c->items.size());
    }
}

// Closes the books of the day and then starts the next one. The order is fixed: the day is
// recorded while the game still holds its figures, and the counters for the new day are set only
// after its number has changed.
Routine Bot::FinishDay() {
    auto* day = scene_->One<DayManager>();
    if (!day) co_return;
    task_ = "closing the day";
    if (Seated()) co_await LeaveCounter();
    // The summary may already be open, and then the end button is not needed.
    if (!Shown(day->panel_dayEnd)) {
        hands_->Click(day->endDayBtn.get());
        co_await Frames(3);
    }
    RecordDay();
    // RecordDay can end the run through Audit. Returning leaves the shop as it was when the fault
    // was found.
    if (finished_) co_return;
    // After the last day asked for, the run ends here with the summary open and no further day is
    // begun.
    if (static_cast<int>(days_.size()) >= options.days) {
        finished_ = true;
        co_return;
    }
    task_ = "starting the next day";
    const int dayNumber = day->day;
    if (GameObject* next = Button(day->panel_dayEnd.get(), "Next Day Button")) hands_->Click(next);
    co_await Frames(3);
    // The click alone proves nothing. Without this test a day that failed to turn over would be
    // recorded a second time.
    if (day->day == dayNumber) {
        Fail("the next day did not start");
        co_return;
    }
    today_ = BotDay{};
    today_.day = day->day;
    // Day profit is checked against the cash at this moment, so purchases are set to zero together
    // with it. Neither may be changed without the other.
    dayStartCash_ = CashCents();
    dayPurchases_ = 0;
    // A boosted price holds for one day, so those goods may be priced again.
    settledPrices_.clear();
    // Shelves sold or gone: their tags with them.
    std::erase_if(priceTags_, [&](const auto& entry) {
        for (auto* s : Shelves())
            if (s->gameObject()->InstanceId() == entry.first) return false;
        return true;
    });
    co_await Seconds(0.5f);
}

namespace {

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    // Where the file is absent or unreadable the result is 0. The growth test in Audit then
    // compares zeros and cannot fail.
    if (!(statm >> pages >> resident)) return 0;
    // The second number counts resident pages, taken as 4 KiB each: 25000 pages give 100000 KiB.
    return resident * 4;
}

// Objects that belong to no goods, crate, shelf, shelf box or customer: the shop itself and its
// interface. A day that leaves any of these behind leaks.
std::size_t FixtureObjects(engine::World& world) {
    std::size_t n = 0;
    for (const auto& go : world.objects()) {
        if (!go->IsAlive()) continue;
        bool stock = false;
        // Goes from the object itself up through its parents, so a part of a crate's model counts
        // as stock although it has none of these components of its own.
        for (const engine::Transform* t = go->transform(); t && !stock; t = t->parent()) {
            const GameObject* o = t->gameObject();
            stock = o->GetComponent<Item>() || o->GetComponent<CrateInteractable>() || o->GetComponent<ShelfInteractable>() ||
                    o->GetComponent<ShelfBoxInteractable>() || o->GetComponent<Customer>();
        }
        if (!stock) ++n;
    }
    return n;
}

// Every customer in the shop listens for moved shelves while it is there: those come and go with
// the customers and are left out.
std::size_t Handlers(engine::World& world) {
    const std::size_t customers = world.FindObjectsOfType<Customer>().size();
    const std::size_t shelfWatch = ObjectPlacer::a_OnUpdateCustomerTarget.count();
    // The difference is formed only when it is positive, as these are unsigned numbers and 3 - 5
    // would wrap to a huge value. With 12 listeners and 9 customers, 3 remain that belong to the
    // shop itself.
    return (shelfWatch > customers ? shelfWatch - customers : 0) + Detector::a_OnDoInteraction.count() + DayManager::a_OnDayStart.count() + DayManager::a_OnDayEnd.count() +
           ShopLevelManager::a_OnUpdateShopLevel.count() + CashCounterInteractable::a_OnCustomerIsFree.count() +
           CashCounterInteractable::a_OnPutCardInMachine.count() + BillManager::a_OnUpdateItemDetail.count() +
           BillManager::a_OnCashCollected.count() + BillManager::a_OnCardCollected.count() +
           BillManager::a_OnRemoveCurrencyFromCounter.count() + UIManager::a_OnUpdateCashOnScreen.count() +
           UIManager::a_OnShowCashAdded.count() + UIManager::a_OnToggleCashCounterExit.count() +
           CustomerSpawner::a_OnSpawnCustomer.count() + CustomerSpawner::a_OnSpawnCustomersOnStart.count() +
           CustomerSpawner::a_OnUpdateCustomersToSpawn.count() + ShopSignInteractable::a_OnStartDay.count();
}

}  // namespace

// Must run once per day, after the last sale and before the next day begins. It completes today_,
// adds it to the run's totals, prints the line and only then calls Audit, which needs those totals
// to include the day.
void Bot::RecordDay() {
    auto* level = scene_->One<ShopLevelManager>();
    today_.served = PrefKeys::CheckoutsPerformed();
    today_.income = Cents(PrefKeys::Income());
    // What the bot saw leave the cash for its orders and expansions, plus the costs the game books
    // on its own account.
    today_.costs = dayPurchases_ + Cents(PrefKeys::OtherCosts());
    today_.cash = CashCents();
    today_.level = level ? level->shopLevel : 1;
    // unitsSold_ runs on over all days, so the earlier days are taken off: 57 in all, with 20 and
    // 22 before, leaves 15 for today. today_ must not be in days_ yet, or it would be subtracted
    // from itself.
    today_.unitsSold = unitsSold_ - [&] {
        int before = 0;
        for (const BotDay& d : days_) before += d.unitsSold;
        return before;
    }();
    days_.push_back(today_);
    runIncome_ += today_.income;
    runCosts_ += today_.costs;
    std::printf("%s\n", BotReport::DayLine(today_).c_str());
    // Flushed at once so that the line is out even if the process is ended later, and in step with
    // the messages on the error stream.
    std::fflush(stdout);
    if (options.audit) Audit(today_);
}

void Bot::Audit(const BotDay& d) {
    // Crates that landed since the plan's last look count as bought before anything is counted.
    NoteDeliveries();
    // Money: to the cent, what the till booked and what the bot paid.
    const std::int64_t expected = runStartCash_ + runIncome_ - runCosts_;
    // Checks the whole run: a start of 500.00 with 320.00 income and 150.00 costs must leave
    // 670.00. The test after it does the same for the day alone, which tells on which day an error
    // came in.
    if (d.cash != expected)
        Fail(fmt::format("day {}: cash is {} but start {} + income {} - costs {} is {}", d.day, BotReport::Money(d.cash),
                         BotReport::Money(runStartCash_), BotReport::Money(runIncome_), BotReport::Money(runCosts_),
                         BotReport::Money(expected)));
    if (d.cash != dayStartCash_ + d.profit())
        Fail(fmt::format("day {}: the day's profit {} is not the change in cash", d.day, BotReport::Money(d.profit())));
    // Goods: every unit is in a crate, on a shelf, with a customer, or sold.
    int crates = 0, shelves = 0, carried = 0;
    // The world is asked directly, with inactive objects included, so that goods switched off for
    // the moment are not reported as lost.
    for (auto* c : world()->FindObjectsOfType<CrateInteractable>(true)) crates += static_cast<int>(c->items.size());
    for (auto* s : world()->FindObjectsOfType<ShelfInteractable>(true)) shelves += s->totalItems;
    for (auto* c : world()->FindObjectsOfType<Customer>(true)) carried += static_cast<int>(c->customerItems.size());
    // A good on the desk still belongs to its customer until it is scanned, and then moves to
    // unitsSold_. Each unit is thus counted in exactly one of the four sums.
    const int have = crates + shelves + carried + unitsSold_;
    if (have != initialUnits_ + unitsBought_)
        Fail(fmt::format("day {}: {} units in crates, {} on shelves, {} with customers and {} sold, but {} were stocked and "
                         "bought ({} goods in the shop)",
                         d.day, crates, shelves, carried, unitsSold_, initialUnits_ + unitsBought_,
                         world()->FindObjectsOfType<Item>(true).size()));
    // Crates bought in the day's last seconds may still be on their way or in their arrival frame:
    // the game owes them (and keeps them owed across the night); any other shortfall is a loss.
    std::map<ItemType, int> onTheWay;
    if (auto* spawner = scene_->One<CartItemSpawner>())
        for (const auto& [kind, type] : spawner->pendingUnits())
            if (kind == InteractableType::Crate) ++onTheWay[type];
    for (auto* c : world()->FindObjectsOfType<CrateInteractable>(true))
        if (!cratesSeen_.count(c->gameObject()->InstanceId())) ++onTheWay[c->_itemType];  // arrived, not filled yet
    // If 3 crates of a kind are still expected and 2 are on the way, one was lost and the run
    // fails. A kind with nothing on the way reads as 0 from the map.
    for (auto& [type, n] : cratesExpected_)
        if (n > onTheWay[type]) Fail(fmt::format("day {}: {} crate(s) of {} bought but never delivered", d.day, n, ItemScriptable::DisplayNameOf(type)));
    // Nothing the days leave behind: fixtures' objects, handlers and memory stay as they were.
    fixtureObjects_.push_back(FixtureObjects(*world()));
    handlers_.push_back(Handlers(*world()));
    // The last check of this function uses the third entry as its base and allows 16384 KiB plus
    // 2048 for each further day. From 200000 KiB on day 3, day 6 may reach 200000 + 16384 + 3 *
    // 2048 = 222528.
    residentKb_.push_back(ResidentKb());
    const std::size_t n = fixtureObjects_.size();
    std::fprintf(stderr, "bot: day %d: %zu shop objects, %zu handlers, %ld KiB resident\n", d.day, fixtureObjects_.back(),
                 handlers_.back(), residentKb_.back());
    // Index 1 is the second audited day. The first is not the base, because some objects and
    // handlers are made only when they are first used. On the second day the figures are compared
    // with themselves and pass.
    if (n >= 2) {
        if (fixtureObjects_[n - 1] > fixtureObjects_[1])
            Fail(fmt::format("day {}: the shop has {} objects besides its stock, {} on day 2", d.day, fixtureObjects_[n - 1],
                             fixtureObjects_[1]));
        if (handlers_[n - 1] > handlers_[1])
            Fail(fmt::format("day {}: {} event handlers, {} on day 2", d.day, handlers_[n - 1], handlers_[1]));
    }
    // Memory settles after the first days; beyond that a day may not add more than a little.
    if (n >= 3 && residentKb_[n - 1] > residentKb_[2] + 16384 + 2048 * static_cast<long>(n - 3))
        Fail(fmt::format("day {}: {} KiB resident, {} KiB on day 3", d.day, residentKb_[n - 1], residentKb_[2]));
}
