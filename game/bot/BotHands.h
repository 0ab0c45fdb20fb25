#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/bot/SceneCache.h"

class FirstPersonLook;

// The bot's hands on the same controls a person has: virtual keys and buttons, the walking axes,
// the look drag, touches on the screen and clicks on interface buttons. Keys, drags and touches
// are held back until just before the next frame, so every reader in that frame sees the press
// once, exactly as with a key pressed between two frames.
class BotHands {
public:
    BotHands(engine::World& world, SceneLookup& scene) : world_(world), scene_(scene) {}

    void Tap(const std::string& key);
    void Press(const std::string& key);
    void Release(const std::string& key);
    void Walk(float forward, float sideways = 0.0f);
    void Stop() { Walk(0.0f, 0.0f); }

    // Turns the view towards a yaw and pitch (degrees; positive pitch looks down) by dragging,
    // at most maxDegreesPerSecond. Cleared by StopTurning or once reached.
    void TurnTo(float yaw, float pitch);
    void StopTurning() { turning_ = false; }
    bool turning() const { return turning_; }
    // Where the view is being turned to now (the look's own target), and the yaw and pitch that
    // put the centre of the view on a world point from the camera.
    bool ViewTarget(float& yaw, float& pitch) const;
    static void YawPitchTowards(glm::vec3 from, glm::vec3 to, float& yaw, float& pitch);

    // A finger down on the screen for one frame (screen pixels from the bottom left).
    void TouchScreen(glm::vec2 pixels);
    // A touch where a scene object appears; false when it is behind the camera.
    bool TouchObject(engine::GameObject* go);
    // A touch on an interface element at a point of its rectangle (0..1 from its bottom left).
    bool TouchElement(engine::GameObject* element, glm::vec2 at);
    // Presses an interface button as the pointer would; false unless it is shown and takes clicks.
    bool Click(engine::GameObject* buttonObject);

    // The frame loop calls these around every frame.
    void BeforeFrame(float dt);
    void AfterFrame();
    // Lets go of everything (the run ends).
    void ReleaseAll();

    float maxDegreesPerSecond = 480.0f;

private:
    FirstPersonLook* Look() const;
    struct Op {
        enum class Kind { Tap, Press, Release } kind;
        std::string key;
    };
    engine::World& world_;
    SceneLookup& scene_;
    std::vector<Op> ops_;
    std::vector<glm::vec2> touches_;
    std::vector<int> liveTouches_;
    std::vector<glm::vec2> liveTouchPositions_;
    std::vector<std::string> held_;
    bool turning_ = false;
    float goalYaw_ = 0.0f, goalPitch_ = 0.0f;
};
