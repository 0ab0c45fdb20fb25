#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <SDL.h>
#include <glm/glm.hpp>

#include "engine/core/World.h"
#include "engine/input/InputSettings.h"

namespace engine {

// Physical keyboard, mouse, gamepad and touch input pressing the virtual-input layer, by the
// bindings of <data dir>/input.json. Axes are written only when a physical input changes, so a
// scripted stick or the on-screen joystick is not overwritten every frame.
//
// Mouse look: clicking into the view (not on the UI) captures the mouse (relative mode); captured
// motion is look drag, the same path as a drag on the touch pad; Escape or losing focus releases it.
class InputSystem : public WorldSystem {
public:
    explicit InputSystem(World& world);
    ~InputSystem() override;

    void HandleEvent(const SDL_Event& e);
    void Run(Phase p) override;

    const InputSettings& settings() const { return settings_; }
    void SetSettings(InputSettings s);
    // Writes the current settings to <data dir>/input.json (nothing without a data folder).
    bool SaveSettings() const { return settings_.Save(file_); }

    // While a menu is open the game gets no input: nothing held stays pressed, the mouse stays
    // free, sticks and the look stop. Fixed keys press the menu's own virtual buttons instead:
    // arrows and the d-pad MenuUp / MenuDown / MenuLeft / MenuRight, Tab MenuNext (with Shift
    // MenuPrevious), Enter, Space and pad A MenuSubmit, Escape, pad B and whatever is bound to
    // "Menu" MenuCancel, the shoulders MenuPreviousTab / MenuNextTab.
    void SetMenuOpen(bool open);
    // The virtual buttons the menu's fixed keys press.
    static const std::vector<std::string>& MenuButtons();
    bool menuOpen() const { return menuOpen_; }

    // Rebinding: the next key or mouse button (gamepad button when pad) is handed to done instead of
    // playing. Escape cancels (done is not called); Backspace or Delete hands over "" (clear).
    void CaptureNextInput(bool pad, std::function<void(const std::string&)> done);
    void CancelCapture() { capture_ = nullptr; }
    bool capturing() const { return static_cast<bool>(capture_); }
    // Feeds a physical input name to a capture as if it had been pressed (the automation driver's
    // keys); false when nothing is capturing or the name cannot be bound there.
    bool CapturePhysical(const std::string& name);
    bool mouseCaptured() const { return captured_; }
    // Panels that need the pointer (settings, store) hand the mouse back to the player.
    void ReleaseMouse() { SetCaptured(false); }
    // While held free (a fixed view where the player points at things, like the checkout) clicks
    // into the view never take the mouse: a left click is a touch of the screen under the pointer.
    void HoldPointerFree(bool on);
    bool pointerHeldFree() const { return holdFree_; }
    // The touch a free-pointer click makes; finger touches use 0..0x7FFF.
    static constexpr int kMouseTouchId = 0x8000;

private:
    void TapPhysical(const std::string& name);  // a press that is over at once (a wheel notch)
    void Physical(const std::string& name, bool down);
    void UpdateAxes();
    void SetCaptured(bool on);
    void ReleaseAll();
    bool MenuKey(const std::string& name, bool down, bool shift);

    std::filesystem::path file_;
    bool menuOpen_ = false;
    std::function<void(const std::string&)> capture_;
    bool capturePad_ = false;
    std::set<std::string> menuHeld_;

    World& world_;
    InputSettings settings_;
    std::set<std::string> held_;       // physical inputs held now
    std::map<std::string, int> virtualHeld_;  // how many held physical inputs press each virtual button
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    glm::vec2 leftStick_{0.0f}, rightStick_{0.0f};
    bool captured_ = false;
    bool holdFree_ = false;
    bool mouseTouching_ = false;
    bool padsInit_ = false;
};

// Feeds one SDL event to the world's input system (created on first use), then its mouse and
// touch pointers to the world's UI, if it has one (ForwardPointerToUI). The window's event hook
// only forwards here.
void HandleSdlEvent(World& world, const SDL_Event& e);

}  // namespace engine
