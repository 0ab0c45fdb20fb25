// Reflection of the render components, so scene files can author them.
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"

namespace engine {

// Describes the built-in shape to make, and serves as the key sharedMesh() compares to notice
// changed fields. Bevel and taper are set to fixed values for shapes that do not use them, so a
// plane with bevel 0.1 or 0.2 gives the same description and its mesh is not fetched again.
render::PrimitiveDesc MeshRenderer::primitive() const {
    render::PrimitiveDesc d;
    d.shape = mesh;
    d.size = size;
    d.segments = segments;
    d.bevel = mesh == "roundedBox" ? bevel : 0.0f;
    d.taper = mesh == "cylinder" ? taper : 1.0f;
    d.flat = flatShading;
    d.fitUV = fitTexture;
    return d;
}

// A custom mesh wins over the built-in shape. Otherwise the mesh is fetched again only when the
// description differs from the last one, so fields can be changed freely between calls.
std::shared_ptr<const render::Mesh> MeshRenderer::sharedMesh() const {
    if (customMesh) return customMesh;
    render::PrimitiveDesc d = primitive();
    if (!cachedMesh_ || !(d == cachedDesc_)) {
        cachedDesc_ = d;
        cachedMesh_ = render::GetPrimitive(d);
        render::PrimitiveDesc coarse;
        // The coarse version is renewed together with the full one, so the two cannot describe
        // different shapes. A negative error means there is no coarser shape, and null is kept.
        cachedCoarseError_ = render::CoarserPrimitive(d, coarse);
        cachedCoarse_ = cachedCoarseError_ >= 0.0f ? render::GetPrimitive(coarse) : nullptr;
    }
    return cachedMesh_;
}

// Gives the simpler mesh and, through error, how far it strays from the full one. Check the
// returned pointer before using error: for built-in shapes, the null returns leave it unwritten.
std::shared_ptr<const render::Mesh> MeshRenderer::coarseMesh(float& error) const {
    if (customMesh) {
        error = lodError;
        return lodMesh;
    }
    // Calling sharedMesh() first matters: it refreshes cachedCoarse_ and cachedCoarseError_, which
    // would otherwise still belong to the previous shape.
    if (!sharedMesh() || !cachedCoarse_) return nullptr;
    // A rounded box's texture is laid out per face around its rounding: keep it where it shows.
    if (!material.texture.empty() && mesh == "roundedBox") return nullptr;
    error = cachedCoarseError_;
    return cachedCoarse_;
}

// The box in the object's own space, centre offset included. A model comes before a custom mesh,
// and that before the built-in shape.
Bounds MeshRenderer::localBounds() const {
    if (model) {
        Bounds b = model->bounds();
        b.center += center;
        return b;
    }
    if (customMesh) {
        Bounds b = customMesh->bounds();
        b.center += center;
        return b;
    }
    glm::vec3 s = size;
    // A plane has no thickness, so its y size is ignored: (2, 5, 3) becomes (2, 0, 3).
    if (mesh == "plane") s.y = 0.0f;
    return Bounds(center, s);
}

// The offset is applied before the world matrix, so it turns and scales with the object: a centre
// of y 1 on an object scaled by 2 moves the mesh 2 units.
glm::mat4 MeshRenderer::meshMatrix() const { return glm::translate(transform()->WorldMatrix(), center); }

// The world-space box. Without taking the offset out first it would count twice: with centre y 1
// on an unscaled object at the origin, the box would sit at y 2 instead of 1.
Bounds MeshRenderer::bounds() const {
    Bounds local = localBounds();
    local.center -= center;  // meshMatrix carries the centre offset
    return local.Transformed(meshMatrix());
}

// Searches on each call and takes the first enabled one found; null when there is none, so callers
// need their own defaults.
RenderSettings* RenderSettings::Find(const World& world) {
    for (RenderSettings* s : world.FindObjectsOfType<RenderSettings>())
        if (s->enabled()) return s;
    return nullptr;
}

PETSHOP_REFLECT(MeshRenderer) {
    using M = MeshRenderer;
    // The quoted names are what scene files use, so renaming one breaks existing content, while
    // the member behind it can be renamed freely.
    t.Field("mesh", &M::mesh);
    t.Field("size", &M::size);
    t.Field("center", &M::center);
    t.Field("segments", &M::segments);
    t.Field("bevel", &M::bevel);
    t.Field("taper", &M::taper);
    t.Field("flatShading", &M::flatShading);
    t.Field("fitTexture", &M::fitTexture);
    // The material's fields sit inline on the renderer in content.
    t.Property("color", [](const M& m) { return m.material.color; }, [](M& m, glm::vec4 v) { m.material.color = v; });
    t.Property("texture", [](const M& m) { return m.material.texture; }, [](M& m, std::string v) { m.material.texture = std::move(v); });
    t.Property("tiling", [](const M& m) { return m.material.tiling; }, [](M& m, glm::vec2 v) { m.material.tiling = v; });
    t.Property("offset", [](const M& m) { return m.material.offset; }, [](M& m, glm::vec2 v) { m.material.offset = v; });
    t.Property("emission", [](const M& m) { return m.material.emission; }, [](M& m, glm::vec3 v) { m.material.emission = v; });
    t.Property("smoothness", [](const M& m) { return m.material.smoothness; }, [](M& m, float v) { m.material.smoothness = v; });
    t.Property("specular", [](const M& m) { return m.material.specular; }, [](M& m, float v) { m.material.specular = v; });
    t.Field("castShadows", &M::castShadows);
    t.Field("receiveShadows", &M::receiveShadows);
}

// A material as a record, for lists of finishes authored in content.
PETSHOP_REFLECT(render::Material) {
    using M = render::Material;
    // The same seven names as the renderer's inline properties above; a new material field has to
    // be added in both places to be authored in both.
    t.Field("color", &M::color);
    t.Field("texture", &M::texture);
    t.Field("tiling", &M::tiling);
    t.Field("offset", &M::offset);
    t.Field("emission", &M::emission);
    t.Field("smoothness", &M::smoothness);
    t.Field("specular", &M::specular);
}

PETSHOP_REFLECT(Light) {
    // Content names it lightType: "type" of a component entry is the component's own type name.
    t.Field("lightType", &Light::type);
    // A second name for the same member, so setting either one changes both.
    t.Field("type", &Light::type);
    t.Field("color", &Light::color);
    t.Field("intensity", &Light::intensity);
    t.Field("range", &Light::range);
    t.Field("spotAngle", &Light::spotAngle);
    t.Field("innerSpotAngle", &Light::innerSpotAngle);
    t.Field("shadows", &Light::shadows);
    t.Field("shadowStrength", &Light::shadowStrength);
}

PETSHOP_REFLECT(RenderSettings) {
    using R = RenderSettings;
    t.Field("ambientSkyColor", &R::ambientSkyColor);
    t.Field("ambientGroundColor", &R::ambientGroundColor);
    t.Field("ambientIntensity", &R::ambientIntensity);
    t.Field("fog", &R::fog);
    t.Field("fogColor", &R::fogColor);
    t.Field("fogDensity", &R::fogDensity);
    t.Field("skyZenithColor", &R::skyZenithColor);
    t.Field("skyHorizonColor", &R::skyHorizonColor);
    t.Field("exposure", &R::exposure);
    t.Field("vignette", &R::vignette);
}

}  // namespace engine
