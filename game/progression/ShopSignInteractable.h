#pragma once
#include <glm/glm.hpp>

#include "engine/events/Event.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "game/interaction/Interactable.h"

// The open / closed sign by the door. Using it opens the shop (the clock runs, customers are called
// in) or closes it again during the day; at 9 PM it closes by itself and cannot be used until the
// next day starts.
class ShopSignInteractable : public Interactable {
public:
    engine::Ref<engine::MeshRenderer> border;  // the frame; its colour shows the state
    engine::Ref<engine::GameObject> openSign;
    engine::Ref<engine::GameObject> closeSign;
    engine::Ref<engine::GameObject> panel_alert;  // asks the player to open the shop
    engine::Ref<engine::Collider> _collider;
    glm::vec4 openColor{0.0f, 1.0f, 0.0f, 1.0f};
    glm::vec4 closeColor{1.0f, 0.0f, 0.0f, 1.0f};

    static inline engine::Event<> a_OnStartDay;

    ShopSignInteractable() {
        _interactableType = InteractableType::ShopSign;
        _itemType = ItemType::ShopSign;
    }

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Interact() override;

    void DayStart();
    void DayEnd();

    // The tutorial waits for the shop to be opened.
    static bool IsSignTap();

private:
    void ShowState(bool open);
};
