#pragma once
#include <memory>
#include <string>

#include "engine/render/Texture.h"

namespace engine {
class World;
class Camera;
}  // namespace engine

namespace engine::render {

struct RenderStats {
    int drawCalls = 0;
    int culled = 0;       // renderers outside the view volume
    int occluded = 0;     // parts in view but wholly behind solid boxes
    long triangles = 0;
    long shadowTriangles = 0;  // drawn into the shadow maps this frame
    int pointLights = 0;  // lights used this frame
    bool shadows = false;
    bool shadowMapRedrawn = false;  // false when nothing that casts a shadow moved
    bool keptShadowRedrawn = false; // the map of what keeps still too, not only of what moves
};

struct RendererSettings {
    int msaaSamples = -1;      // -1: 4 on a GPU, none on a software rasteriser; clamped to the driver's limit
    int shadowMapSize = 2048;  // 0 = no sun shadows
    int anisotropy = -1;       // -1: 4 on a GPU, off on a software rasteriser
    // How far (pixels) a coarse stand-in may stray from its shape where it is drawn instead;
    // -1: half a pixel on a GPU, one on a software rasteriser.
    float lodPixels = -1.0f;
    // Parts wholly behind solid boxes (shelf bodies, walls) are left out of the frame.
    bool occlusionCulling = true;
};

// Draws a world from its main camera: the sun's shadow map, every active MeshRenderer lit by the
// sun, the point lights and hemisphere ambient, the sky behind, see-through surfaces last. Needs a
// current GL 3.3 core context; the window platform owns the only one. Headless runs never make a
// Renderer, so nothing here is touched without a window.
//
// A frame draws into the renderer's own (multisampled) target, which keeps the finished picture:
//   BeginFrame(w, h); RenderWorld(world); <UI draws on top>; EndFrame() copies it to the window.
// ReadFrame reads that picture back at any time, so a screenshot is the frame the player saw.
// A camera whose background colour is see-through (alpha below 1) clears to it and gets no sky,
// so the picture can be laid over something else (the interface's product pictures).
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool Init(const RendererSettings& settings = {}, std::string* error = nullptr);
    void Shutdown();  // frees every GL object while the context is still current
    bool ready() const;

    void BeginFrame(int width, int height);
    void RenderWorld(World& world);
    void RenderWorld(World& world, Camera* camera);
    void EndFrame(unsigned targetFramebuffer = 0);
    bool ReadFrame(Image& out);

    const RenderStats& stats() const;
    RendererSettings& settings();
    int msaaSamples() const;  // what the frame target really uses
    bool softwareRasterizer() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::render
