#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/ui/Image.h"

// The dot in the middle of the screen; the interaction detector tints it while something is in focus.
class Crosshair : public engine::Behaviour {
public:
    static inline engine::Event<glm::vec4> a_OnSetCrosshairColor;

    engine::Ref<engine::ui::Image> _image;

    // The picture, looked up on this object the first time it is needed and then kept.
    engine::ui::Image* _crosshair();

    void SetCrosshairColor(glm::vec4 color);

    void OnEnable() override;
    void OnDisable() override;
};
