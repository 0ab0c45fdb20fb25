#include "game/stock/TrashBinInteractable.h"

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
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
    MyHelper::stackItem.Reset();
    engine::GameObject* item = currItem.get();
    if (!item) return;
    if (auto* crate = item->GetComponent<CrateInteractable>()) {
        crate->DeleteCrateKey();
        if (!CrateSpawner::a_OnRemoveCrateData.empty()) CrateSpawner::a_OnRemoveCrateData.Raise();
    }
    item->transform()->SetParent(nullptr, true);
    engine::tween::Jump(item->transform(), transform()->position(), 1.0f, 1, 0.8f);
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
