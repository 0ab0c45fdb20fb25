#include "engine/nav/NavGeometry.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

void NavGeometry::AddTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    int base = static_cast<int>(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    indices.push_back(base);
    indices.push_back(base + 1);
    indices.push_back(base + 2);
}

void NavGeometry::AddBox(const glm::mat4& world, glm::vec3 center, glm::vec3 size) {
    const glm::vec3 h = size * 0.5f;
    // Per face: outward normal n and tangents u, v with cross(u, v) = n, so (c-u-v, c+u-v, c+u+v)
    // winds with its normal outwards (Recast takes cross(b-a, c-a) as the normal).
    struct Face {
        glm::vec3 n, u, v;
    };
    const Face faces[6] = {
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    // A mirroring transform turns every face inside out; swap the winding back.
    const bool mirrored = glm::determinant(glm::mat3(world)) < 0.0f;
    auto place = [&](const glm::vec3& p) { return glm::vec3(world * glm::vec4(p, 1.0f)); };
    for (const Face& f : faces) {
        glm::vec3 c = center + f.n * h;
        glm::vec3 u = f.u * h, v = f.v * h;
        glm::vec3 p0 = place(c - u - v), p1 = place(c + u - v), p2 = place(c + u + v), p3 = place(c - u + v);
        if (mirrored) {
            AddTriangle(p0, p2, p1);
            AddTriangle(p0, p3, p2);
        } else {
            AddTriangle(p0, p1, p2);
            AddTriangle(p0, p2, p3);
        }
    }
    solids.push_back(glm::scale(glm::translate(world, center), size));
}

}  // namespace engine
