// The street outside the shop as customers walk it: from either end of the pavement through the
// entrance to anywhere in the shop, and nowhere past the railing, the end walls or the side fence.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/NavWiring.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"

using namespace engine;

namespace {

// Bakes a navigation mesh from the real shop scene and checks where customers can walk on it.
// SetUp loads the shop, installs its navigation geometry and then bakes, in that order, because
// the bake works from what was installed. One test asks for paths between fixed points and
// inspects their corners; the other lets an agent walk frame by frame. Both take the street ends
// from named objects in the scene, through Point.
class StreetNavTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        scene::AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content");
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
        auto& scenes = world_->GetSystem<scene::SceneManager>();
        shop_ = scenes.Instantiate("environment/Shop");
        ASSERT_NE(shop_, nullptr);
        ASSERT_TRUE(scenes.LastErrors().empty()) << scenes.LastErrors().front().ToString();
        petshop::InstallNavGeometry(*world_);
        ASSERT_TRUE(Nav().Bake(NavBuildSettings{}));
    }
    void TearDown() override {
        // The world is destroyed while it is still the current one; the pointer is cleared
        // afterwards so that it does not dangle into the next test.
        world_.reset();
        World::SetCurrent(nullptr);
    }
    NavMeshSystem& Nav() { return world_->GetSystem<NavMeshSystem>(); }
    // Walks down from the shop one name at a time, so "Outside/Street_Points/Street_End_West"
    // takes three steps, and returns the world position. A name that is not found ends the walk,
    // records a failure with the path and gives the origin, so the test carries on.
    glm::vec3 Point(const char* path) {
        Transform* t = shop_->transform();
        for (const char* p = path; t && *p;) {
            const char* end = p;
            while (*end && *end != '/') ++end;
            const std::string name(p, end);
            Transform* next = nullptr;
            for (Transform* ch : t->children())
                if (ch->gameObject()->name == name) next = ch;
            t = next;
            // Steps over a slash but stays on the terminating zero, which ends the loop.
            p = *end ? end + 1 : end;
        }
        EXPECT_NE(t, nullptr) << path;
        return t ? t->position() : glm::vec3(0.0f);
    }

    std::unique_ptr<World> world_;
    GameObject* shop_ = nullptr;
};

TEST_F(StreetNavTest, CustomersPathFromTheStreetIntoTheShopAndNowhereElse) {
    const glm::vec3 west = Point("Outside/Street_Points/Street_End_West");
    const glm::vec3 east = Point("Outside/Street_Points/Street_End_East");
    struct Case {
        const char* name;
        glm::vec3 from, to;
        bool reachable;
    } cases[] = {
        {"west end to the middle of the shop", west, {0.0f, 0.0f, 0.0f}, true},
        {"east end to the back by the storeroom", east, {4.0f, 0.0f, 3.5f}, true},
        {"shop to the west end", {-5.0f, 0.0f, 2.0f}, west, true},
        {"one end to the other", west, east, true},
        {"west end onto the road", west, {-2.0f, 0.0f, -14.0f}, false},
        {"east end to the far pavement", east, {2.0f, 0.0f, -20.3f}, false},
        {"west end up the side path", west, {-9.6f, 0.0f, 0.0f}, false},
        {"east end past the wall", east, {18.0f, 0.0f, -7.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshHit hit;
        // The start is moved onto the mesh, by at most 0.5, because a path has to begin there. The
        // target is passed on as it is.
        ASSERT_TRUE(Nav().SamplePosition(c.from, hit, 0.5f));
        std::vector<glm::vec3> corners;
        const bool found = Nav().CalculatePath(hit.position, c.to, corners);
        // A path may be found and still stop short, for example at the railing. It counts as
        // arriving only if its last corner lies within 0.6 of the target.
        const bool arrives = found && !corners.empty() && glm::distance(corners.back(), c.to) < 0.6f;
        EXPECT_EQ(arrives, c.reachable);
        // The door check is for paths that start on the street side and end inside; the one
        // starting in the shop, at z = 2, is left out.
        if (!c.reachable || c.from.z > -5.0f || c.to.z < -5.0f) continue;
        // From the street into the shop the way leads through the doorway.
        bool door = false;
        for (std::size_t i = 1; i < corners.size(); ++i) {
            const glm::vec3 a = corners[i - 1], b = corners[i];
            // A positive product means that both corners lie on the same side of the door line z =
            // -5.1, so this stretch does not cross it.
            if ((a.z - -5.1f) * (b.z - -5.1f) > 0.0f) continue;
            // The fraction of the stretch at which it meets the line. From z = -6.1 to z = -4.1 it
            // is 1 / 2, so the crossing is halfway between the two x values and must be within
            // 0.82 of the door's middle at x = 0.
            const float t = (-5.1f - a.z) / (b.z - a.z);
            door = door || std::abs(a.x + (b.x - a.x) * t) < 0.82f;
        }
        EXPECT_TRUE(door);
    }
}

// A customer sent from the end of the street walks in through the door and arrives.
TEST_F(StreetNavTest, ACustomerWalksFromTheStreetEndIntoTheShop) {
    GameObject* go = world_->CreateObject("customer");
    go->transform()->SetPosition(Point("Outside/Street_Points/Street_End_East"));
    auto* agent = go->AddComponent<NavMeshAgent>();
    world_->Step(1.0f / 60.0f);
    ASSERT_TRUE(agent->SetDestination({-2.0f, 0.0f, 1.0f}));
    bool arrived = false;
    // Gives up after 60 x 30 = 1800 frames, thirty seconds of game time, so a stuck customer fails
    // the test instead of hanging it.
    for (int f = 0; f < 60 * 30 && !arrived; ++f) {
        world_->Step(1.0f / 60.0f);
        // The remaining distance means something only once the path is no longer pending. The real
        // position is checked as well, since an agent at the end of a partial path also has
        // nothing left to walk.
        arrived = !agent->pathPending() && agent->remainingDistance() <= agent->stoppingDistance + 0.05f &&
                  glm::distance(go->transform()->position(), glm::vec3(-2.0f, 0.0f, 1.0f)) < 0.5f;
    }
    EXPECT_TRUE(arrived) << "stopped at " << go->transform()->position().x << ", " << go->transform()->position().z;
}

}  // namespace
