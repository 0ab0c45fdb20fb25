#pragma once
#include "engine/core/Object.h"
#include "engine/events/CallbackList.h"
#include "engine/events/Event.h"
#include "engine/ui/LayoutDriver.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

// An on/off switch: a click flips isOn; graphic (the check mark) shows while on.
class Toggle : public Selectable, public IPointerClickHandler, public ILayoutDriver {
public:
    Toggle() { pressedScale = 0.95f; }

    Ref<Graphic> graphic;
    CallbackList onValueChanged;  // an operation with one parameter gets the new state
    Event<bool> valueChanged;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { isOn_ = on; }

    void Awake() override;
    void OnPointerClick(PointerEventData& e) override;
    void LayoutChildren(RectTransform& self) override;

private:
    bool isOn_ = true;
    bool awake_ = false;
};

}  // namespace engine::ui
