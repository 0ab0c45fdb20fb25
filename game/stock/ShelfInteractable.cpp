/*
 * Moves goods one at a time from an open crate into the shelf's slots, and saves and restores the
 * shelf. Interact starts a repeating DoInteraction, which takes the crate's first unit, fills the
 * slot at stackPointCounter and advances the counter, until StopInteraction cancels the repeat.
 * Start looks up the shelf's record under a key made from _KEY and shelfUniqueID, so the id has to
 * be set before Start runs. Saving follows the save event, which the shelf listens to only while
 * enabled.
 */
#include "game/stock/ShelfInteractable.h"

#include <algorithm>

#include "engine/reflect/Reflect.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/SaveStore.h"
#include "engine/tween/Tween.h"
#include "game/audio/AudioManager.h"
#include "game/tutorial/TutorialManager.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/Item.h"
#include "game/model/MyHelper.h"
#include "game/stock/ObjectPlacer.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveDataHandler.h"
#include "game/save/SaveIO.h"
#include "game/stock/ShelfStateArea.h"
#include "game/hud/UIManager.h"

using engine::storage::SaveStore;

void ShelfInteractable::OnEnable() { SaveDataHandler::a_OnSaveGameData.Add(this, &ShelfInteractable::SaveGameData); }
void ShelfInteractable::OnDisable() { SaveDataHandler::a_OnSaveGameData.Remove(this, &ShelfInteractable::SaveGameData); }

void ShelfInteractable::Start() {
    const std::string path = FilePathContainer::GetSavePathForShelfData();
    if (SaveStore::FileExists(path) && SaveStore::KeyExists(path, SaveKey())) LoadShelf();
}

bool ShelfInteractable::IsCompatible() const {
    CrateInteractable* crate = MyHelper::currCrateInteractable.get();
    Interactable* held = MyHelper::_interactable.get();
    return crate && held && held->_itemType == _itemType && crate->isOpen;
}

// Tells whether the tutorial is waiting at one of its two stocking steps; it does not look at any
// shelf.
bool ShelfInteractable::IsProductsPlaced() {
    return TutorialManager::IsWaitingAt(TutorialStep::StockFirstShelf) ||
           TutorialManager::IsWaitingAt(TutorialStep::StockDeliveredGoods);
}

void ShelfInteractable::Interact() {
    if (!IsCompatible()) return;
    // Cancelling first keeps a second Interact from adding another repeat, which would stock
    // faster than one unit per 0.1 s.
    engine::CancelInvoke(this, "DoInteraction");
    engine::InvokeRepeating(this, "DoInteraction", 0.0f, 0.1f);
}

void ShelfInteractable::StopInteraction() {
    engine::CancelInvoke(this, "DoInteraction");
}

void ShelfInteractable::DoInteraction() {
    const int slots = static_cast<int>(_stackPoints.size());
    // The counter is the index of the next slot to fill: with 12 slots it runs from 0 to 11, and
    // 12 means full. A larger value, which the reflected field allows, is pulled back to the slot
    // count.
    if (stackPointCounter >= slots) {
        stackPointCounter = slots;
        return;
    }
    StackPoint* slot = _stackPoints[stackPointCounter].get();
    // A missing slot, or one still marked filled, ends the step before anything leaves the crate.
    // The counter stays, so the next repeat tries the same slot.
    if (!slot || slot->isFill) return;
    CrateInteractable* crate = MyHelper::currCrateInteractable.get();
    if (!crate) return;
    // This is a reference, so the erase calls below take goods out of the crate itself.
    std::vector<engine::Ref<engine::GameObject>>& source = crate->items;
    // Goods destroyed under the crate (none should be) are passed over rather than stocked.
    while (!source.empty() && !source.front()) source.erase(source.begin());
    if (source.empty()) return;

    engine::GameObject* product = source.front().get();
    product->transform()->SetParent(nullptr, true);
    Item* item = product->GetComponent<Item>();
    if (item) item->ShowItem();

    engine::Transform* slotT = slot->transform();
    engine::tween::Jump(product->transform(), slotT->position(), 1.0f, 1, 0.5f);
    engine::tween::Rotate(product->transform(), slotT->eulerAngles(), 0.5f);
    ++totalItems;
    if (item && item->HaveAnimation) item->PlayIdleAnimation(slot->animationIndex);
    // The slot counts as filled once the tweens have started, not when the product arrives, so the
    // next step can already aim at the following slot.
    slot->isFill = true;
    slot->OnFill.Invoke();

    itemList.emplace_back(product);
    if (itemParent) product->transform()->SetParent(itemParent->transform(), true);
    source.erase(source.begin());
    // Assigned after the erase, so the shared list no longer holds the unit that now belongs to
    // the shelf.
    MyHelper::itemList = source;
    ++stackPointCounter;

    // The tutorial step completes only when the crate runs empty: with three units left, the first
    // two steps pass this by and the third raises it.
    if (source.empty() && IsProductsPlaced()) TutorialManager::RaiseStepComplete();
    if (_clip && !AudioManager::a_OnPlayClip.empty()) AudioManager::a_OnPlayClip.Raise(_clip);
}

