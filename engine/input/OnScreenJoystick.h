#pragma once
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// The on-screen movement stick: a UI area whose drag from its centre sets the virtual axes
// "Horizontal" and "Vertical" (-1..1); letting go puts them back to 0. The handle (optional) follows
// the finger inside the area.
class OnScreenJoystick : public Behaviour,
                         public ui::IPointerDownHandler,
                         public ui::IDragHandler,
                         public ui::IPointerUpHandler {
public:
    Ref<ui::RectTransform> handle;
    float range = 90.0f;  // reference pixels from the centre to full deflection
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";

    float Horizontal() const;
    float Vertical() const;

    void OnPointerDown(ui::PointerEventData& e) override;
    void OnDrag(ui::PointerEventData& e) override;
    void OnPointerUp(ui::PointerEventData& e) override;
    void OnDisable() override;

private:
    void Follow(glm::vec2 screenPos);
    bool held_ = false;
};

}  // namespace engine
