#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Text.h"

class Detector;

// A line under the crosshair naming what the keys would do now ("E  Pick up"). Keyboard players have
// no buttons on screen to tell them; on a touch screen it stays empty.
class InteractionHint : public engine::Behaviour {
public:
    engine::Ref<Detector> _detector;
    engine::Ref<engine::ui::Text> text_hint;

    void LateUpdate() override;
    // What the line says for the current target and hands (empty: nothing to do).
    std::string Hint() const;
};
