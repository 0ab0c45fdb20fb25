/*
 * Keeps one process-wide input state that setters write and game code polls. Button entries hold a
 * level plus two edge flags: the setters raise the edges, and EndFrame drops them along with the
 * look drag. Axes, touches and the mouse position stay as last set across frames. There is no
 * locking, so callers must share one thread.
 */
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
    std::vector<VirtualInput::Touch> touches;
    bool touchScreen = false;
    glm::vec2 mouse{0.0f};
    glm::vec2 look{0.0f};
};

State& S() {
    static State s;
    return s;
}

}  // namespace

void VirtualInput::SetButtonDown(const std::string& name) {
    ButtonState& b = S().buttons[name];
    // A real press during a pending tap takes it over: the button then stays held until
    // SetButtonUp.
    b.releaseAtEnd = false;
    if (b.held) return;  // already held: no second press edge
    b.held = true;
    b.down = true;
}

void VirtualInput::SetButtonUp(const std::string& name) {
    auto it = S().buttons.find(name);
    // Releasing a name that was never pressed, or is already up, adds no entry and raises no edge.
    if (it == S().buttons.end() || !it->second.held) return;
    it->second.held = false;
    // down is left alone, so a press and release within one frame shows both edges although held
    // is false again.
    it->second.up = true;
    it->second.releaseAtEnd = false;
}

void VirtualInput::TapButton(const std::string& name) {
    SetButtonDown(name);
    // Must follow SetButtonDown, which clears this flag. Tapping a button that is already held
    // raises no new press edge but still releases it at the frame end.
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
    // std::clamp would let NaN through. Infinities also become 0 here, not 1 or -1.
    if (!std::isfinite(value)) value = 0.0f;
    S().axes[name] = std::clamp(value, -1.0f, 1.0f);
}

float VirtualInput::GetAxis(const std::string& name) {
    auto it = S().axes.find(name);
    return it == S().axes.end() ? 0.0f : it->second;
}

void VirtualInput::BeginTouch(int fingerId, glm::vec2 position) {
    for (auto& t : S().touches)
        if (t.fingerId == fingerId) {
            // A repeated begin moves the existing touch, so a finger has one entry and keeps its
            // index.
            t.position = position;
            return;
        }
    S().touches.push_back({fingerId, position});
}

void VirtualInput::MoveTouch(int fingerId, glm::vec2 position) {
    for (auto& t : S().touches)
        if (t.fingerId == fingerId) t.position = position;
}

void VirtualInput::EndTouch(int fingerId) {
    auto& v = S().touches;
    // The remaining touches keep their order, but those after the removed one move down an index.
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Touch& t) { return t.fingerId == fingerId; }), v.end());
}

int VirtualInput::touchCount() { return static_cast<int>(S().touches.size()); }

VirtualInput::Touch VirtualInput::GetTouch(int index) {
    if (index < 0 || index >= touchCount()) return {};
    return S().touches[static_cast<std::size_t>(index)];
}

void VirtualInput::SetTouchScreen(bool on) { S().touchScreen = on; }
bool VirtualInput::touchScreen() { return S().touchScreen; }

void VirtualInput::SetMousePosition(glm::vec2 position) { S().mouse = position; }
glm::vec2 VirtualInput::mousePosition() { return S().mouse; }

void VirtualInput::AddLookDelta(glm::vec2 pixels) {
    // One NaN added to the sum would spoil every later delta until EndFrame.
    if (std::isfinite(pixels.x) && std::isfinite(pixels.y)) S().look += pixels;
}
glm::vec2 VirtualInput::lookDelta() { return S().look; }

void VirtualInput::EndFrame() {
    S().look = glm::vec2(0.0f);
    for (auto& [name, b] : S().buttons) {
        // Old edges go first so that the up edge a tap raises below survives into the next frame;
        // the EndFrame after that clears it.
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
    S().touches.clear();
    S().touchScreen = false;
    S().mouse = glm::vec2(0.0f);
    S().look = glm::vec2(0.0f);
}

void VirtualInput::Attach(World& world) { world.GetSystem<VirtualInputSystem>(); }

}  // namespace engine
