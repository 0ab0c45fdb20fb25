#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/reflect/Reflect.h"

namespace engine {

enum class LightType { Spot = 0, Directional = 1, Point = 2 };

// A light source. A directional light shines along its object's forward axis everywhere (the sun
// through the windows); a point light fades out smoothly to nothing at range; a spot light is a
// point light limited to a cone around its forward axis (a lamp under its shade).
class Light : public Behaviour {
public:
    LightType type = LightType::Point;
    glm::vec4 color{1.0f};  // sRGB
    float intensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;       // spot: the full cone, degrees
    float innerSpotAngle = 0.0f;   // spot: full strength inside this cone (0: three quarters of spotAngle)
    bool shadows = false;   // directional lights only
    float shadowStrength = 0.85f;
};

}  // namespace engine

PETSHOP_ENUM(engine::LightType, {0, "Spot"}, {1, "Directional"}, {2, "Point"});
