#pragma once
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "game/model/GlobalClasses.h"

// The base of every fixture the player can use. The detector dispatches on _interactableType and
// calls these operations; each fixture overrides what it needs.
class Interactable : public engine::Behaviour {
public:
    InteractableType _interactableType = InteractableType::Crate;
    ItemType _itemType = ItemType::Cat_Bag;
    std::shared_ptr<engine::AudioClip> _clip;

    void Start() override {}
    // Plays _clip, when one is set.
    virtual void Interact();
    virtual void StopInteraction() {}
    // Whether the carried object may be thrown away.
    virtual bool ThrowInTrashbin() { return false; }
    virtual void ShowCrateInfo() {}
    virtual void ShowShelfInfo() {}
    virtual void ChangeShelfPlacement() {}
};
