#pragma once
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/routines/Routine.h"
#include "game/model/CustomerOrderScriptable.h"
#include "game/model/CustomerPoint.h"

class ShelfInteractable;
class CashCounterInteractable;
class CustomerSpawner;

// A shopper on a navigation agent. It reserves a standing spot at a random shelf, walks there, takes
// goods from the shelf's last filled slots, queues at the checkout, lays its goods on the desk, pays
// and walks out; one who finds nothing to take leaves without buying. The phase lives in the six
// flags below and in the counter's queue list, not in a state variable.
class Customer : public engine::Behaviour {
public:
    engine::Ref<engine::NavMeshAgent> _navmeshAgent;
    engine::Ref<engine::Animator> anim;  // "Run" while walking, "GiveCash" while holding out the payment
    std::shared_ptr<CustomerOrderScriptable> _customerOrder;
    engine::Ref<engine::GameObject> itemStackPoint;  // where taken goods are carried, hidden
    engine::Ref<engine::GameObject> cash;            // the payment held out; tagged "Cash" or "Card"
    int currentOrderAmt = 0;                          // taken goods already carried off
    engine::Ref<engine::GameObject> target;           // the queue point given by the counter
    bool counterLook = false;
    bool goToExit = false;
    bool isApproachingShelf = false;
    bool isPickingItem = false;
    bool IsLeaving = false;
    engine::Ref<ShelfInteractable> _shelfInteractable;
    bool haveResponse = false;
    std::vector<std::shared_ptr<engine::AudioClip>> _clips;
    bool IsOutOfEvent = false;
    glm::vec3 targetShelfPos{0.0f};
    std::vector<engine::Ref<engine::GameObject>> availableShelfs;
    engine::Ref<CustomerPoint> _customerPoint;
    std::vector<engine::Ref<engine::GameObject>> customerItems;
    int responseIndex = 0;
    int totalOrderAmt = 0;
    engine::Ref<engine::GameObject> _exitPoint;
    engine::Ref<CashCounterInteractable> _counterInteractable;
    engine::Ref<CustomerSpawner> _spawner;

    // Seconds between arriving at the shelf and checking whether there is anything to do there.
    static constexpr float kLeaveCheckDelay = 1.0f;
    // Seconds at the exit before the customer is gone.
    static constexpr float kRemoveDelay = 2.0f;
    // Metres from the exit point that count as there (those leaving together crowd round it).
    static constexpr float kExitReach = 1.5f;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    CashCounterInteractable* CashCounter();

    // Takes goods from _shelfInteractable, the last filled slots first (set by the shelf's area).
    void PickItemsFromShelf();
    void GoToBillingDesk();
    // Lays the carried goods on the desk; the detector at the head of the queue starts it.
    void PlaceItemsOnBillingDesk();
    void CheckPayment();
    void OnCurrencyCollected();
    void GoToExitDoor();
    void PlayResponseClip();

    // The agent has got where it was going, or cannot get any nearer.
    bool ReachedDestinationOrGaveUp() const;
    bool AtExit() const;
    void UpdateShelfDestination();
    void LeaveShopInvoke();
    void RemoveCustomer();

private:
    CustomerSpawner* Spawner();
    bool FindShelf(glm::vec3& position);
    void SetAnimation();
    int GetResponseIndex();
    void ScheduleLeaveCheck();
    void WalkTo(const glm::vec3& position);
    engine::Routine PickItemsFromShelfRoutine();
    engine::Routine PlaceItemsOnBillingDeskRoutine();
};
