#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace engine {

// A textured quad in the world (decals, signs, icons): centred on the object, in its x/y plane,
// seen from behind its forward axis the way a picture hangs on a wall. Alpha-blended and drawn
// with the see-through surfaces.
class SpriteRenderer : public Behaviour {
public:
    std::string sprite;       // a texture recipe ("paw") or an image file under the content folder
    glm::vec4 color{1.0f};    // tint, sRGB; alpha fades the whole sprite
    glm::vec2 size{1.0f};     // metres
    bool billboard = false;   // turn to face the camera every frame
};

namespace render {
// The unit quad sprites and world text are drawn on: -0.5..0.5 in x and y, facing -z, uv 0..1.
std::shared_ptr<const Mesh> SpriteQuad();
// Where a quad of the given size is drawn: the object's pose, or for a billboard its position
// turned to the camera's rotation (so it faces the view squarely), then scaled.
glm::mat4 SpriteMatrix(const glm::mat4& objectToWorld, const glm::vec2& size, bool billboard,
                       const glm::mat4& cameraToWorld);
}  // namespace render

}  // namespace engine
