#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace engine::services {

// Draws the consent SDK's dialog while it waits for the player and hands the answer back. The
// dialog does not stop the game: the pointer is freed so it can be answered, nothing else.
class ConsentPresenter : public Behaviour {
public:
    Ref<GameObject> panel;

    void Update() override;

    void Accept();
    void Decline();

private:
    bool shown_ = false;
};

}  // namespace engine::services
