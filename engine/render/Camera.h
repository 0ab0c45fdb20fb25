#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/render/Geometry.h"

namespace engine {

class World;

// A view into the world. Camera space is x right, y up, z forward (the transform's axes), so the
// maths here needs no GL and works the same headless. Viewport points run 0..1 from the bottom-left
// corner; screen points are pixels from the bottom-left corner; the z of a projected point is its
// distance in front of the camera along its forward axis.
class Camera : public Behaviour {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.05f;
    float farClipPlane = 100.0f;
    glm::vec4 backgroundColor{0.62f, 0.76f, 0.90f, 1.0f};

    // The view's size in pixels: the screen's unless set (> 0).
    int targetWidth = 0;
    int targetHeight = 0;
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    glm::mat4 worldToCameraMatrix() const;
    glm::mat4 cameraToWorldMatrix() const;
    glm::mat4 projectionMatrix() const;  // into GL clip space (depth -w..w)
    glm::mat4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

    Ray ViewportPointToRay(const glm::vec3& viewportPoint) const;
    Ray ScreenPointToRay(const glm::vec2& screenPoint) const;
    Ray ScreenPointToRay(const glm::vec3& screenPoint) const { return ScreenPointToRay(glm::vec2(screenPoint)); }
    glm::vec3 WorldToViewportPoint(const glm::vec3& worldPoint) const;
    glm::vec3 WorldToScreenPoint(const glm::vec3& worldPoint) const;
    glm::vec3 ViewportToWorldPoint(const glm::vec3& viewportPoint) const;
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screenPoint) const;
    glm::vec3 ViewportToScreenPoint(const glm::vec3& p) const;
    glm::vec3 ScreenToViewportPoint(const glm::vec3& p) const;

    // The six planes of the view volume (left, right, bottom, top, near, far), normals inwards.
    FrustumPlanes CalculateFrustumPlanes() const;
    // True when a box is at least partly inside the planes (used to skip what cannot be seen).
    static bool TestPlanesAABB(const FrustumPlanes& planes, const Bounds& bounds) {
        return engine::TestPlanesAABB(planes, bounds);
    }

    // The first enabled camera tagged "MainCamera", else the first enabled camera; null if none.
    static Camera* main();
    static Camera* MainOf(const World& world);

    void OnEnable() override;
    void OnDisable() override;
    static std::vector<Camera*> allCameras();
};

}  // namespace engine
