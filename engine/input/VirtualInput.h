#pragma once
#include <string>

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

    static void EndFrame();
    // Everything released and every axis back to 0, without edges (a new session or test).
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
