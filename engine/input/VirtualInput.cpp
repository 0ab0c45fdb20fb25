#include "engine/input/VirtualInput.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine {

namespace {

struct ButtonState {
    bool held = false;
    bool down = false;          // pressed since the last frame end
    bool up = false;            // released since the last frame end
    bool releaseAtEnd = false;  // a tap: let go once a frame has seen it held
};

struct State {
    std::map<std::string, ButtonState, std::less<>> buttons;
    std::map<std::string, float, std::less<>> axes;
};

State& S() {
    static State s;
    return s;
}

}  // namespace

void VirtualInput::SetButtonDown(const std::string& name) {
    ButtonState& b = S().buttons[name];
    b.releaseAtEnd = false;
    if (b.held) return;  // already held: no second press edge
    b.held = true;
    b.down = true;
}

void VirtualInput::SetButtonUp(const std::string& name) {
    auto it = S().buttons.find(name);
    if (it == S().buttons.end() || !it->second.held) return;
    it->second.held = false;
    it->second.up = true;
    it->second.releaseAtEnd = false;
}

void VirtualInput::TapButton(const std::string& name) {
    SetButtonDown(name);
    S().buttons[name].releaseAtEnd = true;
}

bool VirtualInput::GetButton(const std::string& name) {
    auto it = S().buttons.find(name);
    return it != S().buttons.end() && it->second.held;
}

bool VirtualInput::GetButtonDown(const std::string& name) {
    auto it = S().buttons.find(name);
    return it != S().buttons.end() && it->second.down;
}

bool VirtualInput::GetButtonUp(const std::string& name) {
    auto it = S().buttons.find(name);
    return it != S().buttons.end() && it->second.up;
}

void VirtualInput::SetAxis(const std::string& name, float value) {
    if (!std::isfinite(value)) value = 0.0f;
    S().axes[name] = std::clamp(value, -1.0f, 1.0f);
}

float VirtualInput::GetAxis(const std::string& name) {
    auto it = S().axes.find(name);
    return it == S().axes.end() ? 0.0f : it->second;
}

void VirtualInput::EndFrame() {
    for (auto& [name, b] : S().buttons) {
        b.down = false;
        b.up = false;
        if (b.releaseAtEnd) {
            // The frame just ended saw the tap held; the next one sees it released.
            b.releaseAtEnd = false;
            b.held = false;
            b.up = true;
        }
    }
}

void VirtualInput::Reset() {
    S().buttons.clear();
    S().axes.clear();
}

void VirtualInput::Attach(World& world) { world.GetSystem<VirtualInputSystem>(); }

}  // namespace engine
