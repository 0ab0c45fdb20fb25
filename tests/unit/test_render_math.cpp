/*
 * Pins down the geometry that rendering rests on: camera rays, projections and culling,
 * transformed boxes, procedural shapes and generated textures, and also the setting of mesh and
 * material fields by name. The camera tests share a fixture that fixes the screen size and makes
 * its own world current before each test. Their poses are chosen so that expected values can be
 * worked out by hand, with +z forward, +x right and +y up for an unturned camera. The remaining
 * tests set up no world and call the types and helpers directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/core/Application.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture.h"

using namespace engine;

namespace {

// Each axis is compared on its own, so eps limits the error per component, not the distance
// between the points. All three are reported even when the first fails.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// A 16:9 camera with the defaults (60° vertical, near 0.05, far 100) at a pose.
class CameraTest : public ::testing::Test {
protected:
    // The screen size is static state that the camera tests rely on: 1280 / 720 gives the 16:9
    // shape used for the edge rays, and it scales viewport positions to pixels.
    void SetUp() override {
        Screen::width = 1280;
        Screen::height = 720;
        World::SetCurrent(&world);
    }
    // Runs before the fixture's members are destroyed, so the current world is cleared while the
    // world it points to still exists.
    void TearDown() override { World::SetCurrent(nullptr); }
    // Angles are in degrees about x, y and z; 90 about y turns forward from +z to +x. The tag is
    // set before the camera is added, and its default makes the camera a candidate for
    // Camera::main.
    Camera* MakeCamera(glm::vec3 pos, glm::vec3 euler, const std::string& tag = "MainCamera") {
        GameObject* go = world.CreateObject("Camera");
        go->tag = tag;
        go->transform()->SetLocalPosition(pos);
        go->transform()->SetLocalEulerAngles(euler);
        return go->AddComponent<Camera>();
    }
    World world;
};

}  // namespace

TEST_F(CameraTest, CentreRayStartsOnTheNearPlaneAlongForward) {
    Camera* cam = MakeCamera({1, 2, 3}, {0, 90, 0});  // looking along +x
    Ray r = cam->ViewportPointToRay({0.5f, 0.5f, 0.0f});
    ExpectNear(r.direction, {1, 0, 0}, 1e-5f, "direction");
    // The ray begins at the near distance, not at the camera: 1 + 0.05 along +x gives 1.05.
    ExpectNear(r.origin, {1.05f, 2, 3}, 1e-5f, "origin on the near plane");
    Ray s = cam->ScreenPointToRay(glm::vec2(640.0f, 360.0f));
    ExpectNear(s.direction, r.direction, 1e-5f, "the screen centre is the viewport centre");
}

TEST_F(CameraTest, EdgeRaysOpenToHalfTheFieldOfView) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    float halfV = glm::radians(30.0f);
    // The aspect ratio scales the tangent, not the angle: tan 30° is 0.577, times 16 / 9 is 1.026,
    // which is about 45.7° to each side.
    float halfH = std::atan(std::tan(halfV) * 16.0f / 9.0f);
    Ray top = cam->ViewportPointToRay({0.5f, 1.0f, 0.0f});
    // At the middle of the top edge the direction has no sideways part, so for a unit vector y is
    // the sine of the angle above forward.
    EXPECT_NEAR(std::asin(top.direction.y), halfV, 1e-4f) << "y runs up from the bottom edge";
    Ray right = cam->ScreenPointToRay(glm::vec2(1280.0f, 360.0f));
    EXPECT_NEAR(std::atan2(right.direction.x, right.direction.z), halfH, 1e-4f) << "the right edge is toward +x";
    Ray left = cam->ViewportPointToRay({0.0f, 0.5f, 0.0f});
    EXPECT_LT(left.direction.x, 0.0f);
}

TEST_F(CameraTest, ViewportAndScreenPointsRoundTrip) {
    // This pose looks mostly toward -z. The first point, the origin, is therefore behind the
    // camera and the other four are in front, so the round trips must also hold for a negative
    // depth.
    Camera* cam = MakeCamera({2, 1.6f, -4}, {15, 200, 5});
    const glm::vec3 points[] = {{0, 0, 0}, {2, 1, -8}, {-3, 0.5f, -10}, {5, 2, -6}, {2.5f, 1.7f, -4.6f}};
    for (const glm::vec3& p : points) {
        glm::vec3 v = cam->WorldToViewportPoint(p);
        ExpectNear(cam->ViewportToWorldPoint(v), p, 1e-3f, "viewport round trip");
        glm::vec3 s = cam->WorldToScreenPoint(p);
        ExpectNear(cam->ScreenToWorldPoint(s), p, 1e-3f, "screen round trip");
        EXPECT_NEAR(s.x, v.x * 1280.0f, 1e-2f);
        EXPECT_NEAR(s.y, v.y * 720.0f, 1e-2f);
        // The ray through a point's viewport position passes through the point.
        Ray r = cam->ViewportPointToRay(v);
        glm::vec3 toP = p - r.origin;
        // The cross product over the length is the sine of the angle between ray and point. It is
        // also zero for opposite directions, which lets the point behind the camera pass.
        EXPECT_NEAR(glm::length(glm::cross(r.direction, toP)) / glm::length(toP), 0.0f, 1e-3f);
    }
    // The third viewport component is a distance in world units, not a 0 to 1 depth; without it
    // the point could not be rebuilt.
    glm::vec3 ahead = cam->transform()->position() + cam->transform()->forward() * 5.0f;
    ExpectNear(cam->WorldToViewportPoint(ahead), {0.5f, 0.5f, 5.0f}, 1e-4f, "z is the distance in front");
}

TEST_F(CameraTest, BoxInViewTable) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});  // at the origin looking along +z
    FrustumPlanes planes = cam->CalculateFrustumPlanes();
    struct Case {
        const char* name;
        Bounds box;
        bool visible;
    };
    // Bounds takes a centre and a full size. At depth 10 the view reaches 10 * tan 30° = 5.77 up
    // and 10.26 sideways. At depth 10.5, the far face of these boxes, it reaches 10.78, so the box
    // at x = 11.5, which starts at 11.0, is still outside.
    const Case cases[] = {
        {"ahead", Bounds({0, 0, 10}, {1, 1, 1}), true},
        {"behind", Bounds({0, 0, -5}, {1, 1, 1}), false},
        {"beyond the far plane", Bounds({0, 0, 120}, {1, 1, 1}), false},
        {"across the far plane", Bounds({0, 0, 100}, {1, 1, 4}), true},
        {"across the near plane", Bounds({0, 0, 0.05f}, {0.02f, 0.02f, 0.04f}), true},
        {"around the camera", Bounds({0, 0, 0}, {4, 4, 4}), true},
        {"far to the left", Bounds({-30, 0, 10}, {1, 1, 1}), false},
        {"crossing the left edge", Bounds({-10.26f, 0, 10}, {1, 1, 1}), true},
        {"just past the right edge", Bounds({11.5f, 0, 10}, {1, 1, 1}), false},
        {"above the top edge", Bounds({0, 7, 10}, {1, 1, 1}), false},
        {"level with the top edge", Bounds({0, 5.77f, 10}, {1, 1, 1}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(Camera::TestPlanesAABB(planes, c.box), c.visible) << c.name;
    // The point (0, 0, 10) is inside the view, so its signed distance must be positive for each
    // plane. A flipped normal would make it negative.
    for (const Plane& p : planes) EXPECT_GT(p.GetDistanceToPoint({0, 0, 10}), 0.0f) << "normals point inwards";
}

TEST_F(CameraTest, MainIsTheFirstEnabledTaggedCameraElseTheFirstEnabled) {
    EXPECT_EQ(Camera::main(), nullptr);
    // Created first, so when the tagged camera wins below, it wins by its tag and not by its
    // order.
    Camera* plain = MakeCamera({0, 0, 0}, {0, 0, 0}, "Untagged");
    EXPECT_EQ(Camera::main(), plain);
    Camera* tagged = MakeCamera({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(Camera::main(), tagged);
    tagged->SetEnabled(false);
    EXPECT_EQ(Camera::main(), plain) << "a switched-off camera is never main";
    // Switched on again first, so that the inactive object alone is what rules the camera out in
    // the next check.
    tagged->SetEnabled(true);
    tagged->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), plain) << "nor one on an inactive object";
}

TEST(BoundsTest, TransformedBoxHoldsTheRotatedCorners) {
    Bounds b({1, 0, 0}, {2, 4, 6});
    // A quarter turn about y takes +x to -z: the centre (1, 0, 0) goes to (0, 0, -1) and the size
    // (2, 4, 6) becomes (6, 4, 2).
    glm::mat4 m = glm::mat4_cast(Transform::Euler({0, 90, 0}));
    Bounds t = b.Transformed(m);
    ExpectNear(t.size(), {6, 4, 2}, 1e-4f, "x and z swap");
    ExpectNear(t.center, {0, 0, -1}, 1e-4f, "the centre turns with it");
}

// Every procedural shape has the size asked for and its triangles face outwards (the renderer
// culls the back faces: an inverted triangle is a hole).
TEST(PrimitiveTest, ShapesHaveTheirSizeAndFaceOutwards) {
    struct Case {
        const char* shape;
        glm::vec3 size;
        float bevel, taper;
    };
    // Sizes are full extents, checked against the mesh bounds. A tapered cylinder must therefore
    // still reach its whole 0.6 by 0.3 at its widest.
    const Case cases[] = {
        {"box", {2, 1, 0.5f}, 0, 1},        {"roundedBox", {1, 0.6f, 0.8f}, 0.1f, 1},
        {"cylinder", {0.5f, 2, 0.5f}, 0, 1}, {"cylinder", {0.6f, 1, 0.3f}, 0, 0.4f},
        {"cone", {1, 1.5f, 1}, 0, 1},        {"sphere", {1, 1, 1}, 0, 1},
        {"sphere", {2, 0.5f, 1}, 0, 1},      {"capsule", {0.5f, 1.8f, 0.5f}, 0, 1},
    };
    for (const Case& c : cases) {
        render::PrimitiveDesc d;
        d.shape = c.shape;
        d.size = c.size;
        d.bevel = c.bevel;
        d.taper = c.taper;
        auto mesh = render::GetPrimitive(d);
        ASSERT_TRUE(mesh) << c.shape;
        ExpectNear(mesh->bounds().size(), c.size, 1e-3f, c.shape);
        // The loop reads three indices at a time, so a leftover one or two would take it past the
        // end.
        ASSERT_EQ(mesh->indices.size() % 3, 0u);
        int inward = 0;
        for (std::size_t i = 0; i < mesh->indices.size(); i += 3) {
            const glm::vec3& a = mesh->vertices[mesh->indices[i]].position;
            const glm::vec3& b = mesh->vertices[mesh->indices[i + 1]].position;
            const glm::vec3& e = mesh->vertices[mesh->indices[i + 2]].position;
            glm::vec3 n = glm::cross(b - a, e - a);
            // A triangle with practically no area has no usable normal and cannot show as a hole,
            // so it is left out.
            if (glm::length(n) < 1e-9f) continue;
            if (glm::dot(n, (a + b + e) / 3.0f) < 0.0f) ++inward;  // convex and centred: outward is away from 0
        }
        EXPECT_EQ(inward, 0) << c.shape;
    }
    EXPECT_FALSE(render::GetPrimitive({"teapot"}));
}

TEST(PrimitiveTest, BoxUVsRunPerMetreUnlessFitted) {
    // Each face's UV span is its size in metres, so a material's tiling means repeats per metre.
    struct Face {
        glm::vec3 normal;
        glm::vec2 span;
    };
    // For the 3 x 2 x 1 box the top spans width by depth (3, 1), the front width by height (3, 2)
    // and the side depth by height (1, 2).
    const Face faces[] = {{{0, 1, 0}, {3, 1}}, {{0, 0, -1}, {3, 2}}, {{1, 0, 0}, {1, 2}}};
    for (bool fit : {false, true}) {
        render::Mesh m = render::Mesh::Box({3, 2, 1}, fit);
        for (const Face& f : faces) {
            // Starts inside out, so the first matching vertex sets both ends. If no vertex had the
            // normal, the span would be hugely negative and the check would fail.
            glm::vec2 mn(1e9f), mx(-1e9f);
            for (const auto& v : m.vertices)
                if (glm::dot(v.normal, f.normal) > 0.99f) {
                    mn = glm::min(mn, v.uv);
                    mx = glm::max(mx, v.uv);
                }
            glm::vec2 want = fit ? glm::vec2(1.0f) : f.span;
            EXPECT_FLOAT_EQ(mx.x - mn.x, want.x) << "normal " << f.normal.x << f.normal.y << f.normal.z << " fit " << fit;
            EXPECT_FLOAT_EQ(mx.y - mn.y, want.y) << "normal " << f.normal.x << f.normal.y << f.normal.z << " fit " << fit;
        }
    }
}

TEST(TextureTest, RecipesNameAGeneratorAndItsArguments) {
    std::string err;
    render::Image a = render::textures::Generate("checker:8:#ff0000:#0000ff", &err);
    ASSERT_FALSE(a.empty()) << err;
    // With 8 cells across, width / 8 is the first column of the second cell.
    glm::vec4 first = a.Get(0, 0), next = a.Get(a.width / 8, 0);
    EXPECT_GT(first.r, 0.8f) << "the first cell takes the first colour";
    EXPECT_GT(next.b, 0.8f) << "the next cell the second";
    // An unknown generator, a count that is not a number and a colour with five digits: each must
    // give an empty image and a message.
    for (const char* bad : {"marble", "checker:lots", "tiles:#12345"}) {
        // Cleared for each recipe, so a message left by the one before cannot pass for this one's.
        err.clear();
        EXPECT_TRUE(render::textures::Generate(bad, &err).empty()) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
    // Seamless: the first and last columns match closely, so repeats show no seam.
    render::Image n = render::textures::Generate("noise:6");
    float worst = 0.0f;
    // The colour distance covers all four channels, and the worst row counts, so one bad row
    // cannot hide in an average.
    for (int y = 0; y < n.height; ++y) worst = std::max(worst, glm::length(n.Get(0, y) - n.Get(n.width - 1, y)));
    EXPECT_LT(worst, 0.08f);
}

TEST(RenderReflectionTest, ContentAuthorsMeshRendererMaterialFieldsInline) {
    const reflect::TypeInfo* t = reflect::Registry::Get().Find("MeshRenderer");
    ASSERT_TRUE(t && t->create);
    auto c = t->create();
    auto* mr = dynamic_cast<MeshRenderer*>(c.get());
    ASSERT_TRUE(mr);
    reflect::Context ctx;
    // Content writes these names flat on the component, although color, texture, tiling and
    // emission end up in mr->material.
    const std::pair<const char*, reflect::Json> fields[] = {
        {"mesh", "cylinder"}, {"size", {0.5, 2, 0.5}}, {"color", {1, 0.5, 0.25, 1}},
        {"texture", "wood"},  {"tiling", {2, 3}},      {"emission", {1, 0.9, 0.7}},
    };
    for (auto& [name, value] : fields) {
        const reflect::FieldInfo* f = t->FindField(name);
        ASSERT_TRUE(f && f->set) << name;
        EXPECT_TRUE(f->set(mr, value, ctx)) << name;
    }
    EXPECT_EQ(mr->mesh, "cylinder");
    EXPECT_EQ(mr->material.color, glm::vec4(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(mr->material.texture, "wood");
    EXPECT_EQ(mr->material.tiling, glm::vec2(2, 3));
    EXPECT_EQ(mr->material.emission, glm::vec3(1, 0.9f, 0.7f));
    EXPECT_TRUE(ctx.errors.empty());
    const reflect::TypeInfo* light = reflect::Registry::Get().Find("Light");
    ASSERT_TRUE(light && light->FindField("lightType"));
    for (const char* name : {"Camera", "RenderSettings"}) EXPECT_TRUE(reflect::Registry::Get().Find(name)) << name;
}
