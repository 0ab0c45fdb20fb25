/*
 * Assembles models from posed meshes: AddPrimitive turns a shape and pose into arguments for Add,
 * and bounds() merges the boxes of the placed parts.
 */
#include "engine/render/Model.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Transform.h"

namespace engine::render {

ModelPart& Model::Add(std::string name, std::shared_ptr<const Mesh> mesh, const Material& material, const glm::mat4& transform) {
    parts.push_back(ModelPart{std::move(name), std::move(mesh), material, transform});
    // Refers into the parts vector, so a later Add may reallocate and leave it dangling.
    return parts.back();
}

ModelPart& Model::AddPrimitive(std::string name, const PrimitiveDesc& shape, const Material& material,
                               const glm::vec3& position, const glm::vec3& eulerDegrees, const glm::vec3& scale) {
    return Add(std::move(name), GetPrimitive(shape), material, Pose(position, eulerDegrees, scale));
}

ModelPart* Model::Find(const std::string& name) {
    for (ModelPart& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

Bounds Model::bounds() const {
    bool any = false;
    Bounds b;
    for (const ModelPart& p : parts) {
        if (!p.mesh) continue;
        Bounds pb = p.mesh->bounds().Transformed(p.transform);
        // The first box replaces the default one, which is returned only when no part has a mesh.
        if (!any) b = pb;
        else b.Encapsulate(pb);
        any = true;
    }
    return b;
}

glm::mat4 Model::Pose(const glm::vec3& position, const glm::vec3& eulerDegrees, const glm::vec3& scale) {
    // Points are scaled, then rotated, then moved: unrotated, scale 2 at x = 1 takes x = 1 to 3.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(Transform::Euler(eulerDegrees));
    return glm::scale(m, scale);
}

}  // namespace engine::render
