#pragma once
#include "engine/core/Object.h"
#include "engine/events/CallbackList.h"
#include "engine/events/Event.h"
#include "engine/ui/LayoutDriver.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

class RectTransform;

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A value in [minValue, maxValue] shown by stretching fillRect (or setting its fillAmount when the
// fill is a Filled image) and placing handleRect; pressing and dragging sets it when interactable.
// Without a handle and with interactable off it is a progress bar.
//
// value reads clamped into the range (and rounded when wholeNumbers). A change of value runs the
// authored onValueChanged calls (an operation with one parameter gets the new value) and raises
// valueChanged. Values set before the slider awakes (scene data) are only clamped at Awake, so field
// order in a file does not matter.
class Slider : public Selectable, public IInitializePotentialDragHandler, public IDragHandler, public ILayoutDriver {
public:
    Slider() { pressedScale = 1.0f; }

    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    CallbackList onValueChanged;
    Event<float> valueChanged;

    float value() const;
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float n);

    // targetGraphic, else the handle's Image: a progress bar's own images are never tinted.
    Graphic* tintTarget() const override;
    void Awake() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void LayoutChildren(RectTransform& self) override;

private:
    float Clamp(float v) const;
    void Set(float v, bool notify);
    void FollowPointer(const PointerEventData& e);
    float value_ = 0.0f;
    bool awake_ = false;
};

}  // namespace engine::ui

PETSHOP_ENUM(engine::ui::SliderDirection, {0, "LeftToRight"}, {1, "RightToLeft"}, {2, "BottomToTop"}, {3, "TopToBottom"});
