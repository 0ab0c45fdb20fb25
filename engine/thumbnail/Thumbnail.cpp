/*
 * Turns object templates and texture recipes into GL textures that the interface can show as
 * sprites. Install puts a resolver in front of the one the UI has; a prefixed name goes through
 * Resolve to TextureFor, which calls Render and Upload on a cache miss, while other names fall to
 * the earlier resolver and then to ResolveTexture. Render builds the template in a temporary
 * World, draws it into an offscreen framebuffer and averages the pixels down. One State holds both
 * caches, the renderer and a drawing budget per frame. Shutdown has to run while the GL context is
 * still current, since it deletes textures.
 */
#include "engine/thumbnail/Thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <spdlog/spdlog.h>

#include "engine/core/Bounds.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Image.h"
#include "engine/ui/UISystem.h"

namespace engine::thumbnails {

using namespace render;

namespace {

constexpr int kSupersample = 2;  // drawn at twice the size and averaged down: smooth edges on any GL
constexpr int kPerFrame = 2;     // new pictures drawn in one frame
constexpr float kFieldOfView = 24.0f;  // narrow, so the model is hardly distorted
constexpr float kFill = 0.88f;         // of the picture the model's extent may take
constexpr float kYaw = 32.0f;          // the view comes from the model's front right
constexpr float kElevation = 22.0f;    // and a little from above

// An entry with texture 0 in either cache records a failed attempt, so the work and its warning
// are not repeated until Shutdown clears the maps.
struct State {
    std::unique_ptr<Renderer> renderer;
    bool rendererFailed = false;
    std::unordered_map<std::string, GLuint> pictures;  // 0: the template has no picture
    std::unordered_map<std::string, std::pair<GLuint, glm::vec2>> textures;  // recipes and image files; 0: none
    // frame and drawnThisFrame are one budget for both caches: a template picture and a recipe
    // texture made in the same frame together use up kPerFrame.
    long frame = -1;
    int drawnThisFrame = 0;
    bool installed = false;
    std::function<bool(const std::string&, ui::SpriteTexture&)> previous;
};

// Built on the first call and kept until the program exits. Shutdown empties the state rather than
// destroying it, so the module can be installed again.
State& S() {
    static State s;
    return s;
}

// A renderer of its own: the window's frame target keeps the frame being drawn, and pictures need
// no shadow map.
Renderer* PictureRenderer() {
    State& s = S();
    // The renderer is made when the first picture is asked for. A failed Init is remembered, so
    // the error is logged once and later calls return null at once.
    if (!s.renderer && !s.rendererFailed) {
        RendererSettings rs;
        rs.msaaSamples = 4;
        rs.shadowMapSize = 0;
        auto r = std::make_unique<Renderer>();
        std::string err;
        if (r->Init(rs, &err)) {
            s.renderer = std::move(r);
        } else {
            s.rendererFailed = true;
            spdlog::error("thumbnail: no renderer for pictures: {}; template pictures stay plain shapes", err);
        }
    }
    return s.renderer.get();
}

// The unpacked look: an Item's itemMesh shows, its box and checkout bag do not. Item belongs to the
// game, so its fields are reached through reflection.
void ShowUnpacked(GameObject* root) {
    const reflect::TypeInfo* item = reflect::Registry::Get().Find("Item");
    // Without a registered Item type there is nothing to unpack, and the template is shown as it
    // was saved.
    if (!item || !item->castFromComponent) return;
    for (auto& c : root->components()) {
        const reflect::TypeInfo* t = reflect::Registry::Get().TypeOf(*c);
        if (!t || !t->IsA(item)) continue;
        // Field addresses are worked out from the Item pointer, which need not equal the Component
        // pointer, so the cast has to come first.
        void* self = const_cast<void*>(item->castFromComponent(c.get()));
        auto object = [&](const char* name) -> GameObject* {
            const reflect::FieldInfo* f = item->FindField(name);
            // The type check guards the static_cast below it. If the game renames or retypes a
            // field, the lookup gives null and that step is skipped.
            if (!self || !f || !f->address || f->valueType != std::type_index(typeid(Ref<GameObject>))) return nullptr;
            return static_cast<Ref<GameObject>*>(f->address(self))->get();
        };
        for (const char* hidden : {"itemBox", "packing"})
            if (GameObject* g = object(hidden)) g->SetActive(false);
        // The mesh comes last, so it ends up active even if one of the hidden fields refers to the
        // same object. The return then leaves any further Item on the root alone; children are not
        // searched.
        if (GameObject* g = object("itemMesh")) g->SetActive(true);
        return;
    }
}

// The view direction and the distance at which every corner of the bounds fits the picture, with
// the camera shifted sideways so the model sits in the middle.
void Frame(Transform& cam, const Bounds& b) {
    const float yaw = glm::radians(kYaw), el = glm::radians(kElevation);
    // A unit vector from the model to the camera. With 32 degrees of yaw and 22 of elevation it is
    // about (0.49, 0.37, 0.79).
    const glm::vec3 toCamera(std::sin(yaw) * std::cos(el), std::sin(el), std::cos(yaw) * std::cos(el));
    // The lower limit keeps the camera off the centre for bounds of zero size; otherwise LookAt
    // would have no direction to look in.
    const float radius = std::max(glm::length(b.extents), 1e-3f);
    // This position is provisional. It serves to give LookAt the right direction; the final
    // distance is found below and the rotation is kept.
    cam.SetPosition(b.center + toCamera * radius * 4.0f);
    cam.LookAt(b.center);
    const glm::vec3 right = cam.right(), up = cam.up(), fwd = cam.forward();
    glm::vec3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = b.center + b.extents * glm::vec3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& c : corners) {
        glm::vec2 p(glm::dot(c - b.center, right), glm::dot(c - b.center, up));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const glm::vec3 target = b.center + right * (lo.x + hi.x) * 0.5f + up * (lo.y + hi.y) * 0.5f;
    // Scaling the tangent by kFill leaves the margin: tan(12 degrees) is about 0.2126, times 0.88
    // about 0.187.
    const float tanHalf = std::tan(glm::radians(kFieldOfView * 0.5f)) * kFill;
    float dist = 0.0f;
    for (const glm::vec3& c : corners) {
        glm::vec3 v = c - target;
        float spread = std::max(std::abs(glm::dot(v, right)), std::abs(glm::dot(v, up)));
        // A corner lies at depth dist + dot(v, fwd) and fits when its spread is at most depth *
        // tanHalf. Solved for dist, a corner with spread 1 that is 0.5 nearer than the target
        // needs 1 / 0.187 + 0.5, about 5.85. The largest need of the eight wins. One spread covers
        // both axes because the picture is square.
        dist = std::max(dist, spread / tanHalf - glm::dot(v, fwd));
    }
    cam.SetPosition(target - fwd * dist);
}

// Averages supersampled, premultiplied pixels (rows from the bottom, as GL reads them) down to a
// straight-alpha picture with rows from the top. Fully clear pixels take their neighbours' colour,
// so filtering at the model's edge does not pull in a dark fringe.
Image Downsample(const std::vector<std::uint8_t>& raw, int size, int k) {
    const int src = size * k;
    Image out(size, size);
    std::vector<glm::vec4> px(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            glm::vec4 sum(0.0f);
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i) {
                    // Flips the rows: for size 160 and k = 2, output row 0 starts from source row
                    // 319, the top one as GL counts.
                    int sy = src - 1 - (y * k + j), sx = x * k + i;
                    const std::uint8_t* p = &raw[(static_cast<std::size_t>(sy) * src + sx) * 4];
                    sum += glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
                }
            sum /= static_cast<float>(k * k);
            // Premultiplied samples can be averaged directly, and dividing by the alpha then
            // restores the colour. One opaque red sample among three clear ones averages to (0.25,
            // 0, 0, 0.25) and becomes full red at alpha 0.25. The threshold avoids dividing by
            // zero.
            px[static_cast<std::size_t>(y) * size + x] =
                sum.a > 1e-4f ? glm::vec4(glm::vec3(sum) / sum.a, sum.a) : glm::vec4(0.0f);
        }
    std::vector<bool> filled(px.size());
    for (std::size_t i = 0; i < px.size(); ++i) filled[i] = px[i].a > 1e-4f;
    // Each pass spreads colour one pixel outwards, so three passes give a border up to three
    // pixels wide.
    for (int pass = 0; pass < 3; ++pass) {
        // Newly coloured pixels are marked in a copy, so a pass reads what earlier passes filled.
        // Marking them in place would let colour run along a whole row in one pass, following the
        // scan order.
        std::vector<bool> next = filled;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                std::size_t i = static_cast<std::size_t>(y) * size + x;
                if (filled[i]) continue;
                glm::vec3 sum(0.0f);
                int n = 0;
                const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
                for (int d = 0; d < 4; ++d) {
                    if (nx[d] < 0 || ny[d] < 0 || nx[d] >= size || ny[d] >= size) continue;
                    std::size_t o = static_cast<std::size_t>(ny[d]) * size + nx[d];
                    if (!filled[o]) continue;
                    sum += glm::vec3(px[o]);
                    ++n;
                }
                if (n == 0) continue;
                // The alpha stays 0, so the silhouette does not grow; just the hidden colour
                // changes.
                px[i] = glm::vec4(sum / static_cast<float>(n), 0.0f);
                next[i] = true;
            }
        filled.swap(next);
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) out.Set(x, y, px[static_cast<std::size_t>(y) * size + x]);
    return out;
}

