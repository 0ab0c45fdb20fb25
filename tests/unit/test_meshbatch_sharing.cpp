// Alike objects share their merged meshes: a shop of hundreds of crates holds each one once.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/World.h"
#include "engine/render/MeshBatch.h"
#include "engine/render/MeshRenderer.h"

using namespace engine;

namespace {

// A two-part product (a tin and its lid) standing at `pos`, turned by `yaw`; `lid` colours the lid.
std::shared_ptr<const render::Mesh> Product(World& w, glm::vec3 pos, float yaw, glm::vec4 lid) {
    GameObject* root = w.CreateObject("product");
    root->SetActive(false);
    root->transform()->SetLocalPosition(pos);
    root->transform()->SetLocalRotation(Transform::Euler({0, yaw, 0}));
    GameObject* body = w.CreateObject("body", root->transform());
    body->transform()->SetLocalPosition({0, 0.05f, 0});
    body->AddComponent<MeshRenderer>()->size = {0.1f, 0.1f, 0.1f};
    GameObject* top = w.CreateObject("lid", body->transform());
    top->transform()->SetLocalPosition({0, 0.06f, 0});
    auto* r = top->AddComponent<MeshRenderer>();
    r->mesh = "cylinder";
    r->size = {0.1f, 0.02f, 0.1f};
    r->material.color = lid;
    root->AddComponent<MeshBatch>();
    root->SetActive(true);
    GameObject* holder = root->transform()->GetChild(root->transform()->childCount() - 1)->gameObject();
    auto* merged = holder->GetComponent<MeshRenderer>();
    return merged ? merged->customMesh : nullptr;
}

TEST(MeshBatchSharing, AlikeObjectsShareOneMergedMeshWhereverTheyStand) {
    World w;
    World::SetCurrent(&w);
    const glm::vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    auto first = Product(w, {0, 0, 0}, 0.0f, red);
    auto second = Product(w, {4.37f, 0.45f, -3.91f}, 180.0f, red);
    auto third = Product(w, {-6.1f, 1.2f, 2.3f}, 33.3f, red);
    auto other = Product(w, {1, 0, 1}, 0.0f, blue);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->vertices.size(), first->vertices.capacity());  // built to size, no slack
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    // Another colour is another mesh (colours live in the vertices).
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    World::SetCurrent(nullptr);
}

TEST(MeshBatchSharing, AMeshGoesWithItsLastUser) {
    std::weak_ptr<const render::Mesh> kept;
    {
        World w;
        World::SetCurrent(&w);
        kept = Product(w, {0, 0, 0}, 0.0f, {0.2f, 0.7f, 0.1f, 1});
        EXPECT_FALSE(kept.expired());
        World::SetCurrent(nullptr);
    }
    EXPECT_TRUE(kept.expired());
}

}  // namespace
