#pragma once
#include <glm/glm.hpp>

#include "engine/core/Bounds.h"
#include "engine/core/Component.h"

namespace engine {

// A soft dark patch on the floor under a free-standing object (a shelf, a crate), so it sits on
// the floor even where the sun's shadow map misses it. Drawn under the lowest point of the object's
// renderers, over their footprint and a little beyond.
class ContactShadow : public Behaviour {
public:
    glm::vec2 size{0.0f};  // footprint along the object's x and z (metres); 0: the renderers' own
    float opacity = 0.55f;
    float spread = 0.18f;  // metres the soft edge reaches past the footprint

    // The renderers' box in the object's space, measured when first asked.
    const Bounds& footprint() const;
    void Remeasure() { measured_ = false; }

private:
    mutable Bounds local_;
    mutable bool measured_ = false;
};

}  // namespace engine
