/*
 * Drives one shopper from spawning to removal. Start reserves a standing spot at a shelf and walks
 * there; Update watches the walk and acts on arrival through the flags isApproachingShelf,
 * counterLook and goToExit. An empty-handed customer is sent home by a delayed leave check, while
 * one with its full order joins the counter's queue, lays out its goods, pays and leaves. Both
 * ways out set goToExit and end in RemoveCustomer. The spot's isFill and the global customer count
 * are shared with other customers, so each reservation must be given back.
 */
#include "game/customers/Customer.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "engine/tween/Tween.h"
#include "game/audio/AudioManager.h"
#include "game/checkout/CashCounterInteractable.h"
#include "game/customers/CustomerSpawner.h"
#include "game/model/MyHelper.h"
#include "game/stock/Item.h"
#include "game/stock/ObjectPlacer.h"
#include "game/stock/ShelfInteractable.h"

// Listens only while enabled, and OnDisable removes the same handler, so a disabled customer is
// not sent walking.
void Customer::OnEnable() { ObjectPlacer::a_OnUpdateCustomerTarget.Add(this, &Customer::UpdateShelfDestination); }
void Customer::OnDisable() { ObjectPlacer::a_OnUpdateCustomerTarget.Remove(this, &Customer::UpdateShelfDestination); }

// Looks the counter up on first use and keeps it; while none is found, each call searches again.
// Callers must handle null.
CashCounterInteractable* Customer::CashCounter() {
    if (!_counterInteractable) _counterInteractable.Reset(world()->FindObjectOfType<CashCounterInteractable>(true));
    return _counterInteractable.get();
}

CustomerSpawner* Customer::Spawner() {
    // The static instance is preferred, and the scene search is used only when it is not set.
    if (!_spawner) _spawner.Reset(CustomerSpawner::instance ? CustomerSpawner::instance.get()
                                                            : world()->FindObjectOfType<CustomerSpawner>(true));
    return _spawner.get();
}

void Customer::Start() {
    if (auto* agent = gameObject()->GetComponent<engine::NavMeshAgent>()) _navmeshAgent.Reset(agent);
    if (!_navmeshAgent) {
        // It could never walk anywhere: it would stand at the spawn point for good, counted as present.
        spdlog::error("customers: Component Navmesh Agent Not Found! on \"{}\"; the customer is removed",
                      gameObject()->name);
        // RemoveCustomer is not run on this path, so the count is lowered here.
        --MyHelper::totalCustomersSpawned;
        world()->Destroy(gameObject());
        return;
    }
    availableShelfs.clear();
    for (engine::GameObject* shelf : world()->FindGameObjectsWithTag("Shelf"))
        if (shelf->activeInHierarchy()) availableShelfs.emplace_back(shelf);
    glm::vec3 spot;
    if (!FindShelf(spot)) {
        // Every standing spot is taken (or there is no shelf): waiting would block the shop's count.
        LeaveShopInvoke();
        return;
    }
    targetShelfPos = spot;
    WalkTo(targetShelfPos);
    isApproachingShelf = true;
}

// Collects at most one point per shelf, the first free one, so a shelf's chance does not grow with
// its free spots: shelves with 3, 0 and 1 free points give two candidates of equal weight. When it
// returns false, position has not been written.
bool Customer::FindShelf(glm::vec3& position) {
    // A uniform draw among the shelves that still have a free spot: the same choice as drawing any
    // shelf again until one has room, but it ends when none has.
    std::vector<CustomerPoint*> firstFree;
    for (auto& shelf : availableShelfs) {
        if (!shelf) continue;
        for (CustomerPoint* point : shelf->GetComponentsInChildren<CustomerPoint>(true))
            if (!point->isFill) {
                firstFree.push_back(point);
                break;
            }
    }
    if (firstFree.empty()) return false;
    // The draw is used directly as an index, so it relies on Range leaving out its upper bound:
    // two candidates must give 0 or 1.
    CustomerPoint* point = firstFree[static_cast<std::size_t>(engine::Random::Global().Range(0, static_cast<int>(firstFree.size())))];
    // Reserved before the walk begins, so that another customer choosing meanwhile cannot take the
    // same spot. LeaveShopInvoke and GoToBillingDesk free it again.
    point->isFill = true;
    _customerPoint.Reset(point);
    position = point->transform()->position();
    return true;
}

