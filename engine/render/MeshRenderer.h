#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/render/Geometry.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Model.h"

namespace engine {

// Draws a shape with a material at its object's transform. Content names a primitive
// ("box", "plane", "cylinder", "cone", "sphere", "capsule", "roundedBox") with its full size, so
// a box needs no scaling and its texture keeps one repeat per metre; code may hand in its own mesh
// or a composed model instead.
class MeshRenderer : public Behaviour {
public:
    std::string mesh = "box";
    glm::vec3 size{1.0f};      // full extent along the local axes
    glm::vec3 center{0.0f};    // where the shape's middle sits in the object's space
    int segments = 0;          // round shapes: sides around (0: smooth default)
    float bevel = 0.0f;        // roundedBox: corner radius
    float taper = 1.0f;        // cylinder: top radius over bottom radius
    bool flatShading = false;  // faceted low-poly normals
    bool fitTexture = false;   // the texture spans each face once (signs, pictures) instead of per metre
    render::Material material;
    bool castShadows = true;
    bool receiveShadows = true;

    // Geometry from code: a mesh drawn with material, or a model whose parts keep their own
    // materials (their colours multiplied by material.color). Either wins over the named shape.
    std::shared_ptr<const render::Mesh> customMesh;
    std::shared_ptr<const render::Model> model;

    // A cheaper stand-in for customMesh when it is small on screen, and how far (metres) its
    // surface strays from customMesh's at most (MeshBatch makes one for the goods it merges).
    std::shared_ptr<const render::Mesh> lodMesh;
    float lodError = 0.0f;

    // The mesh drawn for the named shape or customMesh (built on first use, shared between equals).
    std::shared_ptr<const render::Mesh> sharedMesh() const;
    // The stand-in drawn instead where `error` (metres) comes to under half a pixel or so (see
    // RendererSettings::lodPixels): lodMesh with customMesh, a coarser primitive for a named shape;
    // null when there is none.
    std::shared_ptr<const render::Mesh> coarseMesh(float& error) const;
    render::PrimitiveDesc primitive() const;
    Bounds localBounds() const;  // in the object's space
    Bounds bounds() const;       // in world space
    glm::mat4 meshMatrix() const;  // object's world matrix with the centre offset

private:
    mutable render::PrimitiveDesc cachedDesc_;
    mutable std::shared_ptr<const render::Mesh> cachedMesh_;
    mutable std::shared_ptr<const render::Mesh> cachedCoarse_;
    mutable float cachedCoarseError_ = -1.0f;
};

}  // namespace engine
