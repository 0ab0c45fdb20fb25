// Shelves as shipped in content/: the goods on them face the customers, and the placement ghost
// shows the shelf it stands for.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "game/model/CustomerPoint.h"
#include "game/stock/ShelfInteractable.h"

using namespace engine;
using namespace engine::scene;

namespace {

glm::vec3 Flat(glm::vec3 v) {
    v.y = 0.0f;
    const float len = glm::length(v);
    return len > 1e-6f ? v / len : glm::vec3(0.0f);
}

// The side customers stand on, as a horizontal direction from the shelf's origin.
glm::vec3 FrontOf(GameObject* shelf) {
    glm::vec3 sum(0.0f);
    auto points = shelf->GetComponentsInChildren<CustomerPoint>(true);
    for (CustomerPoint* p : points) sum += p->transform()->position();
    if (points.empty()) return glm::vec3(0.0f);
    return Flat(sum / static_cast<float>(points.size()) - shelf->transform()->position());
}

// Depth first: the first part of a model that tells its front (a printed label, an animal's head).
Transform* FrontFeature(Transform* t) {
    const std::string& n = t->gameObject()->name;
    if (n == "Label" || n == "Head") return t;
    for (Transform* ch : t->children())
        if (Transform* f = FrontFeature(ch)) return f;
    return nullptr;
}

// Every shelf the game can build (shelves/<name>; the folders below hold their bases and previews).
std::vector<std::shared_ptr<Prefab>> ShelfTemplates(SceneManager& sm) {
    std::vector<std::shared_ptr<Prefab>> out;
    for (auto& p : sm.LoadAllTemplates("shelves"))
        if (p->path().find('/', std::string("shelves/").size()) == std::string::npos) out.push_back(p);
    return out;
}

class ShelfLooks : public ::testing::Test {
protected:
    void SetUp() override { AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content"); }
    World w;
    SceneManager& sm = w.GetSystem<SceneManager>();
};

TEST_F(ShelfLooks, EveryGoodFacesTheFrontOfItsShelf) {
    const float kMaxTurn = std::cos(glm::radians(45.0f));
    auto shelves = ShelfTemplates(sm);
    ASSERT_GE(shelves.size(), 3u);
    for (auto& prefab : shelves) {
        SCOPED_TRACE(prefab->path());
        // Turned, so a slot that ignores its shelf's rotation shows up.
        GameObject* go = sm.Instantiate(prefab, {3, 0, -2}, Transform::Euler({0, 120, 0}));
        ASSERT_NE(go, nullptr);
        auto* shelf = go->GetComponent<ShelfInteractable>();
        ASSERT_NE(shelf, nullptr);
        ASSERT_TRUE(shelf->itemPrefab);
        const glm::vec3 front = FrontOf(go);
        ASSERT_GT(glm::length(front), 0.5f) << "no customer points to tell the front";
        EXPECT_GT(glm::dot(front, Flat(go->transform()->forward())), 0.99f) << "the front is not the shelf's +Z";

        for (std::size_t i = 0; i < shelf->_stackPoints.size(); ++i) {
            SCOPED_TRACE("slot " + std::to_string(i));
            Transform* slot = shelf->_stackPoints[i]->transform();
            // Placed as stocking places it: the slot's pose.
            GameObject* good = sm.Instantiate(shelf->itemPrefab, slot->position(), slot->rotation());
            ASSERT_NE(good, nullptr);
            EXPECT_GE(glm::dot(Flat(good->transform()->forward()), front), kMaxTurn) << "turned away from the front";
            Transform* feature = FrontFeature(good->transform());
            ASSERT_NE(feature, nullptr) << "no label or head to tell the good's front";
            EXPECT_GT(glm::dot(feature->position() - good->transform()->position(), front), 0.0f)
                << feature->gameObject()->name << " is on the back";
            w.Destroy(good);
        }
        w.Destroy(go);
    }
}

}  // namespace