void Customer::WalkTo(const glm::vec3& position) {
    if (_navmeshAgent) _navmeshAgent->SetDestination(position);
}

// True once the agent is within its stopping distance and either has no path or stands completely
// still. Without an agent it is false.
bool Customer::ReachedDestinationOrGaveUp() const {
    const engine::NavMeshAgent* agent = _navmeshAgent.get();
    // A path still being computed does not count as arrival; otherwise a customer just told to
    // walk, and still standing, would seem to be there already.
    if (!agent || agent->pathPending()) return false;
    if (agent->RemainingExceeds(agent->stoppingDistance)) return false;
    const glm::vec3 v = agent->velocity();
    return !agent->hasPath() || glm::dot(v, v) == 0.0f;
}

// Those leaving together crowd the one exit point and press round it without ever coming to a stop:
// one that has come this close is out of the shop.
bool Customer::AtExit() const {
    const engine::GameObject* exit = _exitPoint.get();
    if (!exit) return false;
    // Only the distance along the floor counts, so a height difference between exit and customer
    // does not matter. Comparing squares avoids the root: offsets 3 and 4 give 25, tested against
    // the squared reach.
    const glm::vec3 d = exit->transform()->position() - transform()->position();
    return d.x * d.x + d.z * d.z <= kExitReach * kExitReach;
}

// Each arrival is handled once, because its flag is cleared in the same step. The three checks are
// separate, so more than one can apply in a frame.
void Customer::Update() {
    if (isApproachingShelf && ReachedDestinationOrGaveUp()) {
        // Left set, this flag would schedule another leave check in every frame spent standing at
        // the shelf.
        isApproachingShelf = false;
        ScheduleLeaveCheck();
    }
    if (counterLook && ReachedDestinationOrGaveUp()) {
        // The turn waits until the walk is over, so it does not compete with the agent's steering.
        if (target) transform()->SetRotation(target->transform()->rotation());
        counterLook = false;
    }
    if (goToExit && (ReachedDestinationOrGaveUp() || AtExit())) {
        // Cleared before the delayed removal is queued; otherwise the following frames would queue
        // more, each lowering the customer count again.
        goToExit = false;
        engine::Invoke(this, [this] { RemoveCustomer(); }, kRemoveDelay);
    }
    SetAnimation();
}

void Customer::SetAnimation() {
    if (!anim || !_navmeshAgent) return;
    const bool run = _navmeshAgent->RemainingExceeds(_navmeshAgent->stoppingDistance);
    // The animator is written only when the value changes, not in every frame.
    if (anim->GetBool("Run") != run) anim->SetBool("Run", run);
}

void Customer::ScheduleLeaveCheck() { engine::Invoke(this, [this] { LeaveShopInvoke(); }, kLeaveCheckDelay); }

// Sends a customer still busy at the shelves to its spot again. Setting isApproachingShelf means a
// new leave check follows on arrival. IsOutOfEvent keeps out those already leaving or on their way
// to the desk.
void Customer::UpdateShelfDestination() {
    if (IsOutOfEvent) return;
    WalkTo(targetShelfPos);
    isApproachingShelf = true;
}

