#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

// Switches the shop on at creation and the player rig on the first frame, so every environment
// component has been created and enabled before the player's components exist.
class SceneInitializer : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> envParent;
    engine::Ref<engine::GameObject> player;

    void Awake() override;
    void Start() override;
};
