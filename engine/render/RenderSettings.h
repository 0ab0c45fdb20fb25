#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace engine {

class World;

// The scene's ambient light, fog, sky and exposure; the first active one in the world applies.
class RenderSettings : public Behaviour {
public:
    glm::vec4 ambientSkyColor{0.78f, 0.82f, 0.90f, 1.0f};     // light from above
    glm::vec4 ambientGroundColor{0.52f, 0.44f, 0.36f, 1.0f};  // bounced light from below
    float ambientIntensity = 0.45f;
    bool fog = true;
    glm::vec4 fogColor{0.85f, 0.86f, 0.88f, 1.0f};
    float fogDensity = 0.012f;
    glm::vec4 skyZenithColor{0.45f, 0.65f, 0.90f, 1.0f};
    glm::vec4 skyHorizonColor{0.86f, 0.90f, 0.94f, 1.0f};
    float exposure = 1.0f;
    float vignette = 0.25f;  // darkening toward the corners, 0..1

    static RenderSettings* Find(const World& world);
};

}  // namespace engine
