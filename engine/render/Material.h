#pragma once
#include <string>

#include <glm/glm.hpp>

namespace engine::render {

// Authored (sRGB) colours as the shaders light them.
inline glm::vec3 ToLinear(const glm::vec3& c) { return glm::pow(glm::max(c, glm::vec3(0.0f)), glm::vec3(2.2f)); }

// How a surface looks. Colours are authored in sRGB; the renderer lights in linear space.
struct Material {
    glm::vec4 color{1.0f};              // multiplies the texture; alpha below 1 draws see-through
    std::string texture;                // a procedural texture recipe ("wood", "checker:8") or a .png; "" = none
    glm::vec2 tiling{1.0f};             // texture repeats per metre of surface
    glm::vec2 offset{0.0f};
    glm::vec3 emission{0.0f};           // light the surface gives off itself (lamp shades, screens)
    float smoothness = 0.25f;           // 0 matte .. 1 glossy: the size of highlights
    float specular = 0.3f;              // strength of highlights
};

}  // namespace engine::render
