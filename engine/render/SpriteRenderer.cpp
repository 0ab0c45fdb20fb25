/*
 * Makes the shared quad that sprites are drawn on and the matrix that places it, and lists the
 * component's four fields by name for reflection.
 */
#include "engine/render/SpriteRenderer.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/reflect/Reflect.h"

namespace engine {

namespace render {

std::shared_ptr<const Mesh> SpriteQuad() {
    // Built on the first call and shared by every later one, hence const.
    static const std::shared_ptr<const Mesh> quad = [] {
        auto m = std::make_shared<Mesh>();
        const glm::vec3 n(0.0f, 0.0f, -1.0f);
        m->vertices = {{{-0.5f, -0.5f, 0.0f}, n, {0.0f, 0.0f}, glm::vec4(1.0f)},
                       {{-0.5f, 0.5f, 0.0f}, n, {0.0f, 1.0f}, glm::vec4(1.0f)},
                       {{0.5f, 0.5f, 0.0f}, n, {1.0f, 1.0f}, glm::vec4(1.0f)},
                       {{0.5f, -0.5f, 0.0f}, n, {1.0f, 0.0f}, glm::vec4(1.0f)}};
        m->indices = {0, 1, 2, 0, 2, 3};
        m->RecalculateBounds();
        return std::shared_ptr<const Mesh>(m);
    }();
    return quad;
}

glm::mat4 SpriteMatrix(const glm::mat4& objectToWorld, const glm::vec2& size, bool billboard, const glm::mat4& cameraToWorld) {
    glm::mat4 m = objectToWorld;
    if (billboard) {
        // Keep the object's position and scale, take the camera's axes.
        glm::vec3 scale(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2])));
        glm::mat4 r(1.0f);
        // Normalising drops any scale in the camera's matrix, so the object's own axis lengths
        // alone size the billboard.
        for (int i = 0; i < 3; ++i) r[i] = glm::vec4(glm::normalize(glm::vec3(cameraToWorld[i])) * scale[i], 0.0f);
        r[3] = m[3];
        m = r;
    }
    // Applied before the pose: size (2, 1) stretches the quad to x -1..1 and y -0.5..0.5 in its
    // own axes.
    return glm::scale(m, glm::vec3(size, 1.0f));
}

}  // namespace render

PETSHOP_REFLECT(SpriteRenderer) {
    using S = SpriteRenderer;
    t.Field("sprite", &S::sprite);
    t.Field("color", &S::color);
    t.Field("size", &S::size);
    t.Field("billboard", &S::billboard);
}

}  // namespace engine
