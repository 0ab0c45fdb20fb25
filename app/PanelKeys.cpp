/*
 * Turns a fresh key press into a tap of a virtual button, dropping releases, auto-repeats and keys
 * typed into text first.
 */
#include "app/PanelKeys.h"

#include "engine/input/VirtualInput.h"

void PressPanelKeys(const SDL_Event& e, bool typing) {
    if (e.type != SDL_KEYDOWN || e.key.repeat || typing) return;
    switch (e.key.keysym.sym) {
        case SDLK_ESCAPE: engine::VirtualInput::TapButton("Cancel"); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: engine::VirtualInput::TapButton("Submit"); break;
        default: break;
    }
}
