#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

// Switches the shop on at creation and the player rig on the first frame, so every environment
// component has been created and enabled before the player's components exist.
//
// It also settles, before anything starts, whether this is a new game: only when neither the
// preferences nor any save file know of one. Preferences lost (or set aside as corrupt) over a kept
// shop would otherwise hand out a second starter crate and starter shelves on top of the saved ones.
class SceneInitializer : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> envParent;
    engine::Ref<engine::GameObject> player;

    void Awake() override;
    void Start() override;

    // True when any save file of the game exists.
    static bool HasSaveData();

private:
    static void KeepSavedShop();
};
