#include "game/cosmetics/AquariumFish.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/MeshRenderer.h"
#include "game/progression/AquariumUpgradeManager.h"

using engine::render::Mesh;

namespace cosmetics {

Mesh FishMesh(const FishShape& s) {
    const float L = std::max(0.01f, s.length);
    const float bodyLen = L * (1.0f - s.tail * 0.6f);
    const float depth = L * s.depth, width = L * s.width;
    // The body: a sphere stretched to an egg, nose at +z, shaded from back to belly, with bands.
    Mesh body = Mesh::Sphere(0.5f, 16, 12);
    const float noseZ = bodyLen * 0.5f;
    for (auto& v : body.vertices) {
        glm::vec3 p = v.position * 2.0f;  // -1..1
        // A little fuller at the head, slimmer towards the tail.
        float taper = p.z > 0.0f ? 1.0f : 1.0f + p.z * 0.35f;
        v.position = glm::vec3(p.x * width * 0.5f * taper, p.y * depth * 0.5f * taper, p.z * bodyLen * 0.5f);
        v.normal = glm::normalize(glm::vec3(p.x / std::max(width, 1e-3f), p.y / std::max(depth, 1e-3f), p.z / bodyLen));
        float belly = std::clamp(0.5f - p.y * 0.9f, 0.0f, 1.0f);
        glm::vec4 c = s.bodyColor + (s.bellyColor - s.bodyColor) * belly;
        if (s.bands > 0) {
            // Bands evenly along the body, the first behind the eye.
            float along = (noseZ - v.position.z) / bodyLen;  // 0 at the nose, 1 at the tail root
            float k = along * static_cast<float>(s.bands) + 0.25f;
            float f = k - std::floor(k);
            if (along > 0.12f && along < 0.95f && f < 0.28f) c = s.bandColor;
        }
        // The eye: a dark spot on each side near the nose.
        glm::vec2 eye(v.position.z - noseZ * 0.62f, v.position.y - depth * 0.12f);
        if (std::abs(p.x) > 0.55f && glm::length(eye) < L * 0.05f) c = glm::vec4(0.05f, 0.05f, 0.07f, 1.0f);
        v.color = c;
    }
    body.RecalculateBounds();
    Mesh fish = body;
    // The tail fin: a flat fan behind the body.
    const float tailLen = L * s.tail;
    Mesh tail = Mesh::Cone(0.5f, 1.0f, 8);
    glm::mat4 t = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -bodyLen * 0.5f - tailLen * 0.3f));
    t = glm::rotate(t, glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f));  // the cone's tip into the body
    t = glm::scale(t, glm::vec3(width * 0.18f, tailLen, depth * 1.1f));
    tail.SetColor(s.finColor);
    fish.Append(tail, t);
    // The dorsal fin along the back.
    if (s.dorsal > 0.0f) {
        Mesh fin = Mesh::Cone(0.5f, 1.0f, 6);
        glm::mat4 d = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, depth * 0.38f, -bodyLen * 0.05f));
        d = glm::scale(d, glm::vec3(width * 0.12f, L * s.dorsal, bodyLen * 0.5f));
        fin.SetColor(s.finColor);
        fish.Append(fin, d);
    }
    fish.RecalculateBounds();
    return fish;
}

}  // namespace cosmetics

void AquariumFish::Awake() {
    random_.Seed(static_cast<std::uint32_t>(std::hash<std::string>{}(gameObject()->name)));
    phase_ = random_.Range(0.0f, 6.2831853f);
    if (auto* r = gameObject()->GetComponent<engine::MeshRenderer>())
        r->customMesh = std::make_shared<const Mesh>(cosmetics::FishMesh(shape));
}

void AquariumFish::OnEnable() {
    // Appear somewhere in the water, not where the template put the object.
    engine::Bounds water = Water();
    lastWater_ = water;
    if (water.extents == glm::vec3(0.0f)) return;
    engine::Bounds swim = SwimSpace(water);
    glm::vec3 p = swim.center + glm::vec3(random_.Range(-1.0f, 1.0f), random_.Range(-1.0f, 1.0f), random_.Range(-1.0f, 1.0f)) * swim.extents;
    transform()->SetPosition(p);
    PickTarget(swim);
}

