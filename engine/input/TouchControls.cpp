/*
 * Polls the touch-screen flag on start and every update, and calls SetActive on the targets only
 * when the answer has changed.
 */
#include "engine/input/TouchControls.h"

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"

namespace engine {

void TouchControls::Start() { Apply(); }
void TouchControls::Update() { Apply(); }

void TouchControls::Apply() {
    int want = VirtualInput::touchScreen() ? 1 : 0;
    // shown_ starts at -1, which matches neither answer, so the first call goes through.
    if (want == shown_) return;
    shown_ = want;
    for (auto& t : targets)
        if (t) t->SetActive(want == 1);
}

PETSHOP_REFLECT(TouchControls) { t.Field("targets", &TouchControls::targets); }

}  // namespace engine
