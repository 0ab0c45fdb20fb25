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
    settings_ = InputSettings::LoadOrCreate(dir.empty() ? std::filesystem::path() : dir / "input.json");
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

void InputSystem::SetCaptured(bool on) {
    if (captured_ == on) return;
    captured_ = on;
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

void InputSystem::HoldPointerFree(bool on) {
    holdFree_ = on;
    if (on) SetCaptured(false);
    if (!on && mouseTouching_) {
        VirtualInput::EndTouch(kMouseTouchId);
        mouseTouching_ = false;
    }
}

void InputSystem::Physical(const std::string& name, bool down) {
    if (name.empty()) return;
    bool was = held_.count(name) > 0;
    if (down == was) return;
    if (down) held_.insert(name);
    else held_.erase(name);
    for (auto& [virt, phys] : settings_.buttons) {
        if (std::find(phys.begin(), phys.end(), name) == phys.end()) continue;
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
    auto any = [&](const std::vector<std::string>& v) {
        return std::any_of(v.begin(), v.end(), [&](const std::string& n) { return held_.count(n) > 0; });
    };
    for (auto& [axis, keys] : settings_.axes) {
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
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) SetCaptured(false);
            Physical(SDL_GetKeyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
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
            if (captured_ || !down) Physical(MouseName(e.button.button), down);
            break;
        }
        case SDL_MOUSEWHEEL:
            // A notch of the wheel is a tap of whatever is bound to it (turning a shelf being placed);
            // with the pointer free the wheel scrolls the interface instead.
            if (captured_ && e.wheel.y != 0) TapPhysical(e.wheel.y > 0 ? "Wheel Up" : "Wheel Down");
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            VirtualInput::SetMousePosition(WindowPointToScreen(e.motion.windowID, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            if (captured_) {
                float s = settings_.mouseSensitivity;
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
                case SDL_CONTROLLER_AXIS_RIGHTX: rightStick_.x = v; break;
                case SDL_CONTROLLER_AXIS_RIGHTY: rightStick_.y = -v; break;
                default: break;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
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
    if (rightStick_ != glm::vec2(0.0f)) {
        glm::vec2 d = rightStick_ * settings_.gamepadLookSpeed * Time::unscaledDeltaTime;
        if (settings_.invertY) d.y = -d.y;
        VirtualInput::AddLookDelta(d);
    }
    // The player's own view only: a menu or loading camera keeps its authored lens.
    if (Camera* cam = Camera::MainOf(world_); cam && cam->transform()->parent()) cam->fieldOfView = settings_.fieldOfView;
}

void HandleSdlEvent(World& world, const SDL_Event& e) {
    auto& input = world.GetSystem<InputSystem>();
    input.HandleEvent(e);
    // After the bindings: a click that just took the mouse for looking must not also press the UI.
    if (auto* ui = world.FindSystem<ui::UISystem>()) ForwardPointerToUI(*ui, e, input.mouseCaptured());
}

}  // namespace engine
