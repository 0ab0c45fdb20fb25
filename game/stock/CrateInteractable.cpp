/*
 * Fills a delivery crate with goods or restores it from its saved record, and keeps that record up
 * to date. Start chooses between InitializeCrate and LoadCrate, and both create the goods through
 * SpawnItems. The record is found by SaveKey, which contains crateID, so whoever creates a crate
 * must set the id before Start runs. While enabled the crate writes its record on the save event,
 * until DeleteCrateKey removes the record and stops further saves.
 */
#include "game/stock/CrateInteractable.h"

#include <algorithm>

#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Reflect.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/SaveStore.h"
#include "game/audio/AudioManager.h"
#include "game/tutorial/TutorialManager.h"
#include "game/model/ItemScriptable.h"
#include "game/model/MyHelper.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveDataHandler.h"
#include "game/save/SaveIO.h"
#include "game/hud/UIManager.h"

using engine::storage::SaveStore;

void CrateInteractable::Awake() {
    // The lid's authored clip tells whether the crate starts open.
    if (_animation && HaveAnimation) isOpen = _animation->clip == "Open";
}

// The subscription follows the enabled state, so a disabled crate is left out of a save and its
// stored record is not rewritten.
void CrateInteractable::OnEnable() { SaveDataHandler::a_OnSaveGameData.Add(this, &CrateInteractable::SaveGameData); }
void CrateInteractable::OnDisable() { SaveDataHandler::a_OnSaveGameData.Remove(this, &CrateInteractable::SaveGameData); }

void CrateInteractable::Start() {
    const std::string path = FilePathContainer::GetSavePathForCrateData();
    // A new crate saved before Start already has a record. Without the flag it would be taken for
    // a restored one and go through LoadCrate, which also raises it.
    if (!savedBeforeStart_ && SaveStore::FileExists(path) && SaveStore::KeyExists(path, SaveKey())) LoadCrate();
    else InitializeCrate();
}

void CrateInteractable::SpawnItems(int count) {
    auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
    if (!scenes || !itemPrefab) return;
    // Goods never outnumber the slots, and a negative count creates none. An empty slot reference
    // is skipped without a replacement: 12 slots with one unset and a count of 12 give 11 goods.
    count = std::min(count, static_cast<int>(spawnPoints.size()));
    engine::Transform* parent = _parent ? _parent->transform() : transform();
    for (int i = 0; i < count; ++i) {
        if (!spawnPoints[i]) continue;
        engine::Transform* slot = spawnPoints[i]->transform();
        if (engine::GameObject* item = scenes->Instantiate(itemPrefab, slot->position(), slot->rotation(), parent))
            items.emplace_back(item);
    }
}

void CrateInteractable::InitializeCrate() { SpawnItems(totalItemsToSpawn); }

void CrateInteractable::LoadCrate() {
    std::optional<CrateData> data = SaveIO::LoadRecord<CrateData>(FilePathContainer::GetSavePathForCrateData(), SaveKey());
    if (!data) {
        // Unusable record (already logged): the crate keeps its id and starts full, as a new one.
        InitializeCrate();
        return;
    }
    crateID = data->crateID;
    // Placed one unit above the saved spot, for example at height 1.2 for a saved 0.2, and then
    // left to fall. The body must not be kinematic for that, or the crate would hang in the air.
    transform()->SetPosition(data->_position + glm::vec3(0.0f, 1.0f, 0.0f));
    _itemType = data->_itemType;
    if (auto* rb = gameObject()->GetComponent<engine::Rigidbody>()) rb->isKinematic = false;
    SpawnItems(data->totalItems);
}

void CrateInteractable::ShowCrateInfo() {
    if (UIManager::a_OnShowCrateInfo.empty()) return;
    UIManager::a_OnShowCrateInfo.Raise(ItemScriptable::DisplayNameOf(_itemType), static_cast<int>(items.size()), itemSprite, true);
}