// The caller owns the returned texture. Both callers store it in State, and Shutdown deletes it.
// The 2D texture binding found on entry is put back at the end, because this can run in the middle
// of drawing the interface.
GLuint Upload(const Image& img) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The interface draws the first row at the top (v = 0), so rows go up as they are.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    // This filter samples the mip levels, so it depends on glGenerateMipmap above; without those
    // levels the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return id;
}

bool Resolve(const std::string& path, ui::SpriteTexture& out) {
    GLuint id = TextureFor(path);
    // Zero covers both a template that failed and one put off because this frame's budget is
    // spent. Both are reported as false.
    if (!id) return false;
    // The pointer carries the GL texture number itself, not an address. It has to be cast back to
    // an integer and must not be dereferenced.
    out.texture = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    out.uvMin = {0.0f, 0.0f};
    out.uvMax = {1.0f, 1.0f};
    out.size = {static_cast<float>(kSize), static_cast<float>(kSize)};
    return true;
}

}  // namespace

bool Render(const std::string& templatePath, Image& out, int size) {
    Renderer* renderer = PictureRenderer();
    // out is assigned in the last step alone, so after any false return it still holds what the
    // caller put there.
    if (!renderer || size <= 0) return false;
    scene::AssetDatabase& db = scene::AssetDatabase::Get();
    std::vector<scene::ContentError> errors;
    auto prefab = db.LoadTemplate(templatePath, &errors);
    if (!prefab) return false;

    // A scratch world that stays under construction: nothing in the picture wakes or plays.
    World scratch;
    scratch.BeginConstruct();
    scene::SceneLoader loader(scratch, db);
    loader.runLifecycle = false;
    GameObject* root = loader.Instantiate(prefab, nullptr, scene::Pose{});
    if (!root) return false;
    root->SetActive(true);
    // The active flags are settled before the bounds are gathered, so the framing and the drawing
    // work on the same state of the model.
    ShowUnpacked(root);

    bool any = false;
    Bounds bounds;
    for (MeshRenderer* m : scratch.FindObjectsOfType<MeshRenderer>()) {
        // Disabled renderers and fully transparent materials do not count towards the framing. If
        // nothing else is left, there is no picture.
        if (!m->enabled() || m->material.color.a <= 0.0f) continue;
        Bounds b = m->bounds();
        // The first box replaces the default one instead of being merged with it, so the default
        // bounds cannot stretch the frame.
        if (!any) bounds = b;
        else bounds.Encapsulate(b);
        any = true;
    }
    if (!any) return false;
    const float radius = std::max(glm::length(bounds.extents), 1e-3f);

    GameObject* camObject = scratch.CreateObject("Picture Camera");
    auto* cam = camObject->AddComponent<Camera>();
    cam->fieldOfView = kFieldOfView;
    // Zero alpha in the background is what makes uncovered pixels clear; Downsample tells the
    // model from the background by it.
    cam->backgroundColor = glm::vec4(0.0f);
    Frame(*camObject->transform(), bounds);
    const float dist = glm::length(camObject->transform()->position() - bounds.center);
    // The clip planes hug the model, which saves depth precision. At distance 6 and radius 1 they
    // lie at 4 and 8. The lower limit keeps the near plane positive when the camera stands inside
    // the bounding sphere.
    cam->nearClipPlane = std::max((dist - radius) * 0.8f, 1e-3f);
    cam->farClipPlane = dist + radius * 2.0f;

    // A soft key light from above the camera's left, a cool rim from behind right, bright ambient.
    const glm::vec3 right = camObject->transform()->right(), up = camObject->transform()->up();
    const glm::vec3 fwd = camObject->transform()->forward();
    GameObject* key = scratch.CreateObject("Key Light");
    // For a directional light the position just gives LookAt a direction, so its distance of 1 is
    // not scaled by the model's size.
    key->transform()->SetPosition(bounds.center + glm::normalize(-right * 0.6f + up * 1.0f - fwd * 0.7f));
    key->transform()->LookAt(bounds.center);
    auto* keyLight = key->AddComponent<Light>();
    keyLight->type = LightType::Directional;
    keyLight->color = {1.0f, 0.96f, 0.9f, 1.0f};
    keyLight->intensity = 1.0f;
    GameObject* rim = scratch.CreateObject("Rim Light");
    // A point light does depend on distance, so its place and its range both grow with the radius;
    // small and large models are lit alike.
    rim->transform()->SetPosition(bounds.center + glm::normalize(right * 0.8f + up * 0.5f + fwd * 0.9f) * radius * 3.0f);
    auto* rimLight = rim->AddComponent<Light>();
    rimLight->type = LightType::Point;
    rimLight->color = {0.85f, 0.9f, 1.0f, 1.0f};
    rimLight->intensity = 0.7f;
    rimLight->range = radius * 10.0f;
    auto* look = scratch.CreateObject("Picture Light")->AddComponent<RenderSettings>();
    look->ambientSkyColor = {0.9f, 0.92f, 1.0f, 1.0f};
    look->ambientGroundColor = {0.62f, 0.56f, 0.5f, 1.0f};
    look->ambientIntensity = 0.6f;
    look->fog = false;
    look->vignette = 0.0f;

    // Drawn between the window's 3D view and its interface: every binding goes back as it was.
    GLint prevDraw = 0, prevRead = 0, viewport[4] = {0, 0, 0, 0};
    // The draw and read framebuffers are saved separately, since GL allows them to differ.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int px = size * kSupersample;
    GLuint rb = 0, fb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, px, px);
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    std::vector<std::uint8_t> raw;
    if (complete) {
        renderer->BeginFrame(px, px);
        renderer->RenderWorld(scratch, cam);
        renderer->EndFrame(fb);  // resolves the samples into our buffer
        // Four bytes per pixel: a 160 pixel picture is drawn at 320 x 320 and needs 409,600 bytes.
        raw.resize(static_cast<std::size_t>(px) * px * 4);
        // Reading must come from our own buffer, so it is bound here whatever EndFrame left bound.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, px, px, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(prevDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glDeleteFramebuffers(1, &fb);
    glDeleteRenderbuffers(1, &rb);
    // Checked after the bindings are restored and the GL objects deleted, so the failing path goes
    // through the same clean-up.
    if (!complete) {
        spdlog::error("thumbnail: no offscreen target on this driver; the picture stays a plain shape");
        return false;
    }
    out = Downsample(raw, size, kSupersample);
    return true;
}

