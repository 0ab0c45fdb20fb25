#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <tuple>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/ContactShadow.h"
#include "engine/render/GpuResources.h"
#include "engine/render/HeldInView.h"
#include "engine/render/Light.h"
#include "engine/render/MeshBatch.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Occlusion.h"
#include "engine/render/Outline.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Shader.h"
#include "engine/render/ShadowCache.h"
#include "engine/render/ShaderSources.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/WorldText.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#endif

namespace engine::render {

namespace {

// Below this many pixels of radius on screen a part is not drawn.
constexpr float kMinPixelRadius = 1.0f;
// A renderer's coarse stand-in is drawn where it strays from the real shape by less than this many
// pixels (RendererSettings::lodPixels); the sun's shadow map takes it wherever it strays under a
// centimetre (finer than its texels).
constexpr float kLodPixels = 0.5f;
// A software rasteriser pays for every triangle on its main thread: there the stand-ins come in
// from a pixel, which still does not show.
constexpr float kSoftwareLodPixels = 1.0f;
constexpr float kShadowLodError = 0.01f;
constexpr float kShadowMinTexels = 1.5f;

struct DrawItem {
    const Mesh* mesh;
    const Mesh* shadowMesh;  // what the shadow map draws for it
    const Material* material;
    glm::vec4 tint;
    glm::mat4 model;
    bool castShadows;
    bool receiveShadows;
    bool visible;  // false: out of view, kept only to throw its shadow into view
    float depth;   // along the camera's forward axis
    bool sprite = false;  // a SpriteRenderer or WorldText quad
    GLuint texture = 0;   // drawn with this instead of the material's texture (painted text)
    const void* owner = nullptr;  // the renderer it comes from
    bool closed = false;          // a named solid shape: no open edges, so its faces away from the sun hide nothing
};

// Everything about a draw but its pose and colour: items alike in this share one instanced draw.
struct Look {
    std::uint64_t mesh = 0;
    GLuint texture = 0;
    bool mirrored = false, receiveShadows = true, sprite = false, closed = false;
    glm::vec3 emission{0.0f};
    float smoothness = 0.0f, specular = 0.0f;
    glm::vec2 tiling{1.0f}, offset{0.0f};

    auto Tie() const {
        return std::tie(mesh, texture, mirrored, receiveShadows, sprite, closed, emission.x, emission.y, emission.z, smoothness,
                        specular, tiling.x, tiling.y, offset.x, offset.y);
    }
    bool operator<(const Look& o) const { return Tie() < o.Tie(); }
    bool operator==(const Look& o) const { return Tie() == o.Tie(); }
};

// What the renderer reads from the world, found in one walk over its objects: a walk per component
// type cost a busy shop more than the rest of the frame's bookkeeping.
struct SceneParts {
    std::vector<MeshRenderer*> renderers;
    std::vector<Light*> lights;
    std::vector<SpriteRenderer*> sprites;
    std::vector<WorldText*> texts;
    std::vector<Outline*> outlines;
    std::vector<ContactShadow*> contacts;
    std::vector<const Transform*> held;  // HeldInView objects
    std::vector<MeshBatch*> batches;
    RenderSettings* settings = nullptr;  // the first enabled one

    // Below a HeldInView object (carried): drawn in front of the world.
    bool IsHeld(const Transform* t) const {
        if (held.empty()) return false;
        for (; t; t = t->parent())
            if (std::find(held.begin(), held.end(), t) != held.end()) return true;
        return false;
    }

    void Gather(const World& world) {
        renderers.clear();
        lights.clear();
        sprites.clear();
        texts.clear();
        outlines.clear();
        contacts.clear();
        held.clear();
        batches.clear();
        settings = nullptr;
        for (const auto& go : world.objects()) {
            if (!go->IsAlive() || go->destroyPending() || !go->activeInHierarchy()) continue;
            for (const auto& c : go->components()) {
                if (!c->IsAlive() || c->destroyPending()) continue;
                Component* p = c.get();
                if (auto* r = dynamic_cast<MeshRenderer*>(p)) renderers.push_back(r);
                else if (auto* l = dynamic_cast<Light*>(p)) lights.push_back(l);
                else if (auto* sp = dynamic_cast<SpriteRenderer*>(p)) sprites.push_back(sp);
                else if (auto* t = dynamic_cast<WorldText*>(p)) texts.push_back(t);
                else if (auto* o = dynamic_cast<Outline*>(p)) outlines.push_back(o);
                else if (auto* cs = dynamic_cast<ContactShadow*>(p)) {
                    if (cs->enabled()) contacts.push_back(cs);
                } else if (auto* h = dynamic_cast<HeldInView*>(p)) {
                    if (h->enabled()) held.push_back(h->transform());
                }
                else if (auto* rs = dynamic_cast<RenderSettings*>(p)) {
                    if (!settings && rs->enabled()) settings = rs;
                } else if (auto* mb = dynamic_cast<MeshBatch*>(p)) {
                    batches.push_back(mb);
                }
            }
        }
    }
};

}  // namespace

struct Renderer::Impl {
    RendererSettings settings;
    RenderStats stats;
    bool ready = false;
    int width = 0, height = 0;
    int samples = 0;
    bool software = false;
    // Which casters the kept shadow map holds and which go into the moving one, so only what
    // moves is redrawn.
    ShadowCache shadowCache;
    std::vector<ShadowCache::Caster> casterList;
    std::vector<const DrawItem*> casterItems;
    std::vector<char> casterKept;
    // Casters under this radius leave no shadow the map's filter keeps (from the last map).
    float shadowMinRadius = 0.0f;

    // The lit program for each number of point lights, built when first needed.
    struct LitProgram {
        Shader shader;
        bool tried = false;
        // Uniforms set on every draw, looked up once.
        int emission, smoothness, specular, tiling, offset, receiveShadows, hasAlbedo, plainAlpha;
    };
    LitProgram lits[shaders::kMaxPointLights + 1];
    LitProgram* lit = nullptr;
    Shader depth, sky, outline, contact;
    GLuint contactVao = 0, contactVbo = 0;
    std::vector<Vertex> contactVertices;
    int lightVP = -1;
    GLuint emptyVao = 0;

