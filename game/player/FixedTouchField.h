#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"

// The touch pad: a screen area whose drag turns the view. TouchDist is the pad's own drag only; the
// lookers add the captured mouse, the right stick and scripted drags themselves.
class FixedTouchField : public engine::Behaviour,
                        public engine::ui::IPointerDownHandler,
                        public engine::ui::IPointerUpHandler {
public:
    glm::vec2 TouchDist{0.0f};
    glm::vec2 PointerOld{0.0f};
    int PointerId = 0;
    bool Pressed = false;

    void OnPointerDown(engine::ui::PointerEventData& e) override;
    void OnPointerUp(engine::ui::PointerEventData& e) override;
    void Update() override;
};