unsigned TextureFor(const std::string& templatePath) {
    State& s = S();
    // Different spellings of one path share a cache entry and a picture. A path that cannot be
    // normalized is used as it stands.
    const std::string path = scene::AssetDatabase::Normalize(templatePath).value_or(templatePath);
    // Cached answers, failures included, come before the budget check and so cost nothing.
    if (auto it = s.pictures.find(path); it != s.pictures.end()) return it->second;
    if (s.frame != Time::frameCount) {
        s.frame = Time::frameCount;
        s.drawnThisFrame = 0;
    }
    // Nothing is cached here, so a later request tries again. Ten new templates, all asked for in
    // every frame, take five frames to appear.
    if (s.drawnThisFrame >= kPerFrame) return 0;  // asked again next frame
    // Counted before drawing, so a failed attempt uses up budget as well.
    ++s.drawnThisFrame;
    Image img;
    GLuint id = 0;
    if (Render(path, img, kSize)) id = Upload(img);
    else spdlog::warn("thumbnail: no picture of template \"{}\"; its image stays a plain shape", path);
    s.pictures.emplace(path, id);
    return id;
}

// The counterpart of TextureFor for recipes and image files. It also keeps the image's size,
// because these pictures differ in size while template pictures are all kSize.
static bool ResolveTexture(const std::string& recipe, ui::SpriteTexture& out) {
    State& s = S();
    auto it = s.textures.find(recipe);
    if (it == s.textures.end()) {
        if (s.frame != Time::frameCount) {
            s.frame = Time::frameCount;
            s.drawnThisFrame = 0;
        }
        if (s.drawnThisFrame >= kPerFrame) return false;  // asked again next frame
        ++s.drawnThisFrame;
        std::string error;
        Image img = render::LoadTexture(recipe, &error);
        GLuint id = img.empty() ? 0 : Upload(img);
        if (!id) spdlog::warn("thumbnail: no picture for sprite \"{}\" ({}); its image stays a plain shape", recipe, error);
        // A failed load is stored too, with texture 0, and the check below turns it into false on
        // this and later calls.
        it = s.textures.emplace(recipe, std::make_pair(id, glm::vec2(static_cast<float>(img.width), static_cast<float>(img.height)))).first;
    }
    if (!it->second.first) return false;
    out.texture = reinterpret_cast<void*>(static_cast<std::uintptr_t>(it->second.first));
    out.uvMin = {0.0f, 0.0f};
    out.uvMax = {1.0f, 1.0f};
    out.size = it->second.second;
    return true;
}

