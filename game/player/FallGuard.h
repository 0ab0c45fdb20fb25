#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/reflect/Reflect.h"

// A safety net under the world: a body that ever drops far below the floor (through a gap nobody
// closed, or teleported there) is put back where it stood when it woke, inside the shop, with its
// fall stopped, instead of falling for ever.
class FallGuard : public engine::Behaviour {
public:
    float minHeight = -10.0f;     // world y below which the body counts as lost
    glm::vec3 startPoint{0.0f};   // taken from the body's position when it wakes

    void Awake() override;
    void LateUpdate() override;
};
