/*
 * Puts meshes, textures and painted texts on the GPU when first asked for and hands back what the
 * renderer draws with. Mesh and text entries are stamped with the current frame at each request,
 * and EndFrame() deletes those left unused too long; recipe textures stay until Release(). For
 * instanced draws, UploadInstances() has to fill the shared buffer before BindInstanced() points a
 * mesh at its part of it. The GL context must be current throughout.
 */
#include "engine/render/GpuResources.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include <spdlog/spdlog.h>

#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#endif

namespace engine::render {

void GpuResources::EndFrame() {
    // Sweeps on every 120th frame only. A mesh last used at frame 100 survives the sweep at 600,
    // being 500 frames old, and goes at 720.
    if (frame_ % 120 != 0) return;
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (frame_ - it->second.lastUsed > 600) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteVertexArrays(1, &it->second.ivao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            // erase() returns the next entry, so the iterator is advanced in the other branch
            // only. The GL names are deleted first because they are lost with the entry.
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textTextures_.begin(); it != textTextures_.end();) {
        if (frame_ - it->second.lastUsed > 600) {
            if (it->second.id) glDeleteTextures(1, &it->second.id);
            it = textTextures_.erase(it);
        } else {
            ++it;
        }
    }
}

// The pointer stays good while other meshes are uploaded, as unordered_map does not move its
// elements, but not past the sweep or Release() that erases the entry.
GpuMesh* GpuResources::Upload(const Mesh& m) {
    GpuMesh& g = meshes_[m.id()];
    g.lastUsed = frame_;
    if (g.vao && g.version == m.version()) return &g;
    // A changed mesh refills its existing buffers, so both vertex arrays still refer to the right
    // ones and their layout is set up just once.
    const bool fresh = !g.vao;
    if (fresh) {
        glGenVertexArrays(1, &g.vao);
        glGenVertexArrays(1, &g.ivao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    // Bound before the index buffer because that binding is stored in the vertex array; otherwise
    // it would alter whichever array was bound before.
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(Vertex)), m.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)), m.indices.data(), GL_STATIC_DRAW);
    if (fresh) {
        auto attr = [](GLuint i, GLint n, std::size_t off) {
            glEnableVertexAttribArray(i);
            glVertexAttribPointer(i, n, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(off));
        };
        for (GLuint vao : {g.vao, g.ivao}) {
            glBindVertexArray(vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
            attr(0, 3, offsetof(Vertex, position));
            attr(1, 3, offsetof(Vertex, normal));
            attr(2, 2, offsetof(Vertex, uv));
            attr(3, 4, offsetof(Vertex, color));
        }
        // The loop above leaves ivao bound, so these settings land there; swapping its order would
        // put them on the plain array. Divisor 1 advances the attributes once per instance, and
        // BindInstanced() supplies their pointers.
        for (GLuint i = kInstanceAttrib; i < kInstanceAttrib + 5; ++i) {
            glEnableVertexAttribArray(i);
            glVertexAttribDivisor(i, 1);
        }
    }
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(m.indices.size());
    g.version = m.version();
    return &g;
}

void GpuResources::UploadInstances(const std::vector<GpuInstance>& instances) {
    if (!instanceVbo_) glGenBuffers(1, &instanceVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // A fresh store each pass: the driver need not wait for draws still reading the last one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(GpuInstance)), instances.data(), GL_STREAM_DRAW);
}

// Leaves the instanced vertex array bound for the draw that follows. The pointers are set anew
// each time because GL 3.3 draws cannot start at a later instance.
void GpuResources::BindInstanced(const GpuMesh& g, std::size_t firstInstance) {
    glBindVertexArray(g.ivao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // With 80 bytes per instance, firstInstance 10 starts at byte 800: matrix columns at 800, 816,
    // 832 and 848, colour at 864.
    const std::size_t base = firstInstance * sizeof(GpuInstance);
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(kInstanceAttrib + c, 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance),
                              reinterpret_cast<const void*>(base + c * sizeof(glm::vec4)));
    glVertexAttribPointer(kInstanceAttrib + 4, 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance),
                          reinterpret_cast<const void*>(base + offsetof(GpuInstance, color)));
}

GLuint GpuResources::TextureFor(const std::string& recipe) {
    if (recipe.empty()) return 0;
    auto it = textures_.find(recipe);
    if (it != textures_.end()) return it->second;
    std::string err;
    Image img = LoadTexture(recipe, &err);
    GLuint id = 0;
    if (img.empty()) spdlog::error("renderer: texture \"{}\" cannot be made: {}; drawing untextured", recipe, err);
    else id = UploadImage(img, true);
    // Failures are stored as 0 too, so a bad recipe is tried and logged once rather than at every
    // draw.
    textures_.emplace(recipe, id);
    return id;
}

GLuint GpuResources::TextTextureFor(const WorldText::Painted& p) {
    TextTexture& t = textTextures_[p.key];
    t.lastUsed = frame_;
    // Uploaded once per key, so different content needs a different key. An empty image leaves the
    // id 0, and a later call tries again.
    if (!t.id && !p.image.empty()) t.id = UploadImage(p.image, false);
    return t.id;
}

// Expects a non-empty image with four tightly packed bytes per pixel; both callers check for empty
// first.
GLuint GpuResources::UploadImage(const Image& img, bool repeat) {
    GLuint id = 0;
    // GL wants the bottom row first.
    std::vector<std::uint8_t> flipped(img.pixels.size());
    std::size_t row = static_cast<std::size_t>(img.width) * 4;
    // Copies whole rows in reverse: with height 3, row 0 goes to row 2 and row 1 stays.
    for (int y = 0; y < img.height; ++y)
        std::memcpy(&flipped[static_cast<std::size_t>(img.height - 1 - y) * row], &img.pixels[static_cast<std::size_t>(y) * row], row);
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The sRGB format makes sampling return linear colour; alpha is not converted.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Recipe textures repeat so they can be tiled; painted text clamps, so filtering does not
    // bleed one edge into the opposite one.
    GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (maxAnisotropy > 1.0f && settings_.anisotropy > 1)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, std::min(maxAnisotropy, static_cast<float>(settings_.anisotropy)));
    return id;
}

void GpuResources::Release() {
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    // Zeroed so that a later UploadInstances() makes a new buffer instead of using a deleted name.
    instanceVbo_ = 0;
    for (auto& [id, g] : meshes_) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteVertexArrays(1, &g.ivao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    meshes_.clear();
    for (auto& [k, t] : textures_)
        if (t) glDeleteTextures(1, &t);
    textures_.clear();
    for (auto& [k, t] : textTextures_)
        if (t.id) glDeleteTextures(1, &t.id);
    textTextures_.clear();
}

}  // namespace engine::render
