#pragma once
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/routines/Routine.h"
#include "engine/routines/Routines.h"
#include "game/model/GlobalClasses.h"

class StoreItem;

// The cart's units, one entry per unit in the order they were added, and the delivery of bought
// units: one every 0.25 s, each a crate (Crate offers) or a shelf box (Shelf offers).
//
// Bought units wait in a queue of their own, so filling the next cart never disturbs a delivery
// that is still running; a second purchase queues behind the first. The queue is written to the
// "PendingDelivery" save file at every purchase and save, so goods paid for but not yet delivered
// when the game ends arrive after the restart instead of being lost. The file holds what is owed:
// the units not delivered yet and the crates delivered since the last save (a crate's own record is
// written by the save); a shelf box is saved as it arrives and stops being owed in the same write.
class CartItemSpawner : public engine::Behaviour {
public:
    std::vector<engine::Ref<StoreItem>> _storeItems;

    void OnEnable() override;
    void OnDisable() override;
    void Awake() override;

    // Starts delivering what is in the cart now (the purchase hands its units over the same way).
    void SpawnItems();
    // The bought units move from the cart into the delivery queue, which starts if it is idle.
    void DeliverBoughtUnits();

    using Unit = std::pair<InteractableType, ItemType>;
    const std::deque<Unit>& pendingUnits() const { return pending_; }
    bool IsDelivering() const;

    static std::string PendingDeliveryPath();
    void SavePending();

private:
    engine::Routine SpawnItemsRoutine();
    void StartDelivery();
    void LoadPending();

    // Writes what is owed to the PendingDelivery file.
    void WriteOwed();

    std::deque<Unit> pending_;
    std::deque<Unit> owed_;  // what the PendingDelivery file holds (see above)
    engine::RoutineHandle routine_;
};
