/*
 * Keeps a switch's on/off state, tells listeners only when it really changes, and lets the layout
 * pass show or hide the graphic through its driver alpha.
 */
#include "engine/ui/Toggle.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/ValueCallbacks.h"

namespace engine::ui {

void Toggle::Awake() { awake_ = true; }

void Toggle::SetIsOn(bool on) {
    if (isOn_ == on) return;
    isOn_ = on;
    if (!awake_) return;  // scene data
    // A callback may destroy this toggle, so the Ref is tested before the member event is touched.
    Ref<Toggle> self(this);
    InvokeWithValue(onValueChanged, on);
    if (self) valueChanged.Raise(on);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::LayoutChildren(RectTransform&) {
    if (Graphic* g = graphic.get()) g->driverAlpha_ = isOn_ ? 1.0f : 0.0f;
}

PETSHOP_REFLECT(Toggle) {
    t.Base<Selectable>();
    t.Property("isOn", [](const Toggle& x) { return x.isOn(); }, [](Toggle& x, bool on) { x.SetIsOn(on); });
    t.Field("graphic", &Toggle::graphic);
    t.Field("onValueChanged", &Toggle::onValueChanged);
}

}  // namespace engine::ui