// The delayed call goes by name, so renaming InvokeInteractionArea means changing this string as
// well.
void ShelfInteractable::EnableInteractionArea() { engine::Invoke(this, "InvokeInteractionArea", 2.0f); }

void ShelfInteractable::InvokeInteractionArea() {
    if (interactionArea) interactionArea->SetActive(true);
}

void ShelfInteractable::ChangeShelfPlacement() {
    if (!interactionArea) return;
    // Without a state area there is no customer list to check, so the move is refused as if the
    // shelf were in use.
    if (!_stateArea || !_stateArea->customerList.empty()) {
        if (!UIManager::a_OnAlert.empty()) UIManager::a_OnAlert.Raise(kMoveRefusal);
        return;
    }
    if (!ObjectPlacer::a_OnEnterChangePlacementMode.empty())
        ObjectPlacer::a_OnEnterChangePlacementMode.Raise(_root.get(), gameObject(), shelfPreview.get());
}

void ShelfInteractable::LoadShelf() {
    std::optional<ShelfData> data = SaveIO::LoadRecord<ShelfData>(FilePathContainer::GetSavePathForShelfData(), SaveKey());
    if (!data) return;  // unusable record, already logged: the shelf starts empty where it stands
    shelfUniqueID = data->shelfID;
    transform()->SetPosition(data->_position);
    transform()->SetRotation(data->_rotation);
    _itemType = data->_itemType;
    if (data->totalItems > 0) {
        // A record can hold more units than the shelf has slots: 20 saved units on 12 slots give n
        // = 12. Both counters take the reduced number, which keeps the slot index in range.
        const int n = std::min(data->totalItems, static_cast<int>(_stackPoints.size()));
        stackPointCounter = n;
        totalItems = n;
        SpawnShelfItems(n);
    }
}

// Fills slots 0 to count - 1 directly, without tweens, and leaves the counters to LoadShelf. The
// count must not exceed the number of slots, because _stackPoints is indexed without a check here.
void ShelfInteractable::SpawnShelfItems(int count) {
    auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
    for (int i = 0; i < count; ++i) {
        StackPoint* slot = _stackPoints[i].get();
        if (!slot) continue;
        slot->OnFill.Invoke();
        // Marked before the checks that may skip the product, so the slot reads as filled, in step
        // with stackPointCounter, even when nothing could be spawned on it.
        slot->isFill = true;
        if (!scenes || !itemPrefab) continue;
        engine::Transform* t = slot->transform();
        engine::GameObject* product = scenes->Instantiate(itemPrefab, t->position(), t->rotation(),
                                                          itemParent ? itemParent->transform() : nullptr);
        if (!product) continue;
        itemList.emplace_back(product);
        if (Item* item = product->GetComponent<Item>()) {
            item->ShowItem();
            if (item->HaveAnimation) item->PlayIdleAnimation(slot->animationIndex);
        }
    }
}

// Only the number of units is saved, not the products themselves, which is why a restored shelf is
// filled from itemPrefab.
void ShelfInteractable::SaveGameData() {
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForShelfData(), SaveKey(),
                       ShelfData(shelfUniqueID, totalItems, transform()->position(), transform()->rotation(), _itemType));
}

PETSHOP_REFLECT(ShelfInteractable) {
    t.Base<Interactable>();
    t.Field("_KEY", &ShelfInteractable::_KEY);
    t.Field("_stackPoints", &ShelfInteractable::_stackPoints);
    t.Field("itemParent", &ShelfInteractable::itemParent).Required();
    t.Field("itemPrefab", &ShelfInteractable::itemPrefab);
    t.Field("interactionArea", &ShelfInteractable::interactionArea).Required();
    t.Field("_stateArea", &ShelfInteractable::_stateArea).Required();
    t.Field("_root", &ShelfInteractable::_root).Required();
    t.Field("shelfPreview", &ShelfInteractable::shelfPreview).Required();
    t.Field("shelfUniqueID", &ShelfInteractable::shelfUniqueID);
    t.Field("itemList", &ShelfInteractable::itemList);
    t.Field("stackPointCounter", &ShelfInteractable::stackPointCounter);
    t.Field("totalItems", &ShelfInteractable::totalItems);
    t.Property("IsCompatible", [](const ShelfInteractable& s) { return s.IsCompatible(); });
    // Asks whether the repeat is scheduled, not whether units are moving: a full shelf still reads
    // true until StopInteraction.
    t.Property("isStocking", [](const ShelfInteractable& s) {
        return engine::IsInvoking(const_cast<ShelfInteractable*>(&s), "DoInteraction");
    });
    t.Op("DoInteraction", &ShelfInteractable::DoInteraction);
    t.Op("EnableInteractionArea", &ShelfInteractable::EnableInteractionArea);
    t.Op("InvokeInteractionArea", &ShelfInteractable::InvokeInteractionArea);
    t.Op("SaveGameData", &ShelfInteractable::SaveGameData);
}
