#pragma once
#include "engine/core/Component.h"
#include "game/player/CameraLook.h"
#include "game/player/FixedTouchField.h"

// Hands the touch pad's drag to the camera look every frame.
class TouchController : public engine::Behaviour {
public:
    engine::Ref<FixedTouchField> _FixedTouchField;
    engine::Ref<CameraLook> _CameraLook;

    void Update() override;
};
