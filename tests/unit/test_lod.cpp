// Coarse stand-ins for shapes seen small: cheaper, and never further from the real shape than they say.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/World.h"
#include "engine/render/MeshBatch.h"
#include "engine/render/MeshRenderer.h"

using namespace engine;

namespace {

// How far a point is from the surface of the shape the description names (round shapes centred).
float DistanceToShape(const render::PrimitiveDesc& d, const glm::vec3& p) {
    const glm::vec3 h = d.size * 0.5f;
    if (d.shape == "sphere") return std::abs(glm::length(p) - h.x);
    if (d.shape == "cylinder") {
        const float radial = glm::length(glm::vec2(p.x, p.z)) - h.x, axial = std::abs(p.y) - h.y;
        return std::abs(std::max(radial, axial));  // on a side or a cap
    }
    // roundedBox: the box shrunk by the radius, grown back by it.
    const glm::vec3 q = glm::abs(p) - (h - glm::vec3(d.bevel));
    return std::abs(glm::length(glm::max(q, glm::vec3(0.0f))) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f) - d.bevel);
}

TEST(Lod, CoarseShapesAreCheaperAndStayWithinTheirError) {
    struct Case {
        const char* shape;
        glm::vec3 size;
        int segments;
        float bevel;
    };
    const Case cases[] = {
        {"sphere", {0.2f, 0.2f, 0.2f}, 0, 0.0f},
        {"sphere", {0.1f, 0.1f, 0.1f}, 12, 0.0f},
        {"cylinder", {0.3f, 0.1f, 0.3f}, 32, 0.0f},
        {"roundedBox", {0.3f, 0.2f, 0.1f}, 0, 0.003f},
        {"roundedBox", {0.4f, 0.4f, 0.4f}, 0, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        render::PrimitiveDesc d, coarse;
        d.shape = c.shape;
        d.size = c.size;
        d.segments = c.segments;
        d.bevel = c.bevel;
        const float error = render::CoarserPrimitive(d, coarse);
        ASSERT_GT(error, 0.0f);
        auto fine = render::GetPrimitive(d), cheap = render::GetPrimitive(coarse);
        ASSERT_TRUE(fine && cheap);
        EXPECT_LE(cheap->triangleCount() * 2, fine->triangleCount());
        // Every corner and the middle of every triangle lies within the error of the real surface.
        float worst = 0.0f;
        for (std::size_t i = 0; i + 2 < cheap->indices.size(); i += 3) {
            const glm::vec3 a = cheap->vertices[cheap->indices[i]].position, b = cheap->vertices[cheap->indices[i + 1]].position,
                            e = cheap->vertices[cheap->indices[i + 2]].position;
            for (const glm::vec3& p : {a, b, e, (a + b + e) / 3.0f, (a + b) * 0.5f})
                worst = std::max(worst, DistanceToShape(d, p));
        }
        EXPECT_LE(worst, error * 1.001f + 1e-5f);
    }
}

TEST(Lod, FacetedShapesAndBoxesHaveNoStandIn) {
    render::PrimitiveDesc d, coarse;
    d.shape = "box";
    EXPECT_LT(render::CoarserPrimitive(d, coarse), 0.0f);
    d.shape = "sphere";
    d.flat = true;  // the facets are the look
    EXPECT_LT(render::CoarserPrimitive(d, coarse), 0.0f);
    d.flat = false;
    d.segments = 6;  // as coarse as they go
    EXPECT_LT(render::CoarserPrimitive(d, coarse), 0.0f);
}

TEST(Lod, MergedGoodsCarryACheaperMergeAndItsErrorInTheirOwnScale) {
    World w;
    World::SetCurrent(&w);
    GameObject* root = w.CreateObject("product");
    root->SetActive(false);
    auto add = [&](const char* shape, glm::vec3 pos, float scale) {
        GameObject* go = w.CreateObject("part", root->transform());
        go->transform()->SetLocalPosition(pos);
        go->transform()->SetLocalScale(glm::vec3(scale));
        auto* r = go->AddComponent<MeshRenderer>();
        r->mesh = shape;
        r->size = {0.2f, 0.1f, 0.1f};
        r->bevel = 0.004f;
        return r;
    };
    add("roundedBox", {0, 0, 0}, 2.0f);  // its rounding strays twice as far at twice the size
    add("sphere", {0, 0.3f, 0}, 1.0f);
    add("roundedBox", {0, 0.6f, 0}, 40.0f);  // too coarse to stand in for it: kept as it is
    root->AddComponent<MeshBatch>();
    root->SetActive(true);
    MeshRenderer* merged = root->transform()->GetChild(root->transform()->childCount() - 1)->gameObject()->GetComponent<MeshRenderer>();
    ASSERT_NE(merged, nullptr);
    ASSERT_TRUE(merged->customMesh && merged->lodMesh);
    EXPECT_LT(merged->lodMesh->triangleCount(), merged->customMesh->triangleCount());
    EXPECT_NEAR(merged->lodError, 2.0f * 0.004f * (std::sqrt(3.0f) - 1.0f), 1e-5f);
    // The big box keeps its rounding in the stand-in: its share of triangles is still there.
    render::PrimitiveDesc big;
    big.shape = "roundedBox";
    big.size = {0.2f, 0.1f, 0.1f};
    big.bevel = 0.004f;
    EXPECT_GT(merged->lodMesh->triangleCount(), render::GetPrimitive(big)->triangleCount());
    float error = 0.0f;
    EXPECT_EQ(merged->coarseMesh(error), merged->lodMesh);
    EXPECT_EQ(error, merged->lodError);
    World::SetCurrent(nullptr);
}

}  // namespace
