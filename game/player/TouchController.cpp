#include "game/player/TouchController.h"

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"

void TouchController::Update() {
    if (!_CameraLook) return;
    // The pad's drag while it is up (a hidden pad does not run), plus the mouse, stick and scripted
    // drags of the virtual layer, which look whether or not the pad is shown.
    glm::vec2 pad = _FixedTouchField && _FixedTouchField->isActiveAndEnabled() ? _FixedTouchField->TouchDist : glm::vec2(0.0f);
    _CameraLook->LockAxis = pad + engine::VirtualInput::lookDelta();
}

PETSHOP_REFLECT(TouchController) {
    t.Field("_FixedTouchField", &TouchController::_FixedTouchField);
    t.Field("_CameraLook", &TouchController::_CameraLook).Required();
}
