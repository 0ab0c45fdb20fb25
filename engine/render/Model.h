#pragma once
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine::render {

// One mesh of a composed model, placed relative to the model's origin.
struct ModelPart {
    std::string name;
    std::shared_ptr<const Mesh> mesh;
    Material material;
    glm::mat4 transform{1.0f};
};

// A model composed of meshes with their own materials and local poses (furniture, animals); a
// MeshRenderer draws it in one go.
class Model {
public:
    std::vector<ModelPart> parts;

    ModelPart& Add(std::string name, std::shared_ptr<const Mesh> mesh, const Material& material,
                   const glm::mat4& transform = glm::mat4(1.0f));
    // A primitive at a position, rotation (Euler degrees, the Transform's convention) and scale.
    ModelPart& AddPrimitive(std::string name, const PrimitiveDesc& shape, const Material& material,
                            const glm::vec3& position = glm::vec3(0.0f), const glm::vec3& eulerDegrees = glm::vec3(0.0f),
                            const glm::vec3& scale = glm::vec3(1.0f));
    ModelPart* Find(const std::string& name);
    Bounds bounds() const;

    static glm::mat4 Pose(const glm::vec3& position, const glm::vec3& eulerDegrees = glm::vec3(0.0f),
                          const glm::vec3& scale = glm::vec3(1.0f));
};

}  // namespace engine::render
