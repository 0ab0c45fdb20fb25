#include "game/player/TouchController.h"

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"

void TouchController::Update() {
    if (!_CameraLook) return;
    // A hidden pad (a desktop) does not run: the look drag then comes straight from the virtual layer.
    if (_FixedTouchField && _FixedTouchField->isActiveAndEnabled()) _CameraLook->LockAxis = _FixedTouchField->TouchDist;
    else _CameraLook->LockAxis = engine::VirtualInput::lookDelta();
}

PETSHOP_REFLECT(TouchController) {
    t.Field("_FixedTouchField", &TouchController::_FixedTouchField);
    t.Field("_CameraLook", &TouchController::_CameraLook).Required();
}