void Install() {
    State& s = S();
    // A second pass through here would save our own resolver as the previous one, and it would
    // then call itself without end.
    if (s.installed) return;
    s.installed = true;
    s.previous = ui::UISystem::spriteResolver;
    ui::UISystem::spriteResolver = [](const std::string& name, ui::SpriteTexture& out) {
        const std::size_t n = std::strlen(kPrefix);
        // A name shorter than the prefix simply compares unequal. "thumb:items/Cat" is passed on
        // as "items/Cat".
        if (name.compare(0, n, kPrefix) == 0) return Resolve(name.substr(n), out);
        const auto& previous = S().previous;
        if (previous && previous(name, out)) return true;
        // Any other sprite is a texture recipe ("paw", "fish:45:3:#F26A1B") or an image file.
        return !name.empty() && ResolveTexture(name, out);
    };
}

// Textures go first and the renderer after them. Resetting rendererFailed and installed lets a
// later Install start over and try the renderer again.
void Shutdown() {
    State& s = S();
    for (auto& [path, id] : s.pictures)
        if (id) glDeleteTextures(1, &id);
    s.pictures.clear();
    for (auto& [recipe, texture] : s.textures)
        if (texture.first) glDeleteTextures(1, &texture.first);
    s.textures.clear();
    if (s.renderer) s.renderer->Shutdown();
    s.renderer.reset();
    s.rendererFailed = false;
    if (s.installed) {
        ui::UISystem::spriteResolver = s.previous;
        s.previous = nullptr;
        s.installed = false;
    }
}

}  // namespace engine::thumbnails
