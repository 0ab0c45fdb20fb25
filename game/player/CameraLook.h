#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"

// Looking: the camera pitches, the body yaws, driven by the drag in LockAxis.
class CameraLook : public engine::Behaviour {
public:
    float XMove = 0.0f;
    float YMove = 0.0f;
    float XRotation = 0.0f;
    engine::Ref<engine::GameObject> PlayerBody;
    glm::vec2 LockAxis{0.0f};
    float Sensivity = 40.0f;

    void Update() override;
};
