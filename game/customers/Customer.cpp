#include "game/customers/Customer.h"

#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "engine/tween/Tween.h"
#include "game/stock/ShelfInteractable.h"
#include "game/model/MyHelper.h"

void Customer::PickItemsFromShelf() {
    ShelfInteractable* shelf = _shelfInteractable.get();
    if (!shelf) return;
    const int onShelf = static_cast<int>(shelf->itemList.size());
    if (onShelf == 0) return;
    totalOrderAmt = onShelf == 1 ? 1 : (_customerOrder ? _customerOrder->totalOrderAmt : 1);
    for (int taken = 0; static_cast<int>(customerItems.size()) < totalOrderAmt && taken < onShelf; ++taken) {
        customerItems.push_back(shelf->itemList.back());
        shelf->itemList.pop_back();
        --shelf->totalItems;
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
    for (std::size_t i = static_cast<std::size_t>(currentOrderAmt); i < customerItems.size(); ++i) {
        engine::GameObject* good = customerItems[i].get();
        if (good && itemStackPoint)
            engine::tween::Jump(good->transform(), itemStackPoint->transform()->position(), 1.0f, 1, 0.3f);
        co_await *MyHelper::GetWait(0.3f);
        if (good) {
            good->SetActive(false);
            if (itemStackPoint) good->transform()->SetParent(itemStackPoint->transform(), true);
        }
        ++currentOrderAmt;
    }
    if (static_cast<int>(customerItems.size()) < totalOrderAmt) isPickingItem = false;
    else GoToBillingDesk();
}

void Customer::GoToBillingDesk() {
    IsOutOfEvent = true;
    if (_customerPoint) _customerPoint->isFill = false;
}

PETSHOP_REFLECT(Customer) {
    t.Field("_customerOrder", &Customer::_customerOrder);
    t.Field("itemStackPoint", &Customer::itemStackPoint).Required();
    t.Field("currentOrderAmt", &Customer::currentOrderAmt);
    t.Field("isApproachingShelf", &Customer::isApproachingShelf);
    t.Field("isPickingItem", &Customer::isPickingItem);
    t.Field("IsLeaving", &Customer::IsLeaving);
    t.Field("IsOutOfEvent", &Customer::IsOutOfEvent);
    t.Field("_shelfInteractable", &Customer::_shelfInteractable);
    t.Field("_customerPoint", &Customer::_customerPoint);
    t.Field("customerItems", &Customer::customerItems);
    t.Field("totalOrderAmt", &Customer::totalOrderAmt);
    t.Op("PickItemsFromShelf", &Customer::PickItemsFromShelf);
}
