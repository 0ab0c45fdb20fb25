#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <unordered_map>

#include <glm/glm.hpp>

#include "engine/render/GL.h"
#include "engine/render/WorldText.h"

namespace engine::render {

class Mesh;
struct RendererSettings;

// Per-instance data of an instanced draw: the model matrix (attributes 4-7) and the linear colour (8).
struct GpuInstance {
    glm::mat4 model;
    glm::vec4 color;
};
inline constexpr GLuint kInstanceAttrib = 4;

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLuint ivao = 0;  // the same buffers plus per-instance attributes, read from the instance buffer
    GLsizei count = 0;
    std::uint64_t version = 0;
    long lastUsed = 0;
};

// What the renderer keeps on the GPU between frames: each mesh's buffers (uploaded again when the
// mesh changes), a texture per recipe and per painted text. Meshes and texts nobody drew for a while
// are given back.
class GpuResources {
public:
    // Reads the anisotropy setting at each upload, so a change applies to textures made after it.
    explicit GpuResources(const RendererSettings& settings) : settings_(settings) {}

    float maxAnisotropy = 0.0f;  // the driver's limit; 0 without the extension

    void BeginFrame() { ++frame_; }
    // Every couple of seconds, what went unused for ten or so is released.
    void EndFrame();

    GpuMesh* Upload(const Mesh& m);
    // Instanced draws: the frame's instances go up in one buffer per pass; a draw points the
    // mesh's instanced vertex array at its slice of it.
    void UploadInstances(const std::vector<GpuInstance>& instances);
    void BindInstanced(const GpuMesh& g, std::size_t firstInstance);
    GLuint TextureFor(const std::string& recipe);  // 0 when the recipe is empty or fails
    GLuint TextTextureFor(const WorldText::Painted& p);
    void Release();  // every GL object, while the context is still current

private:
    struct TextTexture {
        GLuint id = 0;
        long lastUsed = 0;
    };

    GLuint UploadImage(const Image& img, bool repeat);

    const RendererSettings& settings_;
    GLuint instanceVbo_ = 0;
    long frame_ = 0;
    std::unordered_map<std::uint64_t, GpuMesh> meshes_;
    std::unordered_map<std::string, GLuint> textures_;  // 0: failed, drawn untextured
    std::unordered_map<std::string, TextTexture> textTextures_;  // by the painted text's key
};

}  // namespace engine::render
