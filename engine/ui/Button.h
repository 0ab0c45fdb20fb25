#pragma once
#include "engine/events/CallbackList.h"
#include "engine/events/Event.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

// Clicks when a press and its release both land on it while it is interactable. onClick holds the
// calls authored in scene data, clicked is for code; a click runs onClick, then clicked.
class Button : public Selectable, public IPointerClickHandler {
public:
    Button() { pressedScale = 0.95f; }

    CallbackList onClick;
    Event<> clicked;

    // What a click does, without the pointer (the automation driver and key bindings use it).
    // Nothing happens unless IsInteractable().
    void Click();

    void OnPointerClick(PointerEventData& e) override;
};

}  // namespace engine::ui
