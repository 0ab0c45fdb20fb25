/*
 * Remembers the box the player interacted with and turns opening it into placement events.
 * Interact stores this box in MyHelper, where ShelfSpawner::ObjectIsPlaced later finds it to
 * delete its save record and destroy it. ToggleObjectPlacementMode hides the box and hands both of
 * its prefabs to ShelfSpawner.
 */
#include "game/stock/ShelfBoxInteractable.h"

#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Reflect.h"
#include "game/model/ItemScriptable.h"
#include "game/model/MyHelper.h"
#include "game/stock/ShelfSpawner.h"
#include "game/hud/UIManager.h"

void ShelfBoxInteractable::Start() {
    if (auto* rb = gameObject()->GetComponent<engine::Rigidbody>()) rb->isKinematic = false;
}

void ShelfBoxInteractable::Interact() {
    Interactable::Interact();
    MyHelper::currShelfBoxInteractable.Reset(this);
}

void ShelfBoxInteractable::ShowShelfInfo() {
    if (UIManager::a_OnShowShelfInfo.empty()) return;
    UIManager::a_OnShowShelfInfo.Raise(ItemScriptable::DisplayNameOf(_itemType), 1, itemSprite, true);
}

// Only the mesh is switched off, not the whole object, so calling this with false can show the
// same box again when placement is left.
void ShelfBoxInteractable::ToggleObjectPlacementMode(bool value) {
    if (mesh) mesh->SetActive(!value);
    if (value) {
        if (!ShelfSpawner::a_OnEnterObjectPlacementMode.empty())
            ShelfSpawner::a_OnEnterObjectPlacementMode.Raise(shelfPrefab, shelfPreviewPrefab);
    } else if (!ShelfSpawner::a_OnExitPlacementMode.empty()) {
        ShelfSpawner::a_OnExitPlacementMode.Raise();
    }
}

PETSHOP_REFLECT(ShelfBoxInteractable) {
    t.Base<Interactable>();
    t.Field("mesh", &ShelfBoxInteractable::mesh).Required();
    t.Field("shelfPrefab", &ShelfBoxInteractable::shelfPrefab);
    t.Field("shelfPreviewPrefab", &ShelfBoxInteractable::shelfPreviewPrefab);
    t.Field("itemSprite", &ShelfBoxInteractable::itemSprite);
    t.Field("uniqueID", &ShelfBoxInteractable::uniqueID);
    t.Op("ToggleObjectPlacementMode", &ShelfBoxInteractable::ToggleObjectPlacementMode);
}
