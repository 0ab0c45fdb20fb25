/*
 * Queues the bot's key presses and touches and plays them into VirtualInput and the UI system at
 * the frame boundary. BeforeFrame sends the queued keys in order, drags the view one step towards
 * the goal set by TurnTo, then puts the fingers down; AfterFrame lifts them, so the two have to
 * run as a pair around a frame. Walking axes and button clicks skip the queue and take effect at
 * the call.
 */
#include "game/bot/BotHands.h"

#include <algorithm>
#include <cmath>

#include "engine/input/VirtualInput.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "game/player/FirstPersonLook.h"

using engine::VirtualInput;

namespace {

// Brings a difference of angles into -180 up to but not including 180, so a turn takes the short
// way round: from -170 to 170 the raw 340 becomes 520, then 160, then -20.
float Wrap180(float a) {
    a = std::fmod(a + 180.0f, 360.0f);
    if (a < 0.0f) a += 360.0f;
    return a - 180.0f;
}

}  // namespace

void BotHands::Tap(const std::string& key) { ops_.push_back({Op::Kind::Tap, key}); }
void BotHands::Press(const std::string& key) { ops_.push_back({Op::Kind::Press, key}); }
void BotHands::Release(const std::string& key) { ops_.push_back({Op::Kind::Release, key}); }

void BotHands::Walk(float forward, float sideways) {
    VirtualInput::SetAxis("Vertical", std::clamp(forward, -1.0f, 1.0f));
    VirtualInput::SetAxis("Horizontal", std::clamp(sideways, -1.0f, 1.0f));
}

void BotHands::TurnTo(float yaw, float pitch) {
    goalYaw_ = yaw;
    goalPitch_ = std::clamp(pitch, -80.0f, 80.0f);
    turning_ = true;
}

FirstPersonLook* BotHands::Look() const { return scene_.One<FirstPersonLook>(); }

bool BotHands::ViewTarget(float& yaw, float& pitch) const {
    FirstPersonLook* look = Look();
    if (!look) return false;
    yaw = look->targetYaw;
    pitch = look->targetPitch;
    return true;
}

void BotHands::YawPitchTowards(glm::vec3 from, glm::vec3 to, float& yaw, float& pitch) {
    glm::vec3 d = to - from;
    float flat = std::sqrt(d.x * d.x + d.z * d.z);
    // Yaw is 0 along +z and 90 along +x. A point straight above or below has no heading, so the
    // caller's yaw stays as it was.
    if (flat > 1e-5f) yaw = glm::degrees(std::atan2(d.x, d.z));
    // Positive pitch looks down, hence the minus: a point 1 below and 1 ahead gives 45.
    pitch = -glm::degrees(std::atan2(d.y, std::max(flat, 1e-5f)));
}

void BotHands::TouchScreen(glm::vec2 pixels) { touches_.push_back(pixels); }

bool BotHands::TouchObject(engine::GameObject* go) {
    engine::Camera* cam = engine::Camera::MainOf(world_);
    if (!go || !cam) return false;
    glm::vec3 p = go->transform()->position();
    if (auto* c = go->GetComponent<engine::Collider>()) p = c->bounds().center;
    else if (auto* cc = go->GetComponentInChildren<engine::Collider>(true)) p = cc->bounds().center;
    glm::vec3 s = cam->WorldToScreenPoint(p);
    if (s.z <= 0.0f) return false;
    TouchScreen({s.x, s.y});
    return true;
}

bool BotHands::TouchElement(engine::GameObject* go, glm::vec2 at) {
    if (!go || !go->activeInHierarchy()) return false;
    auto* rt = go->GetComponent<engine::ui::RectTransform>();
    if (!rt) return false;
    // The rectangle is read straight after this, and an element just shown or moved could still
    // have its old one.
    world_.GetSystem<engine::ui::UISystem>().UpdateLayout();
    const engine::ui::Rect& r = rt->screenRect();
    TouchScreen(r.min + r.size() * at);
    return true;
}

bool BotHands::Click(engine::GameObject* go) {
    if (!go || !go->activeInHierarchy()) return false;
    auto* button = go->GetComponent<engine::ui::Button>();
    if (!button || !button->IsInteractable()) return false;
    button->Click();
    return true;
}

void BotHands::BeforeFrame(float dt) {
    for (const Op& op : ops_) {
        switch (op.kind) {
            case Op::Kind::Tap: VirtualInput::TapButton(op.key); break;
            case Op::Kind::Press:
                VirtualInput::SetButtonDown(op.key);
                // A key pressed twice is listed once, so ReleaseAll lets it go once.
                if (std::find(held_.begin(), held_.end(), op.key) == held_.end()) held_.push_back(op.key);
                break;
            case Op::Kind::Release:
                VirtualInput::SetButtonUp(op.key);
                held_.erase(std::remove(held_.begin(), held_.end(), op.key), held_.end());
                break;
        }
    }
    ops_.clear();

    if (turning_) {
        FirstPersonLook* look = Look();
        // Without a usable look the goal is kept and the turn waits. Zero sensitivity must not get
        // through, as the drag is divided by it.
        if (look && look->enableMouseLook && look->sensitivity > 0.0f) {
            // At 480 degrees a second and a frame of 0.02 s the step is 9.6 degrees, so a 20
            // degree turn needs at least three frames of dragging.
            float step = maxDegreesPerSecond * dt;
            float dyaw = std::clamp(Wrap180(goalYaw_ - look->targetYaw), -step, step);
            float dpitch = std::clamp(goalPitch_ - look->targetPitch, -step, step);
            if (std::abs(dyaw) < 0.01f && std::abs(dpitch) < 0.01f) turning_ = false;
            else VirtualInput::AddLookDelta({dyaw / look->sensitivity, -dpitch / look->sensitivity});
        }
    }

    if (touches_.empty()) return;
    auto& ui = world_.GetSystem<engine::ui::UISystem>();
    for (glm::vec2 p : touches_) {
        // Takes the lowest free id: three touches queued for one frame get 0, 1 and 2.
        int id = 0;
        while (std::find(liveTouches_.begin(), liveTouches_.end(), id) != liveTouches_.end()) ++id;
        VirtualInput::BeginTouch(id, p);
        ui.PointerDown(id, p);
        liveTouches_.push_back(id);
        liveTouchPositions_.push_back(p);
    }
    touches_.clear();
}

void BotHands::AfterFrame() {
    if (liveTouches_.empty()) return;
    auto* ui = world_.FindSystem<engine::ui::UISystem>();
    for (std::size_t i = 0; i < liveTouches_.size(); ++i) {
        if (ui) ui->PointerUp(liveTouches_[i], liveTouchPositions_[i]);
        VirtualInput::EndTouch(liveTouches_[i]);
    }
    liveTouches_.clear();
    liveTouchPositions_.clear();
}

void BotHands::ReleaseAll() {
    // Sent directly instead of through ops_, as no BeforeFrame may follow the end of the run.
    for (const std::string& key : held_) VirtualInput::SetButtonUp(key);
    held_.clear();
    ops_.clear();
    Stop();
    turning_ = false;
}