bool CrateInteractable::IsPickupBoxTutorial() {
    return TutorialManager::IsWaitingAt(TutorialStep::PickUpFirstCrate) ||
           TutorialManager::IsWaitingAt(TutorialStep::PickUpDeliveredCrate);
}

// Publishes the goods and this crate through MyHelper's shared fields before the tutorial step is
// reported, so listeners to that step find them already set. A crate without animation counts as
// open from its first interaction, as it has no clip to wait for.
void CrateInteractable::Interact() {
    Interactable::Interact();
    MyHelper::itemList = items;
    MyHelper::currCrateInteractable.Reset(this);
    if (!HaveAnimation) isOpen = true;
    if (IsPickupBoxTutorial()) TutorialManager::RaiseStepComplete();
}

// Asking for the current clip again does nothing, which matters because isOpen is flipped and not
// derived from the name. It therefore has to agree with the clip from the start, as Awake
// arranges. If the clip cannot be set, state and sound are left alone.
void CrateInteractable::ToggleCrateState(const std::string& animationName) {
    if (!_animation || _animation->clip == animationName) return;
    if (!_animation->SetClip(animationName)) return;
    _animation->Play();
    isOpen = !isOpen;
    if (_openCloseClip && !AudioManager::a_OnPlayClip.empty()) AudioManager::a_OnPlayClip.Raise(_openCloseClip);
}

void CrateInteractable::DeleteCrateKey() {
    // Set before the record is deleted, so that a later save event does not write it back.
    goToTrashbin = true;
    const std::string path = FilePathContainer::GetSavePathForCrateData();
    if (SaveStore::KeyExists(path, SaveKey())) SaveStore::DeleteKey(path, SaveKey());
}

void CrateInteractable::SaveGameData() {
    if (goToTrashbin) return;
    const std::string path = FilePathContainer::GetSavePathForCrateData();
    int count = static_cast<int>(items.size());
    if (startOrder() == 0) {
        // A save in the frame the crate arrived, before it filled itself: a restored crate's record
        // stands as it is; a delivered one is saved with the goods it is about to hold, not empty.
        if (!savedBeforeStart_ && SaveStore::KeyExists(path, SaveKey())) return;
        // Tells Start to fill the crate instead of loading this record, and lets a second save
        // before Start write again instead of mistaking the record for a restored crate's.
        savedBeforeStart_ = true;
        // The same limit as in SpawnItems: 12 goods for 8 slots are recorded as 8.
        count = std::min(totalItemsToSpawn, static_cast<int>(spawnPoints.size()));
    }
    SaveIO::SaveRecord(path, SaveKey(), CrateData(crateID, count, transform()->position(), _itemType));
}

PETSHOP_REFLECT(CrateInteractable) {
    t.Base<Interactable>();
    t.Field("_openCloseClip", &CrateInteractable::_openCloseClip);
    t.Field("spawnPoints", &CrateInteractable::spawnPoints);
    t.Field("items", &CrateInteractable::items);
    t.Field("HaveAnimation", &CrateInteractable::HaveAnimation);
    t.Field("_animation", &CrateInteractable::_animation);
    t.Field("itemPrefab", &CrateInteractable::itemPrefab);
    t.Field("_parent", &CrateInteractable::_parent);
    t.Field("totalItemsToSpawn", &CrateInteractable::totalItemsToSpawn);
    t.Field("_KEY", &CrateInteractable::_KEY);
    t.Field("itemSprite", &CrateInteractable::itemSprite);
    t.Field("crateID", &CrateInteractable::crateID);
    t.Field("isOpen", &CrateInteractable::isOpen);
    t.Field("goToTrashbin", &CrateInteractable::goToTrashbin);
    t.Op("ToggleCrateState", &CrateInteractable::ToggleCrateState);
    t.Op("DeleteCrateKey", &CrateInteractable::DeleteCrateKey);
    t.Op("SaveGameData", &CrateInteractable::SaveGameData);
}