    // The frame target (multisampled when available) and the shadow maps: what keeps still and
    // what moves.
    GLuint fbo = 0, colorRb = 0, depthRb = 0;
    GLuint shadowFbo = 0, shadowTex = 0, movingFbo = 0, movingTex = 0;
    int shadowSize = 0;

    GpuResources gpu{settings};

    SceneParts scene;
    std::vector<DrawItem> opaque, transparent;
    std::vector<DrawItem> heldOpaque, heldTransparent;  // carried: drawn after the world, in front
    OcclusionBuffer occlusion;
    struct Occluder {
        const MeshRenderer* renderer;
        glm::mat4 meshMatrix;
    };
    std::vector<Occluder> occluders;
    std::vector<MeshBatch::MergedPart> mergedParts;
    // Scratch for grouping items into instanced draws, kept to save allocations.
    struct Run {
        const DrawItem* item;  // the first of the run: its mesh and material stand for all
        Look look;
        std::size_t first, count;
    };
    std::vector<std::pair<Look, const DrawItem*>> keyed;
    std::vector<Run> runs;
    std::vector<GpuInstance> instances;
    std::deque<Material> spriteMaterials;  // this frame's sprites and texts (stable addresses)

    bool Init(const RendererSettings& s, std::string* error) {
        settings = s;
        std::string err;
        if (!LitFor(0, &err) || !depth.Build("depth", shaders::kDepthVertex, shaders::kDepthFragment, &err) ||
            !sky.Build("sky", shaders::kSkyVertex, shaders::kSkyFragment, &err) ||
            !outline.Build("outline", shaders::kOutlineVertex, shaders::kOutlineFragment, &err) ||
            !contact.Build("contact", shaders::kContactVertex, shaders::kContactFragment, &err)) {
            if (error) *error = err;
            spdlog::error("renderer: a shader failed to build: {}; not started", err);
            return false;
        }
        lightVP = depth.Location("uLightVP");
        glGenVertexArrays(1, &emptyVao);
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        const char* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::string rn = rendererName ? rendererName : "";
        software = rn.find("llvmpipe") != std::string::npos || rn.find("softpipe") != std::string::npos ||
                   rn.find("Software") != std::string::npos;
        // Multisampling costs a software rasteriser more than the rest of the frame together.
        int wanted = settings.msaaSamples < 0 ? (software ? 0 : 4) : settings.msaaSamples;
        samples = std::clamp(wanted, 0, static_cast<int>(maxSamples));
        GLint n = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &n);
        for (GLint i = 0; i < n; ++i) {
            const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (e && (!std::strcmp(e, "GL_ARB_texture_filter_anisotropic") || !std::strcmp(e, "GL_EXT_texture_filter_anisotropic")))
                glGetFloatv(GL_TEXTURE_MAX_ANISOTROPY, &gpu.maxAnisotropy);
        }
        if (settings.anisotropy < 0) settings.anisotropy = software ? 1 : 4;  // costly when sampled in software
        if (settings.lodPixels < 0.0f) settings.lodPixels = software ? kSoftwareLodPixels : kLodPixels;
        if (settings.shadowMapSize > 0) CreateShadowMap(settings.shadowMapSize);
        ready = true;
        return true;
    }

    LitProgram* LitFor(int lights, std::string* error = nullptr) {
        LitProgram& p = lits[lights];
        if (p.shader.valid()) return &p;
        if (p.tried) return nullptr;
        p.tried = true;
        std::string fragment = shaders::kLitFragment;
        std::string code;
        for (int k = 0; k < lights; ++k) {
            std::string one = shaders::kPointLight;
            for (std::size_t at; (at = one.find('K')) != std::string::npos;) one.replace(at, 1, std::to_string(k));
            code += one;
        }
        fragment.replace(fragment.find("POINT_LIGHTS"), std::strlen("POINT_LIGHTS"), code);
        std::string err;
        if (!p.shader.Build("lit" + std::to_string(lights), shaders::kLitVertex, fragment.c_str(), &err)) {
            // Without point lights this is Init's own program, and Init reports it.
            if (lights > 0)
                spdlog::error("renderer: the lit shader for {} point lights failed to build: {}; drawing with fewer",
                              lights, err);
            if (error) *error = err;
            return nullptr;
        }
        Shader& s = p.shader;
        p.emission = s.Location("uEmission");
        p.smoothness = s.Location("uSmoothness");
        p.specular = s.Location("uSpecular");
        p.tiling = s.Location("uTiling");
        p.offset = s.Location("uOffset");
        p.receiveShadows = s.Location("uReceiveShadows");
        p.hasAlbedo = s.Location("uHasAlbedo");
        p.plainAlpha = s.Location("uPlainAlpha");
        return &p;
    }

    void CreateShadowMap(int size) {
        shadowSize = size;
        shadowCache.Invalidate();
        if (!CreateDepthTarget(size, shadowFbo, shadowTex) || !CreateDepthTarget(size, movingFbo, movingTex)) {
            spdlog::warn("renderer: the driver refuses the shadow map's framebuffer; drawing without sun shadows");
            FreeShadowMaps();
            shadowSize = 0;
        }
    }

    void FreeShadowMaps() {
        for (GLuint* f : {&shadowFbo, &movingFbo})
            if (*f) glDeleteFramebuffers(1, f);
        for (GLuint* t : {&shadowTex, &movingTex})
            if (*t) glDeleteTextures(1, t);
        shadowFbo = shadowTex = movingFbo = movingTex = 0;
    }

