#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace engine {

// A coloured rim around the object's MeshRenderers (its children's too) while enabled: how the
// game shows what the player is pointing at. Drawn around the silhouette only, hidden behind
// whatever stands in front, a fixed number of pixels wide at any distance.
class Outline : public Behaviour {
public:
    glm::vec4 color{1.0f, 0.86f, 0.3f, 1.0f};  // sRGB
    float width = 3.0f;                         // pixels
};

}  // namespace engine
