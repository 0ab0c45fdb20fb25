#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/routines/Routine.h"
#include "game/player/FixedTouchField.h"

// The first-person look on the camera: drag (mouse, stick, touch pad) turns the body left and right
// and tilts the camera, smoothed towards a target yaw and pitch. LookAtPosition turns the player
// towards a point for the tutorial; the looking step of the controls tutorial fires from here.
class FirstPersonLook : public engine::Behaviour {
public:
    bool enableMouseLook = true;
    engine::Ref<engine::GameObject> _character;      // the body; unset: the parent
    engine::Ref<FixedTouchField> _touchField;        // used while it is up (touch screens)
    // The look controls' group: while it is hidden (the tutorial has not come to looking yet) the
    // view holds still whatever turns it. Unset: always free.
    engine::Ref<engine::GameObject> _lookControls;
    float sensitivity = 0.15f;                       // degrees per pixel of drag
    float smoothing = 0.03f;                         // seconds to close most of the gap; 0 turns at once
    float pitchLimit = 85.0f;
    // While restricted (during a look-at) input may turn the view only this far from where it was.
    bool restrictLook = false;
    float restrictYaw = 25.0f;
    float restrictPitch = 20.0f;
    float targetYaw = 0.0f;
    float targetPitch = 0.0f;

    // The looking step has fired in this run of the game.
    static inline bool lookTutorialStarted = false;

    void Start() override;
    void Update() override;

    void LookAtPosition(engine::Transform* character, engine::Transform* camera, glm::vec3 position);
    // The same with this look's own body and camera (for scene callbacks and scripts).
    void LookAtTarget(glm::vec3 position);
    // Takes the body's and camera's current rotation as the target (after something turned them).
    void SyncToTransforms();

    bool CheckTutorialStep();
    void TouchTutorialComplete();

private:
    engine::Transform* Character() const;
    engine::Routine CompleteStepAfterWait();
    float restrictYawCentre_ = 0.0f;
    float restrictPitchCentre_ = 0.0f;
};
