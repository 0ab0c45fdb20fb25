#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/PointerEvents.h"

namespace engine::ui {

class Graphic;

enum class Transition { None, ColorTint };
enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

// The base of every control: interactable gating and the pressed / highlighted / disabled feedback.
// ColorTint multiplies the target graphic's colour (the Image on the same object when unset) by the
// colour of the current state, fading over fadeDuration; pressedScale shrinks the control and its
// children a little while pressed, and a target Image with depth sinks onto its lip. Feedback is drawing only: color fields keep their authored values.
class Selectable : public Behaviour,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler {
public:
    bool interactable = true;
    Transition transition = Transition::ColorTint;
    Ref<Graphic> targetGraphic;
    glm::vec4 normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 highlightedColor{1.08f, 1.08f, 1.08f, 1.0f};
    glm::vec4 pressedColor{0.82f, 0.82f, 0.82f, 1.0f};
    glm::vec4 disabledColor{0.8f, 0.8f, 0.8f, 1.0f};
    float fadeDuration = 0.1f;
    float pressedScale = 1.0f;
    bool navigable = true;  // reachable with the keyboard and gamepad (a slider's own -/+ buttons are not)

    // Own interactable, every CanvasGroup above allowing interaction, enabled and active in the hierarchy.
    virtual bool IsInteractable() const;
    SelectionState currentState() const;
    virtual Graphic* tintTarget() const;  // targetGraphic, else the Image on this object

    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnDisable() override;

    // Drawing state, advanced by the UI system each frame.
    void AdvanceFeedback(float dt);
    const glm::vec4& feedbackTint() const { return tint_; }
    float feedbackScale() const { return scale_; }
    float feedbackDesaturation() const { return desaturate_; }
    float feedbackPress() const { return press_; }  // 0 up .. 1 held down

protected:
    Selectable() = default;
    bool pointerInside_ = false;
    bool pointerDown_ = false;

private:
    glm::vec4 tint_{1.0f};
    float scale_ = 1.0f;
    float desaturate_ = 0.0f;
    float press_ = 0.0f;
    bool feedbackStarted_ = false;
};

}  // namespace engine::ui

PETSHOP_ENUM(engine::ui::Transition, {0, "None"}, {1, "ColorTint"});
