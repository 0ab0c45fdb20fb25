/*
 * Turns the camera's transform and lens fields into matrices, converts points between world,
 * viewport and screen space, builds picking rays, and finds the main camera. World points go
 * through the view matrix, the projection and the divide by w; the way back rebuilds a
 * camera-space point from field of view, aspect and depth. The main camera lookup keeps its last
 * answer in one file-wide cache, which enabling or disabling a camera makes stale by raising a
 * counter.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Application.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"

namespace engine {

// At least one pixel even when the screen reports zero, so aspect() and ScreenToViewportPoint() do
// not divide by zero.
int Camera::pixelWidth() const { return targetWidth > 0 ? targetWidth : std::max(1, Screen::width); }
int Camera::pixelHeight() const { return targetHeight > 0 ? targetHeight : std::max(1, Screen::height); }
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

glm::mat4 Camera::cameraToWorldMatrix() const {
    // Position and rotation only: a scaled camera object must not distort the view.
    const Transform* t = transform();
    return glm::translate(glm::mat4(1.0f), t->position()) * glm::mat4_cast(t->rotation());
}

glm::mat4 Camera::worldToCameraMatrix() const { return glm::inverse(cameraToWorldMatrix()); }

glm::mat4 Camera::projectionMatrix() const {
    // At 0 or 180 degrees the tangent of the half angle is zero or unbounded, which would ruin the
    // matrix.
    float fov = glm::radians(std::clamp(fieldOfView, 1e-3f, 179.0f));
    float n = std::max(nearClipPlane, 1e-4f);
    // Keeps the depth range from being empty or reversed: near 0.05 with far 0.01 gives far
    // 0.05005.
    float f = std::max(farClipPlane, n * 1.001f);
    // Left-handed because camera z points forward; depth -w..w is also what
    // FrustumPlanesFromMatrix() expects.
    return glm::perspectiveLH_NO(fov, aspect(), n, f);
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& p) const {
    glm::vec4 c = worldToCameraMatrix() * glm::vec4(p, 1.0f);
    glm::vec4 clip = projectionMatrix() * c;
    // w is the depth along the forward axis, so it is zero for a point level with the eye. Points
    // behind have a negative w and come out mirrored in x and y; a caller must check that z is
    // positive.
    float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, c.z};
}

glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& v) const {
    // Half the view's height at depth 1. With 60 degrees it is about 0.577, so viewport y 1 at
    // depth 2 lands about 1.155 above the axis.
    float halfH = std::tan(glm::radians(fieldOfView) * 0.5f);
    float halfW = halfH * aspect();
    glm::vec3 local((v.x * 2.0f - 1.0f) * halfW * v.z, (v.y * 2.0f - 1.0f) * halfH * v.z, v.z);
    return glm::vec3(cameraToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Camera::ViewportToScreenPoint(const glm::vec3& p) const {
    return {p.x * static_cast<float>(pixelWidth()), p.y * static_cast<float>(pixelHeight()), p.z};
}
glm::vec3 Camera::ScreenToViewportPoint(const glm::vec3& p) const {
    return {p.x / static_cast<float>(pixelWidth()), p.y / static_cast<float>(pixelHeight()), p.z};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& p) const { return ViewportToScreenPoint(WorldToViewportPoint(p)); }
glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& p) const { return ViewportToWorldPoint(ScreenToViewportPoint(p)); }

// Only x and y of the point matter; its z is replaced by the near distance.
Ray Camera::ViewportPointToRay(const glm::vec3& v) const {
    // Starts on the near plane, as picking expects (nothing between the eye and the near plane counts).
    glm::vec3 onNear = ViewportToWorldPoint({v.x, v.y, std::max(nearClipPlane, 1e-4f)});
    Ray r;
    r.origin = onNear;
    r.direction = glm::normalize(onNear - transform()->position());
    return r;
}

Ray Camera::ScreenPointToRay(const glm::vec2& s) const {
    return ViewportPointToRay(ScreenToViewportPoint({s.x, s.y, 0.0f}));
}

// The matrix takes world points, so the planes are in world space and can be tested against world
// boxes.
FrustumPlanes Camera::CalculateFrustumPlanes() const { return FrustumPlanesFromMatrix(viewProjectionMatrix()); }

namespace {
// Asked for every frame by several components: the answer is kept until a camera is switched on or
// off (or the kept one loses its tag or is gone), instead of searching the whole world each time.
std::uint64_t g_cameraVersion = 1;
struct MainCache {
    const World* world = nullptr;
    // Starts below g_cameraVersion, so the first lookup cannot match and has to search.
    std::uint64_t version = 0;
    Ref<Camera> camera;
    bool tagged = false;
};
MainCache g_main;
}  // namespace

void Camera::OnEnable() { ++g_cameraVersion; }
void Camera::OnDisable() { ++g_cameraVersion; }

Camera* Camera::MainOf(const World& world) {
    if (g_main.world == &world && g_main.version == g_cameraVersion) {
        Camera* c = g_main.camera.get();
        // Having no camera is a kept answer too: null with tagged false returns at once until the
        // version or world changes.
        if (!c && !g_main.tagged) return nullptr;
        // Comparing with tagged works both ways: a tagged pick that lost its tag and an untagged
        // fallback that gained it both lead to a new search.
        if (c && c->isActiveAndEnabled() && c->gameObject()->CompareTag("MainCamera") == g_main.tagged) return c;
    }
    Camera* first = nullptr;
    Camera* found = nullptr;
    for (Camera* c : world.FindObjectsOfType<Camera>()) {
        if (!c->enabled()) continue;
        if (c->gameObject()->CompareTag("MainCamera")) {
            found = c;
            break;
        }
        // Remembered only as the fallback; the loop goes on, as a tagged camera may still follow.
        if (!first) first = c;
    }
    Camera* pick = found ? found : first;
    g_main.world = &world;
    g_main.version = g_cameraVersion;
    g_main.camera.Reset(pick);
    g_main.tagged = found != nullptr;
    return pick;
}

Camera* Camera::main() {
    World* w = World::Current();
    return w ? MainOf(*w) : nullptr;
}

// Searches the world on each call, unlike main(), and gives an empty list when there is no current
// world.
std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    if (World* w = World::Current())
        for (Camera* c : w->FindObjectsOfType<Camera>())
            if (c->enabled()) out.push_back(c);
    return out;
}

PETSHOP_REFLECT(Camera) {
    t.Field("fieldOfView", &Camera::fieldOfView);
    t.Field("nearClipPlane", &Camera::nearClipPlane);
    t.Field("farClipPlane", &Camera::farClipPlane);
    t.Field("backgroundColor", &Camera::backgroundColor);
    t.Property("pixelWidth", [](const Camera& c) { return c.pixelWidth(); });
    t.Property("pixelHeight", [](const Camera& c) { return c.pixelHeight(); });
}

}  // namespace engine
