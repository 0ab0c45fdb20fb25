/*
 * Translates SDL events into virtual buttons, axes, look drags and touches. HandleSdlEvent passes
 * an event to HandleEvent first and to the UI afterwards. Keys and buttons become names that go
 * through Physical, which offers them to a pending capture, then to the open menu, then to the
 * bindings. held_ and virtualHeld_ remember what is down, and UpdateAxes derives the axes from
 * held_ and the left stick. Run adds the right stick's look at the end of the frame.
 */
#include "engine/input/InputSystem.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/input/UIPointers.h"
#include "engine/input/VirtualInput.h"
#include "engine/render/Camera.h"
#include "engine/ui/UISystem.h"

namespace engine {

namespace {

std::string MouseName(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return "Mouse Left";
        case SDL_BUTTON_RIGHT: return "Mouse Right";
        case SDL_BUTTON_MIDDLE: return "Mouse Middle";
        default: return {};
    }
}

// Maps an SDL axis value to -1..1 with the dead zone cut out: at a dead zone of 0.2, a deflection
// of 0.6 gives (0.6 - 0.2) / (1 - 0.2) = 0.5. The clamp is for -32768, which would come out just
// below -1.
float Stick(Sint16 v, float deadZone) {
    float f = std::clamp(static_cast<float>(v) / 32767.0f, -1.0f, 1.0f);
    if (std::abs(f) < deadZone) return 0.0f;
    // Rescale past the dead zone so the stick still reaches full speed.
    return std::copysign((std::abs(f) - deadZone) / (1.0f - deadZone), f);
}

}  // namespace

InputSystem::InputSystem(World& world) : world_(world) {
    // Its end-of-frame work must follow the virtual layer's edge clearing.
    VirtualInput::Attach(world);
    std::filesystem::path dir = Application::persistentDataPath;
    file_ = dir.empty() ? std::filesystem::path() : dir / "input.json";
    settings_ = InputSettings::LoadOrCreate(file_);
    if (!Application::isHeadless) {
        padsInit_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (!padsInit_) spdlog::warn("input: gamepads unavailable: {}; keyboard, mouse and touch only", SDL_GetError());
        if (SDL_GetNumTouchDevices() > 0) VirtualInput::SetTouchScreen(true);
    }
}

