/*
 * Keeps two pointer flags, derives the control's state from them on demand, and eases a set of
 * drawing values toward that state's look. The event handlers only set flags; AdvanceFeedback
 * reads the state on each call, so a change in interactable or in a CanvasGroup shows without any
 * event.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace engine::ui {

bool Selectable::IsInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::GroupsAllowInteraction(gameObject());
}

// Order matters: Disabled hides both pointer flags. pointerDown_ survives leaving the control, so
// sliding back in before release shows Pressed again.
SelectionState Selectable::currentState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    // Sliding a finger off a pressed control un-presses it: releasing there will not click.
    if (pointerDown_ && pointerInside_) return SelectionState::Pressed;
    if (pointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

Graphic* Selectable::tintTarget() const {
    if (Graphic* g = targetGraphic.get()) return g;
    return gameObject()->GetComponent<Image>();
}

void Selectable::OnPointerEnter(PointerEventData&) { pointerInside_ = true; }
void Selectable::OnPointerExit(PointerEventData&) { pointerInside_ = false; }
void Selectable::OnPointerDown(PointerEventData&) { pointerDown_ = true; }
void Selectable::OnPointerUp(PointerEventData&) { pointerDown_ = false; }

void Selectable::OnDisable() {
    // Cleared here so that a control switched off in mid-press does not come back pressed.
    pointerDown_ = pointerInside_ = false;
    feedbackStarted_ = false;
}

void Selectable::AdvanceFeedback(float dt) {
    glm::vec4 tint{1.0f};
    float scale = 1.0f, desat = 0.0f, press = 0.0f;
    switch (currentState()) {
        case SelectionState::Normal: tint = normalColor; break;
        case SelectionState::Highlighted: tint = highlightedColor; break;
        case SelectionState::Pressed: tint = pressedColor; scale = pressedScale; press = 1.0f; break;
        case SelectionState::Disabled: tint = disabledColor; desat = 0.7f; break;
    }
    // None drops only the colour part; pressedScale and the press depth still apply.
    if (transition == Transition::None) {
        tint = glm::vec4(1.0f);
        desat = 0.0f;
    }
    // The first call after enabling jumps straight to the look instead of fading in from old
    // values. A zero fadeDuration also ends here, before it is used as a divisor.
    if (!feedbackStarted_ || fadeDuration <= 0.0f) {
        tint_ = tint;
        scale_ = scale;
        desaturate_ = desat;
        press_ = press;
        feedbackStarted_ = true;
        return;
    }
    // Ease toward the state's look; a press shows at once so a quick tap is still felt.
    float k = std::min(1.0f, dt / fadeDuration * 2.5f);
    // A k of 1 makes the tint and desaturation jump too. Release still eases: with fadeDuration
    // 0.1 and dt 0.016, k is 0.4 for colour and 0.6 for scale and press.
    if (scale < scale_ || press > press_) k = 1.0f;
    tint_ += (tint - tint_) * k;
    scale_ += (scale - scale_) * std::min(1.0f, k * 1.5f);
    desaturate_ += (desat - desaturate_) * k;
    press_ += (press - press_) * std::min(1.0f, k * 1.5f);
}

PETSHOP_REFLECT(Selectable) {
    t.Field("interactable", &Selectable::interactable);
    t.Field("transition", &Selectable::transition);
    t.Field("targetGraphic", &Selectable::targetGraphic);
    t.Field("normalColor", &Selectable::normalColor);
    t.Field("highlightedColor", &Selectable::highlightedColor);
    t.Field("pressedColor", &Selectable::pressedColor);
    t.Field("disabledColor", &Selectable::disabledColor);
    t.Field("fadeDuration", &Selectable::fadeDuration);
    t.Field("pressedScale", &Selectable::pressedScale);
    t.Field("navigable", &Selectable::navigable);
}

}  // namespace engine::ui
