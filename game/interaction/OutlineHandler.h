#pragma once
#include "engine/core/Component.h"
#include "engine/render/Outline.h"

// Shows the outline of a fixture while the player aims at it.
class OutlineHandler : public engine::Behaviour {
public:
    engine::Ref<engine::Outline> itemOutline;

    void Start() override { DisableOutline(); }
    virtual void EnableOutline();
    virtual void DisableOutline();
};

class InteractableOutline : public OutlineHandler {
public:
    void EnableOutline() override;
    void DisableOutline() override;
};