InputSystem::~InputSystem() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
    if (captured_) SDL_SetRelativeMouseMode(SDL_FALSE);
    if (padsInit_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void InputSystem::SetSettings(InputSettings s) {
    settings_ = std::move(s);
    UpdateAxes();
}

void InputSystem::ReleaseAll() {
    // Loops over a copy because Physical erases from held_.
    for (auto names = held_; auto& n : names) Physical(n, false);
    leftStick_ = rightStick_ = glm::vec2(0.0f);
    UpdateAxes();
}

void InputSystem::SetMenuOpen(bool open) {
    if (open == menuOpen_) return;
    if (open) {
        SetCaptured(false);
        ReleaseAll();  // a key held while opening must not keep walking behind the menu
    } else {
        capture_ = nullptr;
        for (auto& n : menuHeld_) VirtualInput::SetButtonUp(n);
        menuHeld_.clear();
        held_.clear();  // keys still down from the menu do not start the game's actions
    }
    menuOpen_ = open;
    // Zeroes the axes on opening. On closing it brings the left stick back at once: its position
    // is still tracked while the menu is open, and a stick held steady sends no new event.
    UpdateAxes();
}

void InputSystem::CaptureNextInput(bool pad, std::function<void(const std::string&)> done) {
    capture_ = std::move(done);
    capturePad_ = pad;
}

// Returns true when the input was used up. An input of the wrong kind, such as a mouse click while
// a pad button is wanted, returns false and leaves the capture waiting; the caller then treats it
// as ordinary input.
bool InputSystem::CapturePhysical(const std::string& name) {
    if (!capture_) return false;
    if (name == "Escape") {
        capture_ = nullptr;
        return true;
    }
    std::string bound = name;
    if (name == "Backspace" || name == "Delete") bound.clear();
    else if (!InputSettings::IsValidPhysical(name) || (name.rfind("Pad ", 0) == 0) != capturePad_) return false;
    // Cleared before the call so that done may start another capture, which would otherwise be
    // wiped afterwards.
    auto done = std::move(capture_);
    capture_ = nullptr;
    done(bound);
    return true;
}

const std::vector<std::string>& InputSystem::MenuButtons() {
    static const std::vector<std::string> names{"MenuUp",     "MenuDown",   "MenuLeft",        "MenuRight",
                                                "MenuNext",   "MenuPrevious", "MenuSubmit",    "MenuCancel",
                                                "MenuPreviousTab", "MenuNextTab"};
    return names;
}

// The menu's fixed keys; true when the name is one of them.
bool InputSystem::MenuKey(const std::string& name, bool down, bool shift) {
    static const std::map<std::string, std::string> fixed{
        {"Up", "MenuUp"}, {"Down", "MenuDown"}, {"Left", "MenuLeft"}, {"Right", "MenuRight"},
        {"Pad dpup", "MenuUp"}, {"Pad dpdown", "MenuDown"}, {"Pad dpleft", "MenuLeft"}, {"Pad dpright", "MenuRight"},
        {"Tab", "MenuNext"}, {"Return", "MenuSubmit"}, {"Keypad Enter", "MenuSubmit"}, {"Space", "MenuSubmit"},
        {"Pad a", "MenuSubmit"}, {"Escape", "MenuCancel"}, {"Pad b", "MenuCancel"},
        {"Pad leftshoulder", "MenuPreviousTab"}, {"Pad rightshoulder", "MenuNextTab"},
    };
    std::string virt;
    // The fixed keys win over the player's "Menu" binding: Tab bound to Menu still gives MenuNext.
    // With the defaults, Pad start is found by the second test and gives MenuCancel.
    if (auto it = fixed.find(name); it != fixed.end()) virt = it->second;
    else if (auto m = settings_.buttons.find("Menu"); m != settings_.buttons.end() && std::find(m->second.begin(), m->second.end(), name) != m->second.end())
        virt = "MenuCancel";
    if (virt.empty()) return false;
    if (virt == "MenuNext" && shift) virt = "MenuPrevious";
    if (down) {
        // One tap per press: menuHeld_ holds the physical name until its release, so a second down
        // in between does nothing.
        if (menuHeld_.insert(name).second) VirtualInput::TapButton(virt);
    } else {
        menuHeld_.erase(name);
    }
    return true;
}

void InputSystem::SetCaptured(bool on) {
    if (on && menuOpen_) return;
    if (captured_ == on) return;
    captured_ = on;
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

void InputSystem::HoldPointerFree(bool on) {
    holdFree_ = on;
    if (on) SetCaptured(false);
    // Ends a touch in progress here, since HandleEvent ends it on button-up only while holdFree_
    // is set.
    if (!on && mouseTouching_) {
        VirtualInput::EndTouch(kMouseTouchId);
        mouseTouching_ = false;
    }
}

void InputSystem::Physical(const std::string& name, bool down) {
    if (name.empty()) return;
    // Asked before the menu, so keys the menu uses, such as Tab, can be bound while it is open.
    // The later release of a captured input finds nothing in held_ and has no effect on the game.
    if (down && capture_ && CapturePhysical(name)) return;
    if (menuOpen_) {
        // The menu's keys only; the game's actions stay released until it closes.
        if (!held_.count(name) || down) {
            MenuKey(name, down, (SDL_GetModState() & KMOD_SHIFT) != 0);
            return;
        }
    }
    bool was = held_.count(name) > 0;
    if (down == was) return;
    if (down) held_.insert(name);
    else held_.erase(name);
    for (auto& [virt, phys] : settings_.buttons) {
        if (std::find(phys.begin(), phys.end(), name) == phys.end()) continue;
        // Counts the inputs that hold this virtual button, so it goes down with the first and up
        // with the last. With 3 and F both on Place, 3 down makes 1 and presses it, F makes 2,
        // letting go of 3 leaves 1, and letting go of F reaches 0 and releases it.
        int& n = virtualHeld_[virt];
        if (down) {
            if (n++ == 0) VirtualInput::SetButtonDown(virt);
        } else if (n > 0 && --n == 0) {
            VirtualInput::SetButtonUp(virt);
        }
    }
    for (auto& [axis, keys] : settings_.axes) {
        bool bound = std::find(keys.positive.begin(), keys.positive.end(), name) != keys.positive.end() ||
                     std::find(keys.negative.begin(), keys.negative.end(), name) != keys.negative.end();
        if (bound) {
            UpdateAxes();
            break;
        }
    }
}

void InputSystem::TapPhysical(const std::string& name) {
    for (auto& [virt, phys] : settings_.buttons)
        if (std::find(phys.begin(), phys.end(), name) != phys.end()) VirtualInput::TapButton(virt);
}

void InputSystem::UpdateAxes() {
    if (menuOpen_) {
        for (auto& [axis, keys] : settings_.axes) VirtualInput::SetAxis(axis, 0.0f);
        return;
    }
    auto any = [&](const std::vector<std::string>& v) {
        return std::any_of(v.begin(), v.end(), [&](const std::string& n) { return held_.count(n) > 0; });
    };
    for (auto& [axis, keys] : settings_.axes) {
        // Opposite keys cancel out. Keys and stick add up before the clamp: D with the stick half
        // right gives 1.5, held to 1, and A with the same stick gives -0.5.
        float v = (any(keys.positive) ? 1.0f : 0.0f) - (any(keys.negative) ? 1.0f : 0.0f);
        if (axis == "Horizontal") v += leftStick_.x;
        if (axis == "Vertical") v += leftStick_.y;
        VirtualInput::SetAxis(axis, std::clamp(v, -1.0f, 1.0f));
    }
}

void InputSystem::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) break;
            auto* ui = world_.FindSystem<ui::UISystem>();
            if (ui && ui->wantsTextInput()) break;  // typing into a field, not playing
            // Escape also goes on to Physical, so one press frees the mouse and works whatever is
            // bound to it.
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) SetCaptured(false);
            Physical(SDL_GetKeyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL also reports touches as mouse events under this id; the finger cases below
            // handle them.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // Has to come before the free-pointer and first-click branches, which leave without
            // calling Physical.
            if (down && capture_ && CapturePhysical(MouseName(e.button.button))) break;
            if (holdFree_ && e.button.button == SDL_BUTTON_LEFT) {
                glm::vec2 p = WindowPointToScreen(e.button.windowID, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                auto* ui = world_.FindSystem<ui::UISystem>();
                if (down && !(ui && ui->IsPointerOverUI(p))) {
                    VirtualInput::BeginTouch(kMouseTouchId, p);
                    mouseTouching_ = true;
                } else if (!down && mouseTouching_) {
                    VirtualInput::EndTouch(kMouseTouchId);
                    mouseTouching_ = false;
                }
                break;
            }
            if (down && !captured_) {
                // The first click into the view only takes the mouse; clicks on the UI stay clicks.
                auto* ui = world_.FindSystem<ui::UISystem>();
                glm::vec2 p = WindowPointToScreen(e.button.windowID, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                if (e.button.button == SDL_BUTTON_LEFT && !VirtualInput::touchScreen() && !(ui && ui->IsPointerOverUI(p)))
                    SetCaptured(true);
                break;
            }
            // A release gets through with the pointer free as well: a button pressed while
            // captured is let go even if Escape freed the mouse in between. The release of the
            // click that only took the mouse is not in held_, and Physical drops it.
            if (captured_ || !down) Physical(MouseName(e.button.button), down);
            break;
        }
        case SDL_MOUSEWHEEL:
            // A notch of the wheel is a tap of whatever is bound to it (turning a shelf being placed);
            // with the pointer free the wheel scrolls the interface instead.
            if (capture_ && e.wheel.y != 0 && CapturePhysical(e.wheel.y > 0 ? "Wheel Up" : "Wheel Down")) break;
            if (captured_ && e.wheel.y != 0) TapPhysical(e.wheel.y > 0 ? "Wheel Up" : "Wheel Down");
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            VirtualInput::SetMousePosition(WindowPointToScreen(e.motion.windowID, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            if (captured_) {
                float s = settings_.mouseSensitivity;
                // SDL's yrel grows downwards, so it is negated to make up positive: moving 10
                // pixels down gives -10 at sensitivity 1, or 10 with invertY.
                float dy = -static_cast<float>(e.motion.yrel) * (settings_.invertY ? -1.0f : 1.0f);
                VirtualInput::AddLookDelta(glm::vec2(static_cast<float>(e.motion.xrel), dy) * s);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            VirtualInput::SetTouchScreen(true);
            glm::vec2 p = TouchPointToScreen(e.tfinger.x, e.tfinger.y);
            int id = FingerPointerId(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) VirtualInput::BeginTouch(id, p);
            else if (e.type == SDL_FINGERMOTION) VirtualInput::MoveTouch(id, p);
            else VirtualInput::EndTouch(id);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // Here which is a device index, but on removal it is the instance id, so pads_ is
            // keyed by the latter.
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                if (pads_.count(id)) SDL_GameControllerClose(pad);
                else pads_[id] = pad, spdlog::info("input: gamepad connected: {}", SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "?");
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
                SDL_GameControllerClose(it->second);
                pads_.erase(it);
                // Clears what the pad may have left pushed or held. Button names carry no pad id,
                // so this lets go of the same buttons on another pad too.
                leftStick_ = rightStick_ = glm::vec2(0.0f);
                UpdateAxes();
                for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
                    if (const char* n = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b)))
                        Physical(std::string("Pad ") + n, false);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const char* n = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.cbutton.button)))
                Physical(std::string("Pad ") + n, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION: {
            float v = Stick(e.caxis.value, settings_.gamepadDeadZone);
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX: leftStick_.x = v; UpdateAxes(); break;
                case SDL_CONTROLLER_AXIS_LEFTY: leftStick_.y = -v; UpdateAxes(); break;  // SDL's y points down
                // Only stored; Run turns it into look motion each frame, since a stick held still
                // sends no events.
                case SDL_CONTROLLER_AXIS_RIGHTX: rightStick_.x = v; break;
                case SDL_CONTROLLER_AXIS_RIGHTY: rightStick_.y = -v; break;
                default: break;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Keys let go in another window are not reported here, so what is held is released
                // now.
                SetCaptured(false);
                for (auto names = held_; auto& n : names) Physical(n, false);
            }
            break;
        default:
            break;
    }
}

