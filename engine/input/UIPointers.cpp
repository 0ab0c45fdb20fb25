/*
 * Translates SDL mouse, wheel, finger and window events into UISystem pointer calls. Positions
 * pass through one of two converters, which scale them to Screen size and flip y. Nothing is
 * remembered between events, so a finger's press, moves and release belong together only because
 * its SDL id maps to the same pointer id each time.
 */
#include "engine/input/UIPointers.h"

#include "engine/core/Application.h"
#include "engine/ui/UISystem.h"

namespace engine {

glm::vec2 WindowPointToScreen(Uint32 windowId, float x, float y) {
    int w = Screen::width, h = Screen::height;
    // An id that matches no window leaves w and h at the Screen size, so the scale is 1 and only y
    // is flipped.
    if (SDL_Window* win = SDL_GetWindowFromID(windowId)) SDL_GetWindowSize(win, &w, &h);
    float sx = w > 0 ? static_cast<float>(Screen::width) / w : 1.0f;
    float sy = h > 0 ? static_cast<float>(Screen::height) / h : 1.0f;
    // With an 800x600 window and a 1600x1200 Screen, the point (100, 50) becomes (200, 1100).
    return {x * sx, Screen::height - y * sy};
}

glm::vec2 TouchPointToScreen(float x, float y) { return {x * Screen::width, (1.0f - y) * Screen::height}; }

// Keeping the low 15 bits gives 0 to 32767, so the narrowed id can't turn negative; 32769 becomes
// 1.
int FingerPointerId(SDL_FingerID id) { return static_cast<int>(id & 0x7FFF); }

void ForwardPointerToUI(ui::UISystem& ui, const SDL_Event& e, bool mouseCaptured) {
    using ui::UISystem;
    auto mouse = [](Uint32 windowId, Sint32 x, Sint32 y) {
        return WindowPointToScreen(windowId, static_cast<float>(x), static_cast<float>(y));
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (!mouseCaptured && e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                ui.PointerDown(UISystem::kMousePointer, mouse(e.button.windowID, e.button.x, e.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                ui.PointerUp(UISystem::kMousePointer, mouse(e.button.windowID, e.button.x, e.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (!mouseCaptured && e.motion.which != SDL_TOUCH_MOUSEID)
                ui.PointerMove(UISystem::kMousePointer, mouse(e.motion.windowID, e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEWHEEL:
            ui.Scroll(glm::vec2(static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)));
            break;
        case SDL_FINGERDOWN:
            ui.PointerDown(FingerPointerId(e.tfinger.fingerId), TouchPointToScreen(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERUP:
            ui.PointerUp(FingerPointerId(e.tfinger.fingerId), TouchPointToScreen(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERMOTION:
            ui.PointerMove(FingerPointerId(e.tfinger.fingerId), TouchPointToScreen(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_WINDOWEVENT:
            // The button's release may never reach a window that has lost focus, so the press is
            // dropped here.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ui.PointerCancel(UISystem::kMousePointer);
            break;
        default:
            break;
    }
}

}  // namespace engine
