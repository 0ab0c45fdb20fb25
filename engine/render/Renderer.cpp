#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/GpuResources.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Outline.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Shader.h"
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

struct DrawItem {
    const Mesh* mesh;
    const Material* material;
    glm::vec4 tint;
    glm::mat4 model;
    bool castShadows;
    bool receiveShadows;
    bool visible;  // false: out of view, kept only to throw its shadow into view
    float depth;   // along the camera's forward axis
    bool sprite = false;  // a SpriteRenderer or WorldText quad
    GLuint texture = 0;   // drawn with this instead of the material's texture (painted text)
};

}  // namespace

struct Renderer::Impl {
    RendererSettings settings;
    RenderStats stats;
    bool ready = false;
    int width = 0, height = 0;
    int samples = 0;
    bool software = false;
    // What the shadow map was last drawn from, so a still scene does not redraw it.
    std::uint64_t shadowKey = 0;
    glm::mat4 lastShadowMatrix{1.0f};

    // The lit program for each number of point lights, built when first needed.
    struct LitProgram {
        Shader shader;
        bool tried = false;
        // Uniforms set on every draw, looked up once.
        int model, normalMatrix, color, emission, smoothness, specular, tiling, offset, receiveShadows, hasAlbedo, plainAlpha;
    };
    LitProgram lits[shaders::kMaxPointLights + 1];
    LitProgram* lit = nullptr;
    Shader depth, sky, outline;
    int lightMVP = -1;
    GLuint emptyVao = 0;

    // The frame target (multisampled when available) and the shadow map.
    GLuint fbo = 0, colorRb = 0, depthRb = 0;
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;

    GpuResources gpu{settings};

    std::vector<DrawItem> opaque, transparent;
    std::deque<Material> spriteMaterials;  // this frame's sprites and texts (stable addresses)