// Runs after the delay, or directly from Start when no spot is free. It does nothing for a
// customer that is picking or already holds goods, so a check scheduled earlier cannot send a
// buyer home.
void Customer::LeaveShopInvoke() {
    if (isPickingItem || !customerItems.empty()) return;
    IsOutOfEvent = true;
    IsLeaving = true;
    goToExit = true;
    // Given back as soon as the customer turns to leave, so the next one can reserve it during the
    // walk out.
    if (_customerPoint) _customerPoint->isFill = false;
    CustomerSpawner* spawner = Spawner();
    _exitPoint.Reset(spawner ? spawner->GetExitPoint() : nullptr);
    if (_exitPoint) WalkTo(_exitPoint->transform()->position());
    else spdlog::warn("customers: \"{}\" has no exit to walk to; it is removed where it stands", gameObject()->name);
}

// Moves goods from the shelf's list to the customer at once; the coroutine started at the end only
// shows the movement. Another customer picking in the same step therefore sees the reduced stock.
void Customer::PickItemsFromShelf() {
    ShelfInteractable* shelf = _shelfInteractable.get();
    const int onShelf = shelf ? static_cast<int>(shelf->itemList.size()) : 0;
    if (onShelf == 0) {
        // Nothing to take (another customer emptied it in the same step): back to standing at the
        // shelf, where the next leave check sends an empty-handed customer home.
        isPickingItem = false;
        ScheduleLeaveCheck();
        return;
    }
    // A single good on the shelf cuts the order to 1, and so does a missing _customerOrder.
    // Otherwise the full order stands even if the shelf holds less: an order of 4 with 2 on the
    // shelf takes 2 and stays short.
    totalOrderAmt = onShelf == 1 ? 1 : (_customerOrder ? _customerOrder->totalOrderAmt : 1);
    // The second bound ends the loop when the shelf's stock is used up, so back() is not called on
    // an empty list.
    for (int taken = 0; static_cast<int>(customerItems.size()) < totalOrderAmt && taken < onShelf; ++taken) {
        customerItems.push_back(shelf->itemList.back());
        shelf->itemList.pop_back();
        --shelf->totalItems;
        // Goods come off the end of the list and slots are freed from the top likewise: a counter
        // of 4 frees slot 3 and drops to 3. A counter of 0 gives -1, which the range check skips.
        const int last = shelf->stackPointCounter - 1;
        if (last >= 0 && last < static_cast<int>(shelf->_stackPoints.size()))
            if (StackPoint* slot = shelf->_stackPoints[last].get()) {
                slot->isFill = false;
                slot->OnUnFill.Invoke();
            }
        if (shelf->stackPointCounter > 0) --shelf->stackPointCounter;
    }
    engine::StartCoroutine(this, PickItemsFromShelfRoutine());
}

engine::Routine Customer::PickItemsFromShelfRoutine() {
    co_await *MyHelper::GetWait(1.0f);
    // currentOrderAmt counts the goods already brought over, so a second pick continues after
    // them: with 2 done and 3 in the list it starts at index 2.
    for (std::size_t i = static_cast<std::size_t>(currentOrderAmt); i < customerItems.size(); ++i) {
        engine::GameObject* good = customerItems[i].get();
        if (good && itemStackPoint)
            engine::tween::Jump(good->transform(), itemStackPoint->transform()->position(), 1.0f, 1, 0.3f);
        // As long as the jump takes, so a good is hidden and attached to the stack point only once
        // it has landed.
        co_await *MyHelper::GetWait(0.3f);
        if (good) {
            good->SetActive(false);
            if (itemStackPoint) good->transform()->SetParent(itemStackPoint->transform(), true);
        }
        ++currentOrderAmt;
    }
    // Short of its order, the customer stays at the shelf, and the goods in hand keep
    // LeaveShopInvoke from sending it home.
    if (static_cast<int>(customerItems.size()) < totalOrderAmt) isPickingItem = false;
    else GoToBillingDesk();
}

