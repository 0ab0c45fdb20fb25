// Merging rigid parts into one mesh per look.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/World.h"
#include "engine/render/MeshBatch.h"
#include "engine/render/MeshRenderer.h"

using namespace engine;

namespace {

// Adds one part, 0.1 on each side, under the parent. The test varies its colour, alpha and
// texture, which decide whether it may merge with its neighbours.
MeshRenderer* Part(World& w, GameObject* parent, glm::vec3 pos, glm::vec4 color, const std::string& texture = "") {
    GameObject* go = w.CreateObject("part", parent->transform());
    go->transform()->SetLocalPosition(pos);
    auto* r = go->AddComponent<MeshRenderer>();
    r->size = {0.1f, 0.1f, 0.1f};
    r->material.color = color;
    r->material.texture = texture;
    return r;
}

TEST(MeshBatch, MergesEachLookOnceAndLeavesWhatCannotMerge) {
    World w;
    World::SetCurrent(&w);
    GameObject* root = w.CreateObject("product");
    // The root stays inactive until the parts and the batch are attached, so activation finds the
    // whole product to merge.
    root->SetActive(false);
    root->transform()->SetLocalPosition({5, 0, 0});
    MeshRenderer* red = Part(w, root, {0, 0, 0}, {1, 0, 0, 1});
    MeshRenderer* blue = Part(w, root, {0, 0.2f, 0}, {0, 0, 1, 1});
    MeshRenderer* wood = Part(w, root, {0, 0.4f, 0}, {1, 1, 1, 1}, "wood");
    MeshRenderer* glass = Part(w, root, {0, 0.6f, 0}, {1, 1, 1, 0.3f});
    auto* batch = root->AddComponent<MeshBatch>();
    root->SetActive(true);

    // Red and blue share a look (colours go into the vertices); the lone textured part and the
    // see-through one stay as they are.
    EXPECT_EQ(batch->batchCount(), 1u);
    EXPECT_EQ(batch->mergedCount(), 2u);
    EXPECT_FALSE(red->enabled());
    EXPECT_FALSE(blue->enabled());
    EXPECT_TRUE(wood->enabled());
    EXPECT_TRUE(glass->enabled());

    // The merged renderer sits on a child appended after the parts, hence the last child is looked
    // up.
    GameObject* holder = root->transform()->GetChild(root->transform()->childCount() - 1)->gameObject();
    auto* merged = holder->GetComponent<MeshRenderer>();
    ASSERT_NE(merged, nullptr);
    Bounds b = merged->bounds();
    EXPECT_NEAR(b.center.x, 5.0f, 1e-4f);
    // Red spans -0.05 to 0.05 in y and blue 0.15 to 0.25, so the merged bounds run from -0.05 to
    // 0.25; x follows the root at 5.
    EXPECT_NEAR(b.min().y, -0.05f, 1e-4f);
    EXPECT_NEAR(b.max().y, 0.25f, 1e-4f);
    const auto& verts = merged->customMesh->vertices;
    ASSERT_FALSE(verts.empty());
    // Parts are appended in child order: the first vertex comes from red, the last from blue.
    EXPECT_FLOAT_EQ(verts.front().color.r, 1.0f);
    EXPECT_FLOAT_EQ(verts.back().color.b, 1.0f);
    EXPECT_FLOAT_EQ(verts.back().color.r, 0.0f);
    World::SetCurrent(nullptr);
}

}  // namespace