    bool Init(const RendererSettings& s, std::string* error) {
        settings = s;
        std::string err;
        if (!LitFor(0, &err) || !depth.Build("depth", shaders::kDepthVertex, shaders::kDepthFragment, &err) ||
            !sky.Build("sky", shaders::kSkyVertex, shaders::kSkyFragment, &err) ||
            !outline.Build("outline", shaders::kOutlineVertex, shaders::kOutlineFragment, &err)) {
            if (error) *error = err;
            spdlog::error("renderer: a shader failed to build: {}; not started", err);
            return false;
        }
        lightMVP = depth.Location("uLightMVP");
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
        p.model = s.Location("uModel");
        p.normalMatrix = s.Location("uNormalMatrix");
        p.color = s.Location("uColor");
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
        glGenTextures(1, &shadowTex);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            spdlog::warn("renderer: the driver refuses the shadow map's framebuffer; drawing without sun shadows");
            glDeleteFramebuffers(1, &shadowFbo);
            glDeleteTextures(1, &shadowTex);
            shadowFbo = shadowTex = 0;
            shadowSize = 0;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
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
    void CollectSprites(World& world, const Camera& cam, const FrustumPlanes& planes) {
        spriteMaterials.clear();
        glm::mat4 camToWorld = cam.cameraToWorldMatrix();
        glm::vec3 camPos = cam.transform()->position(), camFwd = cam.transform()->forward();
        const Mesh* quad = SpriteQuad().get();
        auto add = [&](const Material& mat, const glm::mat4& model, GLuint tex) {
            if (!TestPlanesAABB(planes, quad->bounds().Transformed(model))) {
                ++stats.culled;
                return;
            }
            spriteMaterials.push_back(mat);
            DrawItem d{quad, &spriteMaterials.back(), glm::vec4(1.0f), model, false, true, true, 0.0f};
            d.depth = glm::dot(glm::vec3(model[3]) - camPos, camFwd);
            d.sprite = true;
            d.texture = tex;
            transparent.push_back(d);
        };
        for (SpriteRenderer* s : world.FindObjectsOfType<SpriteRenderer>()) {
            if (!s->enabled() || s->color.a <= 0.0f) continue;
            Material m;
            m.color = s->color;
            m.texture = s->sprite;
            m.specular = 0.0f;
            add(m, SpriteMatrix(s->transform()->WorldMatrix(), s->size, s->billboard, camToWorld), 0);
        }
        for (WorldText* t : world.FindObjectsOfType<WorldText>()) {
            if (!t->enabled() || t->text.empty()) continue;
            auto painted = t->painted();
            Material m;
            m.specular = 0.0f;
            glm::mat4 pose = glm::translate(SpriteMatrix(t->transform()->WorldMatrix(), glm::vec2(1.0f), t->billboard, camToWorld),
                                            glm::vec3(t->quadOffset(), 0.0f));
            add(m, glm::scale(pose, glm::vec3(t->quadSize(), 1.0f)), gpu.TextTextureFor(*painted));
        }
    }

    // Outlined objects: first their own pixels go into the stencil, then the pushed-out hull is
    // drawn only outside them, depth-tested so whatever stands in front still hides it.
    void DrawOutlines(World& world, const glm::mat4& viewProj) {
        std::vector<Outline*> outlines;
        for (Outline* o : world.FindObjectsOfType<Outline>())
            if (o->enabled() && o->width > 0.0f && o->color.a > 0.0f) outlines.push_back(o);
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

    void Collect(World& world, const Camera& cam) {
        opaque.clear();
        transparent.clear();
        FrustumPlanes planes = cam.CalculateFrustumPlanes();
        glm::vec3 camPos = cam.transform()->position(), camFwd = cam.transform()->forward();
        // Pixels per unit of size at unit distance: parts that would cover under a pixel or so (a
        // pet's eye across the shop) are not drawn at all, in view or in the shadow map.
        const float pixelsPerRadian =
            static_cast<float>(std::max(height, 1)) / (2.0f * std::tan(glm::radians(cam.fieldOfView) * 0.5f));
        for (MeshRenderer* r : world.FindObjectsOfType<MeshRenderer>()) {
            if (!r->enabled()) continue;
            glm::mat4 m = r->meshMatrix();
            Bounds local = r->localBounds();
            local.center -= r->center;  // the mesh matrix carries the centre offset
            const Bounds box = local.Transformed(m);
            const float radius = glm::length(box.extents);
            const float dist = glm::length(box.center - camPos);
            if (dist > radius && radius / dist * pixelsPerRadian < kMinPixelRadius) {
                ++stats.culled;
                continue;
            }
            auto add = [&](const Mesh* mesh, const Material* mat, const glm::vec4& tint, const glm::mat4& model, bool inView) {
                DrawItem d{mesh, mat, tint, model, r->castShadows, r->receiveShadows, inView, 0.0f};
                glm::vec3 c = glm::vec3(model * glm::vec4(mesh->bounds().center, 1.0f));
                d.depth = glm::dot(c - camPos, camFwd);
                // Out of view it may still throw a shadow into view: keep casters for the shadow pass.
                if (!inView) {
                    if (d.castShadows && mat->color.a * tint.a >= 0.999f) opaque.push_back(d);
                    return;
                }
                if (mat->color.a * tint.a < 0.999f) transparent.push_back(d);
                else opaque.push_back(d);
            };
            bool inView = TestPlanesAABB(planes, box);
            if (!inView) ++stats.culled;
            if (r->model) {
                for (const ModelPart& p : r->model->parts)
                    if (p.mesh && !p.mesh->indices.empty()) add(p.mesh.get(), &p.material, r->material.color, m * p.transform, inView);
            } else if (auto mesh = r->sharedMesh(); mesh && !mesh->indices.empty()) {
                add(mesh.get(), &r->material, glm::vec4(1.0f), m, inView);
            }
        }
        CollectSprites(world, cam, planes);
        std::sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth < b.depth; });
        std::sort(transparent.begin(), transparent.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
    }

    // The sun's view over everything that casts a shadow, redrawn only when a caster or the sun
    // moved. False when there is no shadow this frame.
    bool DrawShadowMap(const Light& sun, glm::mat4& shadowMatrix) {
        if (!shadowFbo || !sun.shadows) return false;
        bool any = false;
        Bounds casters;
        for (const DrawItem& d : opaque) {
            if (!d.castShadows) continue;
            Bounds b = d.mesh->bounds().Transformed(d.model);
            if (!any) casters = b;
            else casters.Encapsulate(b);
            any = true;
        }
        if (!any) return false;
        glm::quat rot = sun.transform()->rotation();
        // A hash of every caster's mesh and pose and of the sun's direction.
        std::uint64_t key = 1469598103934665603ull;
        auto mix = [&key](const void* p, std::size_t n) {
            const auto* b = static_cast<const unsigned char*>(p);
            for (std::size_t i = 0; i < n; ++i) key = (key ^ b[i]) * 1099511628211ull;
        };
        for (const DrawItem& d : opaque) {
            if (!d.castShadows) continue;
            std::uint64_t ids[2] = {d.mesh->id(), d.mesh->version()};
            mix(ids, sizeof ids);
            mix(&d.model, sizeof d.model);
        }
        mix(&rot, sizeof rot);
        if (key == shadowKey) {
            shadowMatrix = lastShadowMatrix;
            return true;
        }
        glm::mat4 lightToWorld = glm::translate(glm::mat4(1.0f), casters.center) * glm::mat4_cast(rot);
        glm::mat4 worldToLight = glm::inverse(lightToWorld);
        Bounds ls = casters.Transformed(worldToLight);
        glm::vec3 mn = ls.min(), mx = ls.max();
        float pad = 0.25f;
        glm::mat4 proj = glm::orthoLH_NO(mn.x - pad, mx.x + pad, mn.y - pad, mx.y + pad, mn.z - pad, mx.z + pad);
        glm::mat4 lightVP = proj * worldToLight;
        shadowMatrix = lightVP;
        lastShadowMatrix = lightVP;
        shadowKey = key;
        stats.shadowMapRedrawn = true;

        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, shadowSize, shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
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
        for (const DrawItem& d : opaque) {
            if (!d.castShadows) continue;
            GpuMesh* g = gpu.Upload(*d.mesh);
            Shader::Set(lightMVP, lightVP * d.model);
            glBindVertexArray(g->vao);
            glDrawElements(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        return true;
    }

    void DrawItems(const std::vector<DrawItem>& items) {
        for (const DrawItem& d : items) {
            if (!d.visible) continue;
            GpuMesh* g = gpu.Upload(*d.mesh);
            const Material& m = *d.material;
            glm::vec4 col = m.color * d.tint;
            Shader::Set(lit->model, d.model);
            Shader::Set(lit->normalMatrix, glm::transpose(glm::inverse(glm::mat3(d.model))));
            Shader::Set(lit->color, glm::vec4(ToLinear(glm::vec3(col)), col.a));
            Shader::Set(lit->emission, ToLinear(m.emission));
            Shader::Set(lit->smoothness, m.smoothness);
            Shader::Set(lit->specular, m.specular);
            Shader::Set(lit->tiling, m.tiling);
            Shader::Set(lit->offset, m.offset);
            Shader::Set(lit->receiveShadows, d.receiveShadows ? 1 : 0);
            GLuint tex = d.texture ? d.texture : gpu.TextureFor(m.texture);
            Shader::Set(lit->hasAlbedo, tex ? 1 : 0);
            Shader::Set(lit->plainAlpha, d.sprite ? 1 : 0);
            // Sprites are seen from either side and sit on walls: no culling, pulled forward in depth.
            if (d.sprite) {
                glDisable(GL_CULL_FACE);
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(-1.0f, -4.0f);
            }
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, tex);
            // Mirrored transforms turn triangles inside out.
            glFrontFace(glm::determinant(glm::mat3(d.model)) < 0.0f ? GL_CCW : GL_CW);
            glBindVertexArray(g->vao);
            glDrawElements(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr);
            ++stats.drawCalls;
            stats.triangles += g->count / 3;
            if (d.sprite) {
                glEnable(GL_CULL_FACE);
                glDisable(GL_POLYGON_OFFSET_FILL);
            }
        }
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

    FrameLights PickLights(World& world, const glm::vec3& camPos) {
        FrameLights out;
        for (Light* l : world.FindObjectsOfType<Light>()) {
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
                      const glm::vec3& camPos, bool shadowOn, const glm::mat4& shadowMatrix) {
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
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowOn ? shadowTex : 0);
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
    void DrawTransparent() {
        if (transparent.empty()) return;
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        lit->shader.Use();
        DrawItems(transparent);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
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
        const RenderSettings* found = RenderSettings::Find(world);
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
        Collect(world, c);

        glm::vec3 camPos = c.transform()->position();
        FrameLights lights = PickLights(world, camPos);
        glm::mat4 shadowMatrix(1.0f);
        bool shadowOn = lights.sun && DrawShadowMap(*lights.sun, shadowMatrix);
        stats.shadows = shadowOn;

        glm::mat4 viewProj = c.viewProjectionMatrix();
        if (!BeginLitPass(lights, rs, viewProj, camPos, shadowOn, shadowMatrix)) return;
        DrawItems(opaque);
        // No sky without scene settings to colour it, nor behind a see-through background.
        if (found && !seeThrough) DrawSky(rs, viewProj, camPos);
        DrawOutlines(world, viewProj);
        DrawTransparent();
        EndWorldPass();
        gpu.EndFrame();
    }

    void Shutdown() {
        gpu.Release();
        spriteMaterials.clear();
        FreeTarget();
        shadowKey = 0;
        if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
        if (shadowTex) glDeleteTextures(1, &shadowTex);
        shadowFbo = shadowTex = 0;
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