// Gives up the shelf spot and ignores shelf events from here on, whether or not a counter is
// found. The customer joins the back of the queue before the queue is arranged, so that it gets a
// place too.
void Customer::GoToBillingDesk() {
    IsOutOfEvent = true;
    if (_customerPoint) _customerPoint->isFill = false;
    CashCounterInteractable* counter = CashCounter();
    if (!counter) {
        spdlog::warn("customers: no checkout counter for \"{}\" to queue at; it waits where it is", gameObject()->name);
        return;
    }
    counter->l_customers.emplace_back(this);
    counter->ArrangeCustomersInQue();
}

void Customer::PlaceItemsOnBillingDesk() { engine::StartCoroutine(this, PlaceItemsOnBillingDeskRoutine()); }

engine::Routine Customer::PlaceItemsOnBillingDeskRoutine() {
    co_await *MyHelper::GetWait(1.0f);
    CashCounterInteractable* counter = CashCounter();
    // Taken after the wait and with no pause before the copy into goods below, so n matches that
    // copy's size throughout the loop.
    const std::size_t n = customerItems.size();
    const std::size_t places = counter ? counter->itemDeskPos.size() : 0;
    if (places == 0) {
        spdlog::warn("customers: the checkout has no desk places for the goods of \"{}\"; they stay in its hands",
                     gameObject()->name);
        co_return;
    }
    if (n > places)
        spdlog::warn("customers: \"{}\" brings {} goods to a desk of {} places; the extra ones share the last place",
                     gameObject()->name, n, places);
    // The goods as they were when laying began: a good scanned meanwhile leaves customerItems, and
    // walking the shrinking list would skip the next good and leave it in the hands for ever.
    const std::vector<engine::Ref<engine::GameObject>> goods = customerItems;
    for (std::size_t i = 0; i < n; ++i) {
        engine::GameObject* good = goods[i].get();
        // Goods beyond the last place reuse it: five goods on three places go to indexes 0, 1, 2,
        // 2 and 2.
        engine::GameObject* place = counter->itemDeskPos[std::min(i, places - 1)].get();
        if (good && place) {
            // Undoes what picking did: the good leaves the stack point and becomes visible before
            // it jumps to the desk.
            good->transform()->SetParent(nullptr, true);
            good->SetActive(true);
            engine::tween::Jump(good->transform(), place->transform()->position(), 1.0f, 1, 0.3f);
            engine::tween::Rotate(good->transform(), place->transform()->localEulerAngles(), 0.3f);
            if (Item* item = good->GetComponent<Item>()) {
                item->ShowOutline();
                if (item->HavePacking) item->ShowPacking();
            }
            // Goods answer the scanner's tap only once they lie on the desk.
            if (auto* collider = good->GetComponent<engine::Collider>()) collider->SetEnabled(true);
        }
        // Shorter than the 0.3 s jump, so the next good sets off while the last one is still in
        // the air.
        co_await *MyHelper::GetWait(0.2f);
    }
}

// Counts the goods down, one per call, and brings out the cash when the last is gone: with three
// goods the first two calls only shorten the list and the third shows the payment. A call with an
// empty list returns early, so the cash is not brought out again.
void Customer::CheckPayment() {
    if (customerItems.empty()) return;
    customerItems.erase(customerItems.begin());
    if (!customerItems.empty()) return;
    if (cash) cash->SetActive(true);
    if (anim) anim->SetBool("GiveCash", true);
}

void Customer::OnCurrencyCollected() {
    if (anim) anim->SetBool("GiveCash", false);
}

// Leaves from the counter: ends the paying gesture, gives up the place in the queue and heads for
// the exit. Without an exit point no walk is ordered, and Update removes the customer once it
// stands still.
void Customer::GoToExitDoor() {
    goToExit = true;
    // Nobody walks out holding the payment out.
    OnCurrencyCollected();
    if (CashCounterInteractable* counter = CashCounter()) {
        auto& queue = counter->l_customers;
        // Matches by identity, so the customer is found wherever it stands in the queue. Arranging
        // comes after the erase, so those behind can move up into the gap.
        queue.erase(std::remove_if(queue.begin(), queue.end(), [this](const engine::Ref<Customer>& c) { return c.get() == this; }),
                    queue.end());
        counter->ArrangeCustomersInQue();
    }
    CustomerSpawner* spawner = Spawner();
    _exitPoint.Reset(spawner ? spawner->GetExitPoint() : nullptr);
    if (_exitPoint) WalkTo(_exitPoint->transform()->position());
    if (haveResponse) PlayResponseClip();
}

