#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Geometry.h"

namespace engine::render {

struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec2 uv{0.0f};
    glm::vec4 color{1.0f};
};

// Triangle geometry on the CPU. Triangles wind so that cross(b - a, c - a) points out of the surface.
// The renderer keeps the GPU copy (vertex array, vertex and index buffers) keyed by id() and
// version(), so a mesh is plain data: it can be built, measured and shared headless.
//
// The procedural shapes are centred on the origin and their UVs run one unit per metre of surface,
// so a material's tiling means "repeats per metre" whatever the shape's size.
class Mesh {
public:
    Mesh();
    // A copy is a new mesh (its own id); assigning over a mesh counts as changing it.
    Mesh(const Mesh& o);
    Mesh(Mesh&& o) noexcept;
    Mesh& operator=(const Mesh& o);
    Mesh& operator=(Mesh&& o) noexcept;

    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;

    std::uint64_t id() const { return id_; }
    std::uint64_t version() const { return version_; }
    // Call after editing vertices or indices so the GPU copy is refreshed.
    void MarkChanged();
    Bounds bounds() const { return bounds_; }
    void RecalculateBounds();
    std::size_t triangleCount() const { return indices.size() / 3; }

    // Adds another mesh carried through a transform, its vertex colours multiplied by tint.
    void Append(const Mesh& other, const glm::mat4& transform = glm::mat4(1.0f), const glm::vec4& tint = glm::vec4(1.0f));
    // Every triangle gets its own corners and face normal: the faceted low-poly look.
    Mesh Flattened() const;
    void SetColor(const glm::vec4& c);

    // fitUV: each face's texture runs 0..1 once instead of one repeat per metre (signs, pictures).
    static Mesh Box(const glm::vec3& size, bool fitUV = false);
    static Mesh Plane(const glm::vec2& size, bool fitUV = false);  // facing +Y, size along x and z
    static Mesh Cylinder(float radius, float height, int segments = 24);
    // A cut cone: the top radius may be 0 (a cone) or anything else (a pot, a lamp shade).
    static Mesh Frustum(float bottomRadius, float topRadius, float height, int segments = 24, bool caps = true);
    static Mesh Cone(float radius, float height, int segments = 24) { return Frustum(radius, 0.0f, height, segments); }
    static Mesh Sphere(float radius, int segments = 24, int rings = 16);
    static Mesh Capsule(float radius, float height, int segments = 24);  // height is end to end
    static Mesh RoundedBox(const glm::vec3& size, float radius, int segments = 3, bool fitUV = false);
    // Scales the UVs so they span 0..1 over the whole mesh.
    void FitUVs();

private:
    std::uint64_t id_;
    std::uint64_t version_ = 1;
    Bounds bounds_;
};

// The shapes a MeshRenderer names in content.
struct PrimitiveDesc {
    std::string shape;            // box, plane, cylinder, cone, sphere, capsule, roundedBox
    glm::vec3 size{1.0f};         // full size along each axis
    int segments = 0;             // 0: the shape's default
    float bevel = 0.0f;           // rounded box corner radius
    float taper = 1.0f;           // cylinder: top radius / bottom radius
    bool flat = false;            // faceted normals
    bool fitUV = false;           // texture spans each face (or the whole round shape) once
    bool operator==(const PrimitiveDesc&) const = default;
};

bool IsPrimitiveShape(const std::string& shape);
const std::vector<std::string>& PrimitiveShapes();
// A cheaper stand-in for a shape seen small: a smooth round shape with half its sides (six at
// least), a rounded box without its rounding. Returns how far, in metres, its surface strays from
// the shape's at most, or a negative number when there is nothing coarser (boxes, planes, faceted
// shapes, whose facets are their look).
float CoarserPrimitive(const PrimitiveDesc& desc, PrimitiveDesc& coarse);

// Builds (once, then shares) the mesh of a primitive; null for an unknown shape.
std::shared_ptr<const Mesh> GetPrimitive(const PrimitiveDesc& desc);

}  // namespace engine::render