engine::Bounds AquariumFish::Water() const {
    // The water of the aquarium now standing: its manager is one of the fish's parents.
    auto* manager = gameObject()->GetComponentInParent<AquariumUpgradeManager>();
    if (!manager) return {};
    for (auto& level : manager->aquariumLevels) {
        if (!level || !level->activeInHierarchy()) continue;
        for (auto* r : level->GetComponentsInChildren<engine::MeshRenderer>())
            if (r->gameObject()->name == "Water") return r->bounds();
    }
    return {};
}

engine::Bounds AquariumFish::SwimSpace(const engine::Bounds& water) const {
    // Keep the whole fish clear of the glass, the gravel and the surface.
    glm::vec3 margin(shape.length * 0.6f + 0.015f, shape.length * shape.depth * 0.5f + 0.03f, shape.length * 0.6f + 0.015f);
    return engine::Bounds::FromCenterExtents(water.center, glm::max(water.extents - margin, glm::vec3(0.005f)));
}

void AquariumFish::PickTarget(const engine::Bounds& swim) {
    target_ = swim.center + glm::vec3(random_.Range(-1.0f, 1.0f), random_.Range(-0.8f, 0.8f), random_.Range(-1.0f, 1.0f)) * swim.extents;
}

void AquariumFish::Update() {
    engine::Bounds water = Water();
    if (water.extents == glm::vec3(0.0f)) return;
    engine::Bounds swim = SwimSpace(water);
    glm::vec3 pos = transform()->position();
    if (water.center != lastWater_.center || water.extents != lastWater_.extents) {
        // A new aquarium stands in the corner: come along into its water.
        lastWater_ = water;
        pos = glm::clamp(pos, swim.min(), swim.max());
        PickTarget(swim);
    }
    const float dt = engine::Time::deltaTime;
    phase_ += dt * 7.0f;
    glm::vec3 to = target_ - pos;
    if (pause_ > 0.0f) {
        pause_ -= dt;
    } else if (glm::length(glm::vec2(to.x, to.z)) < shape.length * 0.5f) {
        // Arrived: hover a moment now and then, then on to the next spot.
        if (random_.Value() < 0.4f) pause_ = random_.Range(0.5f, 2.0f);
        PickTarget(swim);
        to = target_ - pos;
    }
    // Turn towards the target at a steady rate, and swim along the way the fish faces.
    float want = glm::degrees(std::atan2(to.x, to.z));
    float diff = std::remainder(want - yaw_, 360.0f);
    float step = turnRate * dt;
    yaw_ += std::clamp(diff, -step, step);
    float cruise = pause_ > 0.0f ? speed * 0.15f : speed * (std::abs(diff) > 60.0f ? 0.5f : 1.0f);
    glm::vec3 fwd(std::sin(glm::radians(yaw_)), 0.0f, std::cos(glm::radians(yaw_)));
    pos += fwd * cruise * dt;
    pos.y += std::clamp(to.y, -1.0f, 1.0f) * 0.5f * dt + std::sin(phase_ * 0.3f) * 0.004f * dt;
    pos = glm::clamp(pos, swim.min(), swim.max());
    transform()->SetPosition(pos);
    // A gentle sway of the body as the tail beats.
    float sway = std::sin(phase_) * (pause_ > 0.0f ? 3.0f : 8.0f);
    transform()->SetEulerAngles(glm::vec3(0.0f, yaw_ + sway, 0.0f));
}

PETSHOP_REFLECT(FishShape) {
    t.Field("length", &FishShape::length);
    t.Field("depth", &FishShape::depth);
    t.Field("width", &FishShape::width);
    t.Field("tail", &FishShape::tail);
    t.Field("dorsal", &FishShape::dorsal);
    t.Field("bodyColor", &FishShape::bodyColor);
    t.Field("bellyColor", &FishShape::bellyColor);
    t.Field("finColor", &FishShape::finColor);
    t.Field("bands", &FishShape::bands);
    t.Field("bandColor", &FishShape::bandColor);
}

PETSHOP_REFLECT(AquariumFish) {
    t.Field("shape", &AquariumFish::shape);
    t.Field("speed", &AquariumFish::speed);
    t.Field("turnRate", &AquariumFish::turnRate);
    t.Property("target", [](const AquariumFish& f) { return f.target(); });
}