// Gives 0 for an empty clip list; PlayResponseClip then rejects it, since 0 is not below a size of
// 0.
int Customer::GetResponseIndex() {
    return _clips.empty() ? 0 : engine::Random::Global().Range(0, static_cast<int>(_clips.size()));
}

void Customer::PlayResponseClip() {
    responseIndex = GetResponseIndex();
    // The clip may be an empty reference and the event may have no listeners; in either case the
    // customer leaves without a sound.
    if (responseIndex < static_cast<int>(_clips.size()) && _clips[responseIndex] && !AudioManager::a_OnPlayClip.empty())
        AudioManager::a_OnPlayClip.Raise(_clips[responseIndex]);
}

// The count is lowered before the event is raised, so a listener that reads it already finds this
// customer gone.
void Customer::RemoveCustomer() {
    --MyHelper::totalCustomersSpawned;
    if (!CustomerSpawner::a_OnSpawnCustomer.empty()) CustomerSpawner::a_OnSpawnCustomer.Raise(1);
    world()->Destroy(gameObject());
}

PETSHOP_REFLECT(Customer) {
    t.Field("_navmeshAgent", &Customer::_navmeshAgent);
    t.Field("anim", &Customer::anim).Required();
    t.Field("_customerOrder", &Customer::_customerOrder);
    t.Field("itemStackPoint", &Customer::itemStackPoint).Required();
    t.Field("cash", &Customer::cash).Required();
    t.Field("currentOrderAmt", &Customer::currentOrderAmt);
    t.Field("target", &Customer::target);
    t.Field("counterLook", &Customer::counterLook);
    t.Field("goToExit", &Customer::goToExit);
    t.Field("isApproachingShelf", &Customer::isApproachingShelf);
    t.Field("isPickingItem", &Customer::isPickingItem);
    t.Field("IsLeaving", &Customer::IsLeaving);
    t.Field("_shelfInteractable", &Customer::_shelfInteractable);
    t.Field("haveResponse", &Customer::haveResponse);
    t.Field("_clips", &Customer::_clips);
    t.Field("IsOutOfEvent", &Customer::IsOutOfEvent);
    t.Field("targetShelfPos", &Customer::targetShelfPos);
    t.Field("availableShelfs", &Customer::availableShelfs);
    t.Field("_customerPoint", &Customer::_customerPoint);
    t.Field("customerItems", &Customer::customerItems);
    t.Field("responseIndex", &Customer::responseIndex);
    t.Field("totalOrderAmt", &Customer::totalOrderAmt);
    t.Field("_exitPoint", &Customer::_exitPoint);
    t.Field("_counterInteractable", &Customer::_counterInteractable);
    t.Field("_spawner", &Customer::_spawner);
    // The ops cover the steps from picking to leaving; helpers such as FindShelf, WalkTo and
    // RemoveCustomer are not registered.
    t.Op("PickItemsFromShelf", &Customer::PickItemsFromShelf);
    t.Op("GoToBillingDesk", &Customer::GoToBillingDesk);
    t.Op("PlaceItemsOnBillingDesk", &Customer::PlaceItemsOnBillingDesk);
    t.Op("CheckPayment", &Customer::CheckPayment);
    t.Op("OnCurrencyCollected", &Customer::OnCurrencyCollected);
    t.Op("GoToExitDoor", &Customer::GoToExitDoor);
    t.Op("PlayResponseClip", &Customer::PlayResponseClip);
}
