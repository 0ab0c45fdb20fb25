// Shelves as shipped in content/: the goods on them face the customers, and the placement ghost
// shows the shelf it stands for.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "game/model/CustomerPoint.h"
#include "game/stock/PreviewObjectValidChecker.h"
#include "game/stock/ShelfBoxInteractable.h"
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

Transform* Child(GameObject* go, const std::string& name) {
    for (Transform* ch : go->transform()->children())
        if (ch->gameObject()->name == name) return ch;
    return nullptr;
}

// The authored parts below an object, each as its box in world space (batched copies left out).
std::vector<Bounds> Parts(GameObject* go) {
    std::vector<Bounds> out;
    for (MeshRenderer* r : go->GetComponentsInChildren<MeshRenderer>(true))
        if (!r->customMesh && !r->model) out.push_back(r->bounds());
    return out;
}

Bounds Around(const std::vector<Bounds>& parts) {
    Bounds b = parts.empty() ? Bounds() : parts.front();
    for (const Bounds& p : parts) b.Encapsulate(p);
    return b;
}

Bounds RenderedBounds(GameObject* go) { return Around(Parts(go)); }

// How much two sets of parts fill the same space (intersection over union, on a grid of points).
float Overlap(const std::vector<Bounds>& a, const std::vector<Bounds>& b, const Bounds& within) {
    auto inside = [](const std::vector<Bounds>& parts, glm::vec3 p) {
        for (const Bounds& q : parts)
            if (q.Contains(p)) return true;
        return false;
    };
    constexpr int kSteps = 40;
    int both = 0, either = 0;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j)
            for (int k = 0; k < kSteps; ++k) {
                const glm::vec3 t = (glm::vec3(i, j, k) + 0.5f) / static_cast<float>(kSteps);
                const glm::vec3 p = within.min() + t * within.size();
                const bool inA = inside(a, p), inB = inside(b, p);
                both += inA && inB;
                either += inA || inB;
            }
    return either ? static_cast<float>(both) / static_cast<float>(either) : 0.0f;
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

// The ghost shown while placing must be the shelf that will stand there: the same silhouette, and an
// arrow on the side the goods face. Checked for a new shelf (the box's preview) and a moved one (the
// shelf's own preview).
TEST_F(ShelfLooks, EveryPlacementGhostHasItsShelfsOutlineAndPointsToItsFront) {
    constexpr float kSlack = 0.01f;
    for (auto& prefab : ShelfTemplates(sm)) {
        SCOPED_TRACE(prefab->path());
        GameObject* go = sm.Instantiate(prefab, {0, 0, 0}, glm::quat(1, 0, 0, 0));
        ASSERT_NE(go, nullptr);
        auto* shelf = go->GetComponent<ShelfInteractable>();
        ASSERT_TRUE(shelf && shelf->_root && shelf->shelfPreview);
        const std::vector<Bounds> bodyParts = Parts(shelf->_root.get());
        const Bounds body = Around(bodyParts);
        const glm::vec3 front = FrontOf(go);

        std::string box = "shelfboxes/ShelfBox_" + prefab->Name().substr(std::string("Shelf_").size());
        GameObject* boxGo = sm.Instantiate(box);
        ASSERT_NE(boxGo, nullptr) << box;
        auto* boxI = boxGo->GetComponent<ShelfBoxInteractable>();
        ASSERT_TRUE(boxI && boxI->shelfPreviewPrefab);
        EXPECT_EQ(boxI->shelfPrefab ? boxI->shelfPrefab->path() : "", prefab->path());
        GameObject* fresh = sm.Instantiate(boxI->shelfPreviewPrefab, {0, 0, 0}, glm::quat(1, 0, 0, 0));

        for (GameObject* preview : {fresh, shelf->shelfPreview.get()}) {
            SCOPED_TRACE(preview == fresh ? "a new shelf's ghost" : "a moved shelf's ghost");
            ASSERT_NE(preview, nullptr);
            Transform* ghost = Child(preview, "Ghost");
            ASSERT_NE(ghost, nullptr);
            const std::vector<Bounds> ghostParts = Parts(ghost->gameObject());
            const Bounds outline = Around(ghostParts);
            // Not a box of the right size: an open shelf's ghost is open too.
            EXPECT_GT(Overlap(ghostParts, bodyParts, body), 0.8f) << "the ghost fills other space than the shelf";
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(outline.min()[axis], body.min()[axis], kSlack) << "axis " << axis;
                EXPECT_NEAR(outline.max()[axis], body.max()[axis], kSlack) << "axis " << axis;
            }
            Transform* arrow = Child(preview, "Front");
            ASSERT_NE(arrow, nullptr);
            const Bounds a = RenderedBounds(arrow->gameObject());
            EXPECT_GT(glm::dot(a.center - preview->transform()->position(), front), glm::length(body.extents * front))
                << "the arrow is not out in front";
            // The free-spot volume stays inside the silhouette: a ghost that fits must not read as blocked.
            auto* checker = preview->GetComponentInChildren<PreviewObjectValidChecker>(true);
            ASSERT_NE(checker, nullptr);
            auto* volume = checker->gameObject()->GetComponent<BoxCollider>();
            ASSERT_TRUE(volume && volume->isTrigger);
            const Bounds v = volume->bounds();
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_GE(v.min()[axis], body.min()[axis] - kSlack) << "volume past the shelf, axis " << axis;
                EXPECT_LE(v.max()[axis], body.max()[axis] + kSlack) << "volume past the shelf, axis " << axis;
            }
            EXPECT_GT(v.size().y, 0.8f * body.size().y) << "volume too low to meet what stands there";
            // Shown by the placer only once the spot turns out to be taken.
            ASSERT_TRUE(checker->blockedSign);
            EXPECT_FALSE(checker->blockedSign->activeSelf());
        }
        w.Destroy(fresh);
        w.Destroy(boxGo);
        w.Destroy(go);
    }
}

}  // namespace