    // A depth texture the lit pass compares against, with its framebuffer; false when refused.
    bool CreateDepthTarget(int size, GLuint& fb, GLuint& tex) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }

    void FreeTarget() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (colorRb) glDeleteRenderbuffers(1, &colorRb);
        if (depthRb) glDeleteRenderbuffers(1, &depthRb);
        fbo = colorRb = depthRb = 0;
        width = height = 0;
    }

    void EnsureTarget(int w, int h) {
        if (fbo && w == width && h == height) return;
        FreeTarget();
        width = w;
        height = h;
        for (;;) {
            glGenRenderbuffers(1, &colorRb);
            glBindRenderbuffer(GL_RENDERBUFFER, colorRb);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
            glGenRenderbuffers(1, &depthRb);
            glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE || samples == 0) break;
            spdlog::warn("renderer: the driver refuses {}x multisampling; drawing without", samples);
            FreeTarget();
            width = w;
            height = h;
            samples = 0;
        }
    }

    // Sprites and texts join the see-through surfaces: lit like their wall, sorted back to front.
    void CollectSprites(const Camera& cam, const FrustumPlanes& planes) {
        spriteMaterials.clear();
        glm::mat4 camToWorld = cam.cameraToWorldMatrix();
        glm::vec3 camPos = cam.transform()->position(), camFwd = cam.transform()->forward();
        const Mesh* quad = SpriteQuad().get();
        bool held = false;
        auto add = [&](const Material& mat, const glm::mat4& model, GLuint tex) {
            if (!TestPlanesAABB(planes, quad->bounds().Transformed(model))) {
                ++stats.culled;
                return;
            }
            spriteMaterials.push_back(mat);
            DrawItem d{quad, quad, &spriteMaterials.back(), glm::vec4(1.0f), model, false, true, true, 0.0f};
            d.depth = glm::dot(glm::vec3(model[3]) - camPos, camFwd);
            d.sprite = true;
            d.texture = tex;
            (held ? heldTransparent : transparent).push_back(d);
        };
        for (SpriteRenderer* s : scene.sprites) {
            if (!s->enabled() || s->color.a <= 0.0f) continue;
            held = scene.IsHeld(s->transform());
            Material m;
            m.color = s->color;
            m.texture = s->sprite;
            m.specular = 0.0f;
            add(m, SpriteMatrix(s->transform()->WorldMatrix(), s->size, s->billboard, camToWorld), 0);
        }
        for (WorldText* t : scene.texts) {
            if (!t->enabled() || t->text.empty()) continue;
            held = scene.IsHeld(t->transform());
            auto painted = t->painted();
            Material m;
            m.specular = 0.0f;
            glm::mat4 pose = SpriteMatrix(t->transform()->WorldMatrix(), glm::vec2(1.0f), t->billboard, camToWorld);
            // Lettering reads right when seen along the quad's forward axis. A sign seen from behind
            // (over a shelf's back, across the shop) is turned about its upright axis so it reads
            // there too, rather than mirrored; billboards always face the eye.
            const glm::vec3 back = glm::cross(glm::vec3(pose[0]), glm::vec3(pose[1]));
            if (!t->billboard && glm::dot(back, glm::vec3(camToWorld[3]) - glm::vec3(pose[3])) > 0.0f)
                pose = glm::scale(pose, glm::vec3(-1.0f, 1.0f, 1.0f));
            pose = glm::translate(pose, glm::vec3(t->quadOffset(), 0.0f));
            add(m, glm::scale(pose, glm::vec3(t->quadSize(), 1.0f)), gpu.TextTextureFor(*painted));
        }
    }

    // Outlined objects: first their own pixels go into the stencil, then the pushed-out hull is
    // drawn only outside them, depth-tested so whatever stands in front still hides it.
    void DrawOutlines(const glm::mat4& viewProj) {
        std::vector<Outline*> outlines;
        for (Outline* o : scene.outlines)
            if (o->enabled() && o->width > 0.0f && o->color.a > 0.0f && !scene.IsHeld(o->transform())) outlines.push_back(o);
        if (outlines.empty()) return;
        outline.Use();
        outline.Set("uViewProj", viewProj);
        outline.Set("uViewport", glm::vec2(static_cast<float>(width), static_cast<float>(height)));
        glEnable(GL_STENCIL_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glStencilMask(0xFF);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        int ref = 0;
        struct Part {
            const Mesh* mesh;
            glm::mat4 model;
        };
        std::vector<Part> parts;
        for (Outline* o : outlines) {
            parts.clear();
            for (MeshRenderer* r : o->gameObject()->GetComponentsInChildren<MeshRenderer>()) {
                if (!r->enabled()) continue;
                glm::mat4 m = r->meshMatrix();
                if (r->model) {
                    for (const ModelPart& p : r->model->parts)
                        if (p.mesh && !p.mesh->indices.empty()) parts.push_back({p.mesh.get(), m * p.transform});
                } else if (auto mesh = r->sharedMesh(); mesh && !mesh->indices.empty()) {
                    parts.push_back({mesh.get(), m});
                }
            }
            if (parts.empty()) continue;
            if (++ref > 255) {
                glClear(GL_STENCIL_BUFFER_BIT);
                ref = 1;
            }
            auto draw = [&](const Part& p, float px) {
                GpuMesh* g = gpu.Upload(*p.mesh);
                Bounds b = p.mesh->bounds();
                outline.Set("uModel", p.model);
                outline.Set("uCentre", b.center);
                outline.Set("uHalf", glm::max(b.extents, glm::vec3(1e-3f)));
                outline.Set("uWidth", px);
                glBindVertexArray(g->vao);
                glDrawElements(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr);
                ++stats.drawCalls;
            };
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glStencilFunc(GL_ALWAYS, ref, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            for (const Part& p : parts) draw(p, 0.0f);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glStencilFunc(GL_NOTEQUAL, ref, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            outline.Set("uColor", glm::clamp(o->color, glm::vec4(0.0f), glm::vec4(1.0f)));
            bool blend = o->color.a < 0.999f;
            if (blend) {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            }
            for (const Part& p : parts) draw(p, o->width);
            if (blend) glDisable(GL_BLEND);
        }
        glDisable(GL_STENCIL_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
    }

    void Collect(const Camera& cam) {
        opaque.clear();
        transparent.clear();
        heldOpaque.clear();
        heldTransparent.clear();
        FrustumPlanes planes = cam.CalculateFrustumPlanes();
        glm::vec3 camPos = cam.transform()->position(), camFwd = cam.transform()->forward();
        // Pixels per unit of size at unit distance: parts that would cover under a pixel or so (a
        // pet's eye across the shop) are not drawn at all, in view or in the shadow map.
        const float pixelsPerRadian =
            static_cast<float>(std::max(height, 1)) / (2.0f * std::tan(glm::radians(cam.fieldOfView) * 0.5f));
        const float lodPixels = settings.lodPixels < 0.0f ? kLodPixels : settings.lodPixels;
        occluders.clear();
        for (MeshRenderer* r : scene.renderers) {
            if (!r->enabled()) continue;
            const bool held = scene.IsHeld(r->transform());
            glm::mat4 m = r->meshMatrix();
            if (settings.occlusionCulling && !held && OccluderBox(*r)) occluders.push_back({r, m});
            Bounds local = r->localBounds();
            local.center -= r->center;  // the mesh matrix carries the centre offset
            const Bounds box = local.Transformed(m);
            const float radius = glm::length(box.extents);
            const float dist = glm::length(box.center - camPos);
            // Too small to see, it may still throw a shadow worth keeping: which shadows there are
            // must not hang on where the camera is, or the kept shadow map would be redrawn as the
            // player walks.
            const bool tiny = dist > radius && radius / dist * pixelsPerRadian < kMinPixelRadius;
            if (tiny) {
                ++stats.culled;
                if (!r->castShadows || radius < shadowMinRadius) continue;
            }
            const bool closed = !r->model && !r->customMesh && r->mesh != "plane" && IsPrimitiveShape(r->mesh);
            auto add = [&](const Mesh* mesh, const Mesh* shadowMesh, const Material* mat, const glm::vec4& tint,
                           const glm::mat4& model, bool inView) {
                DrawItem d{mesh, shadowMesh, mat, tint, model, r->castShadows, r->receiveShadows, inView, 0.0f};
                d.owner = r;
                d.closed = closed;
                glm::vec3 c = glm::vec3(model * glm::vec4(mesh->bounds().center, 1.0f));
                d.depth = glm::dot(c - camPos, camFwd);
                const bool seeThrough = mat->color.a * tint.a < 0.999f;
                // Carried: drawn in its own pass; its shadow still falls with the world's.
                if (held) {
                    if (inView) (seeThrough ? heldTransparent : heldOpaque).push_back(d);
                    d.visible = false;
                    if (d.castShadows && !seeThrough) opaque.push_back(d);
                    return;
                }
                // Out of view it may still throw a shadow into view: keep casters for the shadow pass.
                if (!inView) {
                    if (d.castShadows && mat->color.a * tint.a >= 0.999f) opaque.push_back(d);
                    return;
                }
                if (mat->color.a * tint.a < 0.999f) transparent.push_back(d);
                else opaque.push_back(d);
            };
            bool inView = !tiny && TestPlanesAABB(planes, box);
            if (!inView && !tiny) ++stats.culled;
            if (r->model) {
                for (const ModelPart& p : r->model->parts)
                    if (p.mesh && !p.mesh->indices.empty())
                        add(p.mesh.get(), p.mesh.get(), &p.material, r->material.color, m * p.transform, inView);
            } else if (auto mesh = r->sharedMesh(); mesh && !mesh->indices.empty()) {
                const Mesh* drawn = mesh.get();
                const Mesh* shadow = drawn;
                float error = 0.0f;
                if (auto coarse = r->coarseMesh(error); coarse && !coarse->indices.empty()) {
                    // The error is in the mesh's own space; the transform may stretch it.
                    const glm::mat3 s(m);
                    error *= std::max({glm::length(s[0]), glm::length(s[1]), glm::length(s[2])});
                    if (error * pixelsPerRadian < lodPixels * std::max(dist - radius, 0.01f)) drawn = coarse.get();
                    if (error <= kShadowLodError) shadow = coarse.get();
                }
                add(drawn, shadow, &r->material, glm::vec4(1.0f), m, inView);
            }
        }
        CollectSprites(cam, planes);
        if (settings.occlusionCulling) HideOccluded(cam);
        std::sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth < b.depth; });
        auto farFirst = [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; };
        std::sort(transparent.begin(), transparent.end(), farFirst);
        std::sort(heldOpaque.begin(), heldOpaque.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth < b.depth; });
        std::sort(heldTransparent.begin(), heldTransparent.end(), farFirst);
    }

    // Half the size of the solid box a renderer draws, if it draws one opaque (zero if not).
    static glm::vec3 OccluderHalf(const MeshRenderer& r) {
        if (r.model || r.customMesh || r.material.color.a < 0.999f) return glm::vec3(0.0f);
        glm::vec3 half = r.size * 0.5f;
        if (r.mesh == "roundedBox") half -= glm::vec3(std::max(r.bevel, 0.0f));  // the box inside the rounding
        else if (r.mesh != "box") return glm::vec3(0.0f);
        // Small boxes hide next to nothing and cost as much to add.
        if (std::max({half.x, half.y, half.z}) < 0.1f) return glm::vec3(0.0f);
        return half;
    }
    static bool OccluderBox(const MeshRenderer& r) { return OccluderHalf(r).x > 0.0f; }

    // Opaque things wholly behind solid boxes are not drawn (they still throw their shadows).
    void HideOccluded(const Camera& cam) {
        constexpr int kCellPixels = 4;
        occlusion.Begin(cam.viewProjectionMatrix(), cam.transform()->position(), (width + kCellPixels - 1) / kCellPixels,
                        (height + kCellPixels - 1) / kCellPixels);
        auto add = [&](const MeshRenderer& r, const glm::mat4& m) {
            const glm::vec3 half = OccluderHalf(r);
            if (half.x <= 0.0f || half.y <= 0.0f || half.z <= 0.0f) return;
            occlusion.AddBox(m, half);
        };
        for (const Occluder& o : occluders) add(*o.renderer, o.meshMatrix);
        // Merged parts (a shelf's body) through their batch's one pose.
        for (const MeshBatch* b : scene.batches) {
            mergedParts.clear();
            if (!b->ShownParts(mergedParts) || mergedParts.empty() || scene.IsHeld(b->transform())) continue;
            const glm::mat4 root = b->transform()->WorldMatrix();
            for (const MeshBatch::MergedPart& p : mergedParts)
                if (OccluderBox(*p.renderer)) add(*p.renderer, root * *p.pose);
        }
        if (occlusion.empty()) return;
        for (DrawItem& d : opaque) {
            if (!d.visible) continue;
            if (occlusion.Hidden(d.mesh->bounds().Transformed(d.model))) {
                d.visible = false;
                ++stats.occluded;
            }
        }
    }

    // The sun's view over everything that casts a shadow, in two maps: what keeps still, redrawn
    // only when that changes, and what moves, redrawn when it moves. False when there is no shadow
    // this frame; `moving` says whether the moving map holds anything.
    bool DrawShadowMap(const Light& sun, glm::mat4& shadowMatrix, bool& moving) {
        moving = false;
        if (!shadowFbo || !sun.shadows) return false;
        bool any = false;
        Bounds casters;
        for (const DrawItem& d : opaque) {
            if (!d.castShadows) continue;
            Bounds b = d.shadowMesh->bounds().Transformed(d.model);
            if (!any) casters = b;
            else casters.Encapsulate(b);
            any = true;
        }
        if (!any) return false;
        // Out to whole metres: someone walking inside the shop's walls then leaves the map's
        // framing, and with it both maps, as they are.
        casters = Bounds::FromMinMax(glm::floor(casters.min()), glm::ceil(casters.max()));
        const glm::quat rot = sun.transform()->rotation();
        glm::mat4 lightToWorld = glm::translate(glm::mat4(1.0f), casters.center) * glm::mat4_cast(rot);
        glm::mat4 worldToLight = glm::inverse(lightToWorld);
        Bounds ls = casters.Transformed(worldToLight);
        glm::vec3 mn = ls.min(), mx = ls.max();
        float pad = 0.25f;
        glm::mat4 proj = glm::orthoLH_NO(mn.x - pad, mx.x + pad, mn.y - pad, mx.y + pad, mn.z - pad, mx.z + pad);
        const glm::mat4 lightVP = proj * worldToLight;
        shadowMatrix = lightVP;

        // Casters narrower than a couple of the map's texels leave no shadow the filter keeps, so
        // they are not drawn.
        const float texel = std::max(mx.x - mn.x, mx.y - mn.y) / static_cast<float>(shadowSize);
        const float minRadius = kShadowMinTexels * texel;
        shadowMinRadius = minRadius;
        casterList.clear();
        casterItems.clear();
        for (const DrawItem& d : opaque) {
            if (!d.castShadows) continue;
            if (glm::length(d.shadowMesh->bounds().Transformed(d.model).extents) < minRadius) continue;
            casterList.push_back({d.owner, d.shadowMesh->id(), d.shadowMesh->version(), d.model});
            casterItems.push_back(&d);
        }
        std::uint64_t view = 0;
        static_assert(sizeof lightVP % sizeof view == 0);
        for (std::size_t i = 0; i < sizeof lightVP; i += sizeof view) {
            std::uint64_t w;
            std::memcpy(&w, reinterpret_cast<const char*>(&lightVP) + i, sizeof w);
            view = (view ^ w) * 0x100000001b3ull + static_cast<std::uint64_t>(shadowSize);
        }
        const ShadowCache::Plan plan = shadowCache.Update(casterList, view, casterKept);
        moving = plan.anyMoving;
        if (!plan.redrawKept && !plan.redrawMoving) return true;
        stats.shadowMapRedrawn = true;
        stats.keptShadowRedrawn = plan.redrawKept;

        glViewport(0, 0, shadowSize, shadowSize);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        // Both sides: the faces toward the sun and the far ones behind them overlap, so walls that
        // meet at a corner leave no crack for light; a small slope bias keeps lit faces clean.
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.1f, 1.5f);
        depth.Use();
        Shader::Set(this->lightVP, lightVP);
        // One instanced draw per mesh: only the pose matters here.
        auto draw = [&](GLuint target, bool kept) {
            glBindFramebuffer(GL_FRAMEBUFFER, target);
            glClear(GL_DEPTH_BUFFER_BIT);
            keyed.clear();
            for (std::size_t i = 0; i < casterItems.size(); ++i) {
                if ((casterKept[i] != 0) != kept) continue;
                const DrawItem& d = *casterItems[i];
                stats.shadowTriangles += static_cast<long>(d.shadowMesh->indices.size() / 3);
                Look k;
                k.mesh = d.shadowMesh->id();
                // What moves is drawn every frame: a solid shape's faces away from the sun are left
                // to the culling, as the ones toward it give the same depth.
                if (!kept && d.closed) {
                    k.closed = true;
                    k.mirrored = glm::determinant(glm::mat3(d.model)) < 0.0f;
                }
                keyed.push_back({k, &d});
            }
            DrawRuns(true, true, [&](const Run& run, GpuMesh& g) {
                if (run.look.closed) {
                    glEnable(GL_CULL_FACE);
                    glCullFace(GL_BACK);
                    glFrontFace(run.look.mirrored ? GL_CCW : GL_CW);
                }
                glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(run.count));
                if (run.look.closed) glDisable(GL_CULL_FACE);
            });
        };
        if (plan.redrawKept) draw(shadowFbo, true);
        if (plan.redrawMoving) draw(movingFbo, false);
        glDisable(GL_POLYGON_OFFSET_FILL);
        return true;
    }

    // Groups the keyed items into runs of one look, puts their instances up in one buffer and
    // calls draw for each run with its mesh bound. Sorted, alike items anywhere in the list join one
    // run, and runs go nearest first (the items come front to back, so a run's first is its
    // nearest); unsorted, only neighbours join and the order stays (see-through surfaces).
    template <class Draw>
    void DrawRuns(bool sorted, bool shadow, Draw&& draw) {
        if (sorted)
            std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        runs.clear();
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            if (!runs.empty() && runs.back().look == keyed[i].first) ++runs.back().count;
            else runs.push_back({keyed[i].second, keyed[i].first, i, 1});
        }
        if (sorted)
            std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.item->depth < b.item->depth; });
        instances.clear();
        instances.reserve(keyed.size());
        for (Run& run : runs) {
            const std::size_t first = instances.size();
            for (std::size_t i = run.first; i < run.first + run.count; ++i) {
                const DrawItem& d = *keyed[i].second;
                const glm::vec4 col = d.material->color * d.tint;
                instances.push_back({d.model, glm::vec4(ToLinear(glm::vec3(col)), col.a)});
            }
            run.first = first;
        }
        if (instances.empty()) return;
        gpu.UploadInstances(instances);
        for (const Run& run : runs) {
            GpuMesh* g = gpu.Upload(shadow ? *run.item->shadowMesh : *run.item->mesh);
            gpu.BindInstanced(*g, run.first);
            draw(run, *g);
        }
    }

    void DrawItems(const std::vector<DrawItem>& items, bool sorted) {
        keyed.clear();
        for (const DrawItem& d : items) {
            if (!d.visible) continue;
            const Material& m = *d.material;
            Look k;
            k.mesh = d.mesh->id();
            k.texture = d.texture ? d.texture : gpu.TextureFor(m.texture);
            k.mirrored = glm::determinant(glm::mat3(d.model)) < 0.0f;
            k.receiveShadows = d.receiveShadows;
            k.sprite = d.sprite;
            k.emission = m.emission;
            k.smoothness = m.smoothness;
            k.specular = m.specular;
            k.tiling = m.tiling;
            k.offset = m.offset;
            keyed.push_back({k, &d});
        }
        DrawRuns(sorted, false, [&](const Run& run, GpuMesh& g) {
            const Look& k = run.look;
            Shader::Set(lit->emission, ToLinear(k.emission));
            Shader::Set(lit->smoothness, k.smoothness);
            Shader::Set(lit->specular, k.specular);
            Shader::Set(lit->tiling, k.tiling);
            Shader::Set(lit->offset, k.offset);
            Shader::Set(lit->receiveShadows, k.receiveShadows ? 1 : 0);
            Shader::Set(lit->hasAlbedo, k.texture ? 1 : 0);
            Shader::Set(lit->plainAlpha, k.sprite ? 1 : 0);
            // Sprites are seen from either side and sit on walls: no culling, pulled forward in depth.
            if (k.sprite) {
                glDisable(GL_CULL_FACE);
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(-1.0f, -4.0f);
            }
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, k.texture);
            // Mirrored transforms turn triangles inside out.
            glFrontFace(k.mirrored ? GL_CCW : GL_CW);
            glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(run.count));
            ++stats.drawCalls;
            stats.triangles += static_cast<long>(g.count / 3) * static_cast<long>(run.count);
            if (k.sprite) {
                glEnable(GL_CULL_FACE);
                glDisable(GL_POLYGON_OFFSET_FILL);
            }
        });
    }

    // Lights for this frame: the strongest directional light is the sun; the point and spot lights
    // nearest the view, as many as the lit program takes.
    struct PointLight {
        glm::vec3 pos, color, dir;
        glm::vec2 cone;
        float range, score;
    };
    struct FrameLights {
        Light* sun = nullptr;
        std::vector<PointLight> points;
    };

    FrameLights PickLights(const glm::vec3& camPos) {
        FrameLights out;
        for (Light* l : scene.lights) {
            if (!l->enabled() || l->intensity <= 0.0f) continue;
            if (l->type == LightType::Directional) {
                if (!out.sun || l->intensity > out.sun->intensity) out.sun = l;
            } else {
                glm::vec3 p = l->transform()->position();
                glm::vec2 cone(-2.0f, -1.0f);
                if (l->type == LightType::Spot) {
                    float outer = std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f;
                    float inner = l->innerSpotAngle > 0.0f ? std::min(l->innerSpotAngle * 0.5f, outer - 0.5f) : outer * 0.75f;
                    cone = {std::cos(glm::radians(outer)), std::cos(glm::radians(inner))};
                }
                out.points.push_back({p, ToLinear(glm::vec3(l->color)) * l->intensity, l->transform()->forward(), cone,
                                      std::max(l->range, 0.01f), glm::length(p - camPos) - l->range});
            }
        }
        auto& points = out.points;
        std::sort(points.begin(), points.end(), [](const PointLight& a, const PointLight& b) { return a.score < b.score; });
        if (points.size() > static_cast<std::size_t>(shaders::kMaxPointLights)) points.resize(shaders::kMaxPointLights);
        return out;
    }

    // Clears the frame target to the camera's background (a dark grey without a camera). A
    // see-through background (pictures for the interface) keeps its alpha; the result says so.
    bool ClearFrame(const Camera* cam) {
        glm::vec4 bg = cam ? cam->backgroundColor : glm::vec4(0.1f, 0.1f, 0.12f, 1.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, width, height);
        glDepthMask(GL_TRUE);
        const bool seeThrough = cam && bg.a < 1.0f;
        glClearColor(bg.r, bg.g, bg.b, seeThrough ? std::max(bg.a, 0.0f) : 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return seeThrough;
    }

    // Back on the frame target with depth test and culling, and the lit program for the frame's
    // lights made current with everything that stays the same for the frame. False when no lit
    // program builds at all: then nothing of the world is drawn.
    bool BeginLitPass(FrameLights& lights, const RenderSettings& rs, const glm::mat4& viewProj,
                      const glm::vec3& camPos, bool shadowOn, bool movingShadows, const glm::mat4& shadowMatrix) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, width, height);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);
        if (samples > 0) glEnable(GL_MULTISAMPLE);

        auto& points = lights.points;
        const Light* sun = lights.sun;
        // A program for this many lights; should one fail to build, fewer lights still draw.
        int lightCount = static_cast<int>(points.size());
        while (lightCount > 0 && !LitFor(lightCount)) --lightCount;
        points.resize(static_cast<std::size_t>(lightCount));
        stats.pointLights = lightCount;
        lit = LitFor(lightCount);
        if (!lit) return false;
        Shader& prog = lit->shader;
        prog.Use();
        prog.Set("uViewProj", viewProj);
        prog.Set("uCameraPos", camPos);
        prog.Set("uAlbedo", 0);
        prog.Set("uShadowMap", 1);
        prog.Set("uMovingShadowMap", 2);
        prog.Set("uSunOn", sun ? 1 : 0);
        if (sun) {
            prog.Set("uSunDir", glm::normalize(sun->transform()->forward()));
            prog.Set("uSunColor", ToLinear(glm::vec3(sun->color)) * sun->intensity);
        }
        prog.Set("uShadowOn", shadowOn ? 1 : 0);
        prog.Set("uShadowMatrix", shadowMatrix);
        prog.Set("uShadowStrength", sun ? std::clamp(sun->shadowStrength, 0.0f, 1.0f) : 0.0f);
        prog.Set("uShadowTexel", glm::vec2(1.0f / static_cast<float>(std::max(shadowSize, 1))));
        prog.Set("uShadowNormalBias", 0.02f);
        prog.Set("uMovingShadowOn", shadowOn && movingShadows ? 1 : 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowOn ? shadowTex : 0);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, shadowOn ? movingTex : 0);
        glm::vec3 pp[shaders::kMaxPointLights], pc[shaders::kMaxPointLights], pd[shaders::kMaxPointLights];
        glm::vec2 pk[shaders::kMaxPointLights];
        float pr[shaders::kMaxPointLights];
        for (std::size_t i = 0; i < points.size(); ++i) {
            pp[i] = points[i].pos;
            pc[i] = points[i].color;
            pr[i] = points[i].range;
            pd[i] = points[i].dir;
            pk[i] = points[i].cone;
        }
        if (!points.empty()) {
            prog.SetArray("uPointPos", pp, static_cast<int>(points.size()));
            prog.SetArray("uPointColor", pc, static_cast<int>(points.size()));
            prog.SetArray("uPointRange", pr, static_cast<int>(points.size()));
            prog.SetArray("uPointDir", pd, static_cast<int>(points.size()));
            prog.SetArray("uPointCone", pk, static_cast<int>(points.size()));
        }
        // Ambient, fog, exposure and vignette are applied in the same program: there is no separate
        // post pass.
        prog.Set("uAmbientSky", ToLinear(glm::vec3(rs.ambientSkyColor)) * rs.ambientIntensity);
        prog.Set("uAmbientGround", ToLinear(glm::vec3(rs.ambientGroundColor)) * rs.ambientIntensity);
        prog.Set("uFogColor", glm::vec3(rs.fogColor));
        prog.Set("uFogDensity", rs.fog ? std::max(rs.fogDensity, 0.0f) : 0.0f);
        prog.Set("uExposure", std::max(rs.exposure, 0.0f));
        prog.Set("uVignette", std::clamp(rs.vignette, 0.0f, 1.0f));
        prog.Set("uViewport", glm::vec2(static_cast<float>(width), static_cast<float>(height)));
        return true;
    }

    // The sky fills whatever is left, behind everything.
    void DrawSky(const RenderSettings& rs, const glm::mat4& viewProj, const glm::vec3& camPos) {
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        sky.Use();
        sky.Set("uInvViewProj", glm::inverse(viewProj));
        sky.Set("uCameraPos", camPos);
        sky.Set("uZenith", glm::vec3(rs.skyZenithColor));
        sky.Set("uHorizon", glm::vec3(rs.skyHorizonColor));
        sky.Set("uGround", glm::vec3(rs.ambientGroundColor) * 0.8f);
        sky.Set("uVignette", std::clamp(rs.vignette, 0.0f, 1.0f));
        sky.Set("uViewport", glm::vec2(static_cast<float>(width), static_cast<float>(height)));
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glEnable(GL_CULL_FACE);
    }

    // See-through surfaces, sprites and world texts, back to front over everything else; they do
    // not write depth, so what is behind them stays visible through them.
    void DrawTransparent(const std::vector<DrawItem>& transparent) {
        if (transparent.empty()) return;
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        lit->shader.Use();
        DrawItems(transparent, false);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // What the player carries, over everything drawn so far: the depth is cleared first, so a wall
    // the hold point reaches into cannot cut it, while its own parts still hide each other.
    void DrawHeld() {
        if (heldOpaque.empty() && heldTransparent.empty()) return;
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        lit->shader.Use();
        DrawItems(heldOpaque, true);
        DrawTransparent(heldTransparent);
    }

    // A soft patch on the floor under each object with a ContactShadow, all in one draw. The
    // patches multiply what is already drawn there; they write no depth.
    void DrawContactShadows(const glm::mat4& viewProj, const FrustumPlanes& planes) {
        contactVertices.clear();
        for (ContactShadow* cs : scene.contacts) {
            if (cs->opacity <= 0.0f || scene.IsHeld(cs->transform())) continue;
            const Bounds& fp = cs->footprint();
            glm::vec2 half = cs->size.x > 0.0f && cs->size.y > 0.0f ? cs->size * 0.5f : glm::vec2(fp.extents.x, fp.extents.z);
            if (half.x <= 0.0f || half.y <= 0.0f) continue;
            const float spread = std::max(cs->spread, 0.001f);
            const glm::vec2 mid(fp.center.x, fp.center.z);
            const float y = fp.min().y + 0.003f;  // just above the floor it stands on
            const glm::mat4 toWorld = cs->transform()->WorldMatrix();
            const glm::vec2 reach = half + glm::vec2(spread);
            Vertex v[4];
            Bounds box;
            for (int i = 0; i < 4; ++i) {
                const glm::vec2 place(i == 1 || i == 2 ? reach.x : -reach.x, i >= 2 ? reach.y : -reach.y);
                v[i].position = glm::vec3(toWorld * glm::vec4(mid.x + place.x, y, mid.y + place.y, 1.0f));
                v[i].normal = glm::vec3(place.x, 0.0f, place.y);
                v[i].uv = half;
                v[i].color = glm::vec4(spread, std::min(cs->opacity, 1.0f), 0.0f, 0.0f);
                if (i == 0) box = Bounds(v[i].position, glm::vec3(0.0f));
                else box.Encapsulate(v[i].position);
            }
            if (!TestPlanesAABB(planes, box)) continue;
            for (int i : {0, 1, 2, 0, 2, 3}) contactVertices.push_back(v[i]);
        }
        if (contactVertices.empty()) return;
        if (!contactVao) {
            glGenVertexArrays(1, &contactVao);
            glGenBuffers(1, &contactVbo);
            glBindVertexArray(contactVao);
            glBindBuffer(GL_ARRAY_BUFFER, contactVbo);
            auto attr = [](GLuint i, GLint n, std::size_t off) {
                glEnableVertexAttribArray(i);
                glVertexAttribPointer(i, n, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(off));
            };
            attr(0, 3, offsetof(Vertex, position));
            attr(1, 3, offsetof(Vertex, normal));
            attr(2, 2, offsetof(Vertex, uv));
            attr(3, 4, offsetof(Vertex, color));
        }
        glBindVertexArray(contactVao);
        glBindBuffer(GL_ARRAY_BUFFER, contactVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(contactVertices.size() * sizeof(Vertex)), contactVertices.data(),
                     GL_STREAM_DRAW);
        contact.Use();
        contact.Set("uViewProj", viewProj);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -4.0f);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(contactVertices.size()));
        ++stats.drawCalls;
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        lit->shader.Use();
    }

    // Leaves GL as the UI drawn after the world expects it.
    void EndWorldPass() {
        glBindVertexArray(0);
        glFrontFace(GL_CCW);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glActiveTexture(GL_TEXTURE0);
    }

    // One frame of the world from `cam`: the sun's shadow map, the lit opaque surfaces, the sky,
    // outlines, then see-through surfaces with sprites and texts.
    void Render(World& world, Camera* cam) {
        stats = RenderStats{};
        gpu.BeginFrame();
        scene.Gather(world);
        const RenderSettings* found = scene.settings;
        RenderSettings defaults;
        const RenderSettings& rs = found ? *found : defaults;
        const bool seeThrough = ClearFrame(cam);
        if (!cam) return;
        Camera& c = *cam;
        // The camera sees the frame target's size while drawing (it may differ from the screen's
        // for a moment during a resize); its own setting comes back afterwards.
        struct SizeScope {
            Camera& c;
            int w, h;
            ~SizeScope() {
                c.targetWidth = w;
                c.targetHeight = h;
            }
        } restore{c, c.targetWidth, c.targetHeight};
        c.targetWidth = width;
        c.targetHeight = height;
        Collect(c);

        glm::vec3 camPos = c.transform()->position();
        FrameLights lights = PickLights(camPos);
        glm::mat4 shadowMatrix(1.0f);
        bool moving = false;
        bool shadowOn = lights.sun && DrawShadowMap(*lights.sun, shadowMatrix, moving);
        stats.shadows = shadowOn;

        glm::mat4 viewProj = c.viewProjectionMatrix();
        if (!BeginLitPass(lights, rs, viewProj, camPos, shadowOn, moving, shadowMatrix)) return;
        DrawItems(opaque, true);
        DrawContactShadows(viewProj, c.CalculateFrustumPlanes());
        // No sky without scene settings to colour it, nor behind a see-through background.
        if (found && !seeThrough) DrawSky(rs, viewProj, camPos);
        DrawOutlines(viewProj);
        DrawTransparent(transparent);
        DrawHeld();
        EndWorldPass();
        gpu.EndFrame();
    }

    void Shutdown() {
        gpu.Release();
        spriteMaterials.clear();
        FreeTarget();
        FreeShadowMaps();
        shadowCache.Invalidate();
        if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
        emptyVao = 0;
        for (LitProgram& p : lits) {
            p.shader.Release();
            p.tried = false;
        }
        lit = nullptr;
        depth.Release();
        sky.Release();
        outline.Release();
        contact.Release();
        if (contactVao) glDeleteVertexArrays(1, &contactVao);
        if (contactVbo) glDeleteBuffers(1, &contactVbo);
        contactVao = contactVbo = 0;
        ready = false;
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

bool Renderer::Init(const RendererSettings& s, std::string* error) { return impl_->Init(s, error); }
void Renderer::Shutdown() {
    if (impl_->ready) impl_->Shutdown();
}
bool Renderer::ready() const { return impl_->ready; }
const RenderStats& Renderer::stats() const { return impl_->stats; }
RendererSettings& Renderer::settings() { return impl_->settings; }
int Renderer::msaaSamples() const { return impl_->samples; }
bool Renderer::softwareRasterizer() const { return impl_->software; }

void Renderer::BeginFrame(int width, int height) {
    if (!impl_->ready) return;
    impl_->EnsureTarget(std::max(width, 1), std::max(height, 1));
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    glViewport(0, 0, impl_->width, impl_->height);
}

void Renderer::RenderWorld(World& world) { RenderWorld(world, Camera::MainOf(world)); }

void Renderer::RenderWorld(World& world, Camera* camera) {
    if (!impl_->ready) return;
    impl_->Render(world, camera);
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    glViewport(0, 0, impl_->width, impl_->height);
}

void Renderer::EndFrame(unsigned target) {
    if (!impl_->ready || !impl_->fbo) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer(0, 0, impl_->width, impl_->height, 0, 0, impl_->width, impl_->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
}

bool Renderer::ReadFrame(Image& out) {
    Impl& d = *impl_;
    if (!d.ready || !d.fbo) return false;
    GLint prevRead = 0, prevDraw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw);
    // Resolve the samples into a plain buffer first; a multisampled one cannot be read directly.
    GLuint rb = 0, fb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, d.width, d.height);
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
    glBlitFramebuffer(0, 0, d.width, d.height, 0, 0, d.width, d.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, d.width, d.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(prevDraw));
    glDeleteFramebuffers(1, &fb);
    glDeleteRenderbuffers(1, &rb);
    out = Image(d.width, d.height);
    std::size_t row = static_cast<std::size_t>(d.width) * 4;
    for (int y = 0; y < d.height; ++y)
        std::memcpy(&out.pixels[static_cast<std::size_t>(y) * row], &raw[static_cast<std::size_t>(d.height - 1 - y) * row], row);
    for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    return true;
}

}  // namespace engine::render
