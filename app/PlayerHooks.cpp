/*
 * Fills the driver host with commands that act on the virtual input, the interface and the
 * player's rig. Touches, taps included, share one list: a command puts the pointer down, and the
 * wrapped stepFrame lifts it after the next frame. Look and aim both end in SetView, aim first
 * working out the angles from the camera to its target. The host's stepFrame, player and camera
 * are copied at install time, so they must be set before the call. A command that cannot act fills
 * err and returns false.
 */
#include "app/PlayerHooks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Transform.h"
#include "engine/input/InputSystem.h"
#include "engine/input/TouchControls.h"
#include "engine/input/VirtualInput.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "game/player/CameraLook.h"
#include "game/player/FirstPersonLook.h"

namespace petshop {

namespace {

using engine::GameObject;
using engine::VirtualInput;

// A scripted touch: down now, up once one frame has seen it held.
struct PendingTouch {
    int id;
    glm::vec2 pos;
};

// Angles are in degrees. Yaw turns the whole body and pitch tilts only the camera, in its local
// space, so the two do not mix. The transforms are set before the look components are synced,
// since those take their state from them.
void SetView(engine::World& world, GameObject* body, GameObject* cam, float yaw, float pitch) {
    body->transform()->SetRotation(engine::Transform::Euler({0.0f, yaw, 0.0f}));
    if (cam && cam != body) cam->transform()->SetLocalRotation(engine::Transform::Euler({pitch, 0.0f, 0.0f}));
    // Whatever look is on the rig continues from the new view instead of pulling back.
    for (auto* look : world.FindObjectsOfType<FirstPersonLook>(true)) look->SyncToTransforms();
    for (auto* look : world.FindObjectsOfType<CameraLook>(true)) look->XRotation = std::clamp(pitch, -90.0f, 90.0f);
}

// Where aim and tap point at: the centre of the object's collider (or of its first child's), else
// its position.
glm::vec3 PlayerAimPoint(GameObject* go) {
    if (auto* c = go->GetComponent<engine::Collider>()) return c->bounds().center;
    if (auto* c = go->GetComponentInChildren<engine::Collider>(true)) return c->bounds().center;
    return go->transform()->position();
}

// Moves the body; the character controller moves on from wherever its transform is.
void PlayerTeleport(GameObject* body, glm::vec3 position) {
    body->transform()->SetPosition(position);
    engine::Physics::SyncTransforms();
}

}  // namespace

void InstallPlayerHooks(engine::automation::DriverHost& host, engine::World& world) {
    // Shared ownership, because the lambdas holding the list live on inside the host after this
    // function returns.
    auto pending = std::make_shared<std::vector<PendingTouch>>();
    auto player = host.player;
    auto camera = host.camera;

    // A touch ends where it began. Clearing the list keeps it from being released again next frame
    // and frees its id.
    auto release = [&world, pending] {
        auto* ui = world.FindSystem<engine::ui::UISystem>();
        for (auto& t : *pending) {
            if (ui) ui->PointerUp(t.id, t.pos);
            VirtualInput::EndTouch(t.id);
        }
        pending->clear();
    };
    auto step = host.stepFrame;
    // Runs the copied step, not host.stepFrame, which by now is this very lambda and would call
    // itself without end.
    host.stepFrame = [step, release] {
        step();
        release();
    };

    auto touchAt = [&world, pending](glm::vec2 screen) {
        // The lowest id not in use: two touches before one frame get 0 and 1, and after that frame
        // the next one gets 0 again.
        int id = 0;
        while (std::any_of(pending->begin(), pending->end(), [&](const PendingTouch& t) { return t.id == id; })) ++id;
        if (!VirtualInput::touchScreen()) {
            // The first touch reveals the on-screen controls, in time to receive it.
            VirtualInput::SetTouchScreen(true);
            for (auto* tc : world.FindObjectsOfType<engine::TouchControls>(true)) tc->Apply();
        }
        VirtualInput::BeginTouch(id, screen);
        auto& ui = world.GetSystem<engine::ui::UISystem>();
        ui.PointerDown(id, screen);
        pending->push_back({id, screen});
    };

    host.key = [&world](const std::string& name, int action, std::string& err) {
        // A binding waiting for its input takes the key as the physical one pressed ("T", "Pad x").
        if (auto* input = world.FindSystem<engine::InputSystem>(); input && input->capturing() && action != 1) {
            if (input->CapturePhysical(name)) return true;
            err = "'" + name + "' cannot be bound there";
            return false;
        }
        // Action 0 presses and 1 lets go; other values tap. A release comes here even during a
        // capture, so a button pressed earlier can still be let go.
        if (action == 0) VirtualInput::SetButtonDown(name);
        else if (action == 1) VirtualInput::SetButtonUp(name);
        else VirtualInput::TapButton(name);
        return true;
    };
    host.stick = [](float h, float v, std::string&) {
        VirtualInput::SetAxis("Horizontal", h);
        VirtualInput::SetAxis("Vertical", v);
        return true;
    };
    host.drag = [](float dx, float dy, std::string&) {
        VirtualInput::AddLookDelta({dx, dy});
        return true;
    };
    host.look = [&world, player, camera](float yaw, float pitch, std::string& err) {
        GameObject* body = player ? player() : nullptr;
        if (!body) {
            err = "there is no player yet";
            return false;
        }
        SetView(world, body, camera ? camera() : nullptr, yaw, pitch);
        return true;
    };
    host.aim = [&world, player, camera](GameObject* target, std::string& err) {
        GameObject* body = player ? player() : nullptr;
        GameObject* cam = camera ? camera() : nullptr;
        if (!body || !cam) {
            err = "there is no player camera yet";
            return false;
        }
        // Measured from the camera, not the body, so the view's centre lands on the target
        // whatever the camera's height.
        glm::vec3 d = PlayerAimPoint(target) - cam->transform()->position();
        float flat = std::sqrt(d.x * d.x + d.z * d.z);
        if (flat < 1e-5f && std::abs(d.y) < 1e-5f) {
            err = "the target is at the camera";
            return false;
        }
        // Yaw 0 faces +z and 90 faces +x. A target straight above or below has no direction on the
        // ground, so the body keeps its yaw. With d = (2, -2, 0), yaw is 90, flat is 2 and pitch
        // is 45, looking down.
        float yaw = flat < 1e-5f ? body->transform()->eulerAngles().y : glm::degrees(std::atan2(d.x, d.z));
        float pitch = -glm::degrees(std::atan2(d.y, flat));  // positive looks down
        SetView(world, body, cam, yaw, pitch);
        return true;
    };
    host.teleport = [player](glm::vec3 p, std::string& err) {
        GameObject* body = player ? player() : nullptr;
        if (!body) {
            err = "there is no player yet";
            return false;
        }
        PlayerTeleport(body, p);
        return true;
    };
    // The position comes as fractions of the screen: (0.5, 0.5) at 1280x720 touches (640, 360).
    host.touch = [touchAt](glm::vec2 v, std::string&) {
        touchAt({v.x * engine::Screen::width, v.y * engine::Screen::height});
        return true;
    };
    host.tap = [&world, touchAt](GameObject* target, std::string& err) {
        if (auto* rt = target->GetComponent<engine::ui::RectTransform>()) {
            // Layout is refreshed before the centre is read, so a tap sent between frames uses the
            // element's current place.
            world.GetSystem<engine::ui::UISystem>().UpdateLayout();
            touchAt(rt->screenCenter());
            return true;
        }
        engine::Camera* cam = engine::Camera::MainOf(world);
        if (!cam) {
            err = "no camera to see '" + target->name + "'";
            return false;
        }
        glm::vec3 s = cam->WorldToScreenPoint(PlayerAimPoint(target));
        if (s.z <= 0.0f) {
            err = "'" + target->name + "' is behind the camera";
            return false;
        }
        touchAt({s.x, s.y});
        return true;
    };
}

}  // namespace petshop
