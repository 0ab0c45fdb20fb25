#pragma once
#include "engine/events/CallbackList.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

// A button that acts for as long as it is held: onPress runs when a pointer goes down on it while
// it is interactable, onRelease when that pointer lets go, and also when the button is switched off
// mid-press, so whatever the press started (a repeating step) always stops.
class HoldButton : public Selectable {
public:
    HoldButton() { pressedScale = 0.95f; }

    CallbackList onPress;
    CallbackList onRelease;

    bool held() const { return held_; }
    // Without a pointer (the automation driver, key bindings). Press does nothing unless
    // IsInteractable(); Release only ends a press.
    void Press();
    void Release();
    // One press and its release at once: a single step.
    void Click();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnDisable() override;

private:
    bool held_ = false;
};

}  // namespace engine::ui
