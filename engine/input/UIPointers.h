#pragma once
#include <SDL.h>
#include <glm/glm.hpp>

namespace engine {
namespace ui {
class UISystem;
}

// SDL reports the mouse in window points from the top left and touches as 0..1 of the window from
// the top left; the UI and the virtual-input layer work in drawable pixels from the bottom left
// (Screen::width by Screen::height), which differ from window points on scaled desktops.
glm::vec2 WindowPointToScreen(Uint32 windowId, float x, float y);
glm::vec2 TouchPointToScreen(float x, float y);
// The UI's pointer id of a finger (0 and up; the mouse is UISystem::kMousePointer).
int FingerPointerId(SDL_FingerID id);

// Hands one SDL event's pointers to the UI: the left mouse button and motion, the wheel, every
// finger, and a focus loss that cancels the mouse's press. While the mouse is captured for looking
// around, its frozen pointer presses and moves nothing (a release still arrives, so no press hangs).
// Touches SDL also reports as mouse events reach the UI once, as fingers.
void ForwardPointerToUI(ui::UISystem& ui, const SDL_Event& e, bool mouseCaptured);

}  // namespace engine