void InputSystem::Run(Phase p) {
    if (p != Phase::EndOfFrame) return;
    // The right stick looks continuously: its drag for the next frame.
    if (rightStick_ != glm::vec2(0.0f) && !menuOpen_) {
        // The speed is per second, so the frame time scales it: full deflection at 700 over a 0.02
        // second frame drags 14 pixels.
        glm::vec2 d = rightStick_ * settings_.gamepadLookSpeed * Time::unscaledDeltaTime;
        if (settings_.invertY) d.y = -d.y;
        VirtualInput::AddLookDelta(d);
    }
    // The player's own view only: a menu or loading camera keeps its authored lens.
    if (Camera* cam = Camera::MainOf(world_); cam && cam->transform()->parent()) cam->fieldOfView = settings_.fieldOfView;
}

void HandleSdlEvent(World& world, const SDL_Event& e) {
    auto& input = world.GetSystem<InputSystem>();
    // A click or wheel notch being bound to an action is not also a click on the panel.
    bool binding = input.capturing() && (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEWHEEL);
    // Capturing is read above because this call ends the capture it serves; mouseCaptured is read
    // after it because a click here can change it.
    input.HandleEvent(e);
    // After the bindings: a click that just took the mouse for looking must not also press the UI.
    if (auto* ui = world.FindSystem<ui::UISystem>(); ui && !binding) ForwardPointerToUI(*ui, e, input.mouseCaptured());
}

}  // namespace engine
