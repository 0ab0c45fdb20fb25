/*
 * Disposes of what the player carries: Interact empties the shared MyHelper::stackItem, drops a
 * crate's save record at once, then lets two tweens carry the object into the bin and destroy it.
 * The tutorial moves on last, if one of its two bin steps is waiting.
 */
#include "game/stock/TrashBinInteractable.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "game/interaction/ColliderHandler.h"
#include "game/stock/CrateSpawner.h"
#include "game/tutorial/TutorialManager.h"
#include "game/stock/CrateInteractable.h"
#include "game/model/MyHelper.h"

void TrashBinInteractable::OnEnable() { ColliderHandler::OpenAfterStep(_collider.get(), TutorialStep::SaveFirstPrice); }

bool TrashBinInteractable::IsBoxThrownInTrash() {
    return TutorialManager::IsWaitingAt(TutorialStep::BinFirstCrate) ||
           TutorialManager::IsWaitingAt(TutorialStep::BinDeliveredCrate);
}

void TrashBinInteractable::Interact() {
    Interactable::Interact();
    currItem = MyHelper::stackItem;
    // Emptied before the null check, so using the bin with free hands just leaves currItem null.
    MyHelper::stackItem.Reset();
    engine::GameObject* item = currItem.get();
    if (!item) return;
    if (auto* crate = item->GetComponent<CrateInteractable>()) {
        crate->DeleteCrateKey();
        if (!CrateSpawner::a_OnRemoveCrateData.empty()) CrateSpawner::a_OnRemoveCrateData.Raise();
    }
    item->transform()->SetParent(nullptr, true);
    // A metre-high hop from the hands would sweep the box up across the player's face: the arc
    // keeps below the eye line, up to the usual metre when there is room.
    float height = 1.0f;
    if (engine::Camera* cam = engine::Camera::main()) {
        const float top = std::max(item->transform()->position().y, transform()->position().y);
        // With the eye at 1.7 and the higher end at 1.2 the hop is 0.2; without headroom it is
        // 0.1.
        height = std::clamp(cam->transform()->position().y - 0.3f - top, 0.1f, 1.0f);
    }
    engine::tween::Jump(item->transform(), transform()->position(), height, 1, 0.8f);
    // The shrink outlasts the 0.8 s jump, so destruction hangs on it; the Ref covers an item
    // destroyed earlier.
    engine::tween::Scale(item->transform(), 0.0f, 1.5f).OnComplete([item = engine::Ref<engine::GameObject>(item)] {
        if (item) item->world()->Destroy(item.get());
    });
    if (IsBoxThrownInTrash()) TutorialManager::RaiseStepComplete();
}

PETSHOP_REFLECT(TrashBinInteractable) {
    t.Base<Interactable>();
    t.Field("_collider", &TrashBinInteractable::_collider).Required();
    t.Field("currItem", &TrashBinInteractable::currItem);
}
