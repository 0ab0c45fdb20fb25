#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/World.h"

namespace engine {

// Named virtual buttons, keys and joystick axes. On-screen controls, physical bindings and the
// automation driver all press the same names, and game code reads only these.
//
// A button is held from SetButtonDown to SetButtonUp. Its edges (GetButtonDown / GetButtonUp) stay
// set until the end of the next frame that runs, so a press made between frames is seen by every
// reader of that frame exactly once. EndFrame clears the edges; Attach makes a world call it.
class VirtualInput {
public:
    static void SetButtonDown(const std::string& name);
    static void SetButtonUp(const std::string& name);
    // Pressed now, released at the end of the next frame: one frame held, the next sees the release.
    static void TapButton(const std::string& name);

    static bool GetButton(const std::string& name);      // held
    static bool GetButtonDown(const std::string& name);  // pressed since the last frame end
    static bool GetButtonUp(const std::string& name);    // released since the last frame end

    // Axes such as the on-screen joystick's "Horizontal" and "Vertical", clamped to -1..1; 0 until set.
    static void SetAxis(const std::string& name, float value);
    static float GetAxis(const std::string& name);

    // Touches now on the screen, in the order they began (screen pixels from the bottom left).
    struct Touch {
        int fingerId = 0;
        glm::vec2 position{0.0f};
    };
    static void BeginTouch(int fingerId, glm::vec2 position);
    static void MoveTouch(int fingerId, glm::vec2 position);
    static void EndTouch(int fingerId);
    static int touchCount();
    static Touch GetTouch(int index);  // index 0..touchCount()-1; a default touch otherwise
    // The device has a touch screen: on-screen controls show.
    static void SetTouchScreen(bool on);
    static bool touchScreen();

    static void SetMousePosition(glm::vec2 position);
    static glm::vec2 mousePosition();

    // Look drag in screen pixels gathered since the last frame end: the captured mouse, the right
    // stick and scripted drags. It reads the same as a drag across the touch pad and is gone after EndFrame.
    static void AddLookDelta(glm::vec2 pixels);
    static glm::vec2 lookDelta();

    static void EndFrame();
    // Everything released, every axis back to 0, no touches, no look drag, without edges (a new
    // session or test).
    static void Reset();

    // Registers the end-of-frame system on that world (idempotent).
    static void Attach(World& world);
};

// Clears the virtual-input edges after everything else in the frame has read them.
class VirtualInputSystem : public WorldSystem {
public:
    explicit VirtualInputSystem(World&) {}
    void Run(Phase p) override {
        if (p == Phase::EndOfFrame) VirtualInput::EndFrame();
    }
};

}  // namespace engine
