/*
 * Bakes a navmesh from a handful of boxes and checks how agents and obstacles behave on it: where
 * they end up, what they report and which floor stays walkable. The fixture owns a World; its
 * helpers hand wall boxes to the NavMeshSystem through a geometry provider, then spawn objects and
 * step frames of fixed length. Requests and obstacle changes are made between steps, and their
 * effect is read after the next one, so the order of spawn, change, step and check matters. Time
 * limits count simulated frames, not the clock on the wall. The box geometry test stands apart and
 * needs no world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/nav/NavMeshSystem.h"

using namespace engine;

namespace {

// One simulated frame. Durations are divided by this and the fraction is dropped, so a run can
// come out a frame shorter than its nominal length; the tolerances below have to absorb that.
constexpr float kDt = 1.0f / 60.0f;

struct Box {
    // Sizes are full edge lengths, not half extents: a centre at y = 1.25 with height 2.5 stands
    // on y = 0, and a length of 12 around z = 0 ends at z = -6 and z = 6.
    glm::vec3 center, size;
};

// A wall splitting the shop down the middle, open at both ends.
const Box kMiddleWall{{0.0f, 1.25f, 0.0f}, {1.0f, 2.5f, 12.0f}};
// A block leaving two 4 m corridors: A along z = +8, B along z = -8.
const Box kCentreBlock{{0.0f, 1.25f, 0.0f}, {4.0f, 2.5f, 12.0f}};

// The customer's arrival test.
bool Arrived(const NavMeshAgent& a) {
    // The pending check matters because an agent waiting for its path has none yet and would
    // report a remaining distance of 0, which looks like arrival. The last clause accepts either a
    // cleared path or an agent standing on a path it still holds; the speed is compared with
    // exactly zero, so a slow creep does not count.
    return !a.pathPending() && a.remainingDistance() <= a.stoppingDistance &&
           (!a.hasPath() || glm::dot(a.velocity(), a.velocity()) == 0.0f);
}

// Distance on the floor plane only. Height is left out, so a test that cares about it checks y on
// its own.
float Flat(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// Each test gets a new fixture and so a new World: mesh, agents and obstacles do not carry over
// between tests. Inside one test they do, which is why the looping tests destroy their agents
// after each case.
class NavTest : public ::testing::Test {
protected:
    // Time is reset through a static call rather than through the world, so a new World alone
    // would not put it back.
    void SetUp() override { Time::Reset(); }

    NavMeshSystem& Nav() { return w.GetSystem<NavMeshSystem>(); }

    // A 20 x 20 m floor at y = 0 with the given walls.
    void UseShop(std::vector<Box> walls) {
        // The walls are captured by value because the provider runs at a later bake, when this
        // function's argument is gone.
        Nav().SetGeometryProvider([walls](World&, NavGeometry& g) {
            // The slab is centred at y = -0.1 and 0.2 thick, which puts its top at y = 0. It
            // reaches 10 m from the origin along x and z.
            g.AddBox(glm::mat4(1.0f), {0.0f, -0.1f, 0.0f}, {20.0f, 0.2f, 20.0f});
            for (const Box& b : walls) g.AddBox(glm::mat4(1.0f), b.center, b.size);
        });
    }
    // Sets the geometry and bakes at once, so agents spawned afterwards find a mesh. It can be
    // called again in the same world with other walls. A failed assertion in here leaves only this
    // helper, not the test that called it.
    void BakeShop(std::vector<Box> walls) {
        UseShop(std::move(walls));
        ASSERT_TRUE(Nav().Bake(NavBuildSettings{}));
    }

    // The position is set before the component is added, so the agent starts from its spawn point
    // and not from the origin. The pointer is only borrowed: the world owns the object, and it
    // must not be used once the object is destroyed.
    NavMeshAgent* SpawnAgent(const glm::vec3& at, const char* name = "customer") {
        GameObject* go = w.CreateObject(name);
        go->transform()->SetPosition(at);
        return go->AddComponent<NavMeshAgent>();
    }
    // The position is the middle of the box, so a 2 m high shelf is spawned at y = 1 to stand on
    // the floor. The hole in the mesh is looked for only after a later step.
    GameObject* SpawnObstacle(const glm::vec3& at, const glm::vec3& size) {
        GameObject* go = w.CreateObject("shelf");
        go->transform()->SetPosition(at);
        go->AddComponent<NavMeshObstacle>()->size = size;
        return go;
    }

    // Steps frames until done() holds; false when it never did within the time.
    bool RunUntil(const std::function<bool()>& done, float seconds, const std::function<void()>& everyFrame = {}) {
        // A step comes before the first check, so a condition that already holds still costs one
        // frame, and a request made just before the call gets its frame. The observer runs ahead
        // of done(), so it also sees the frame in which the wait ends.
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            w.Step(kDt);
            // An empty std::function converts to false, which makes the default argument mean no
            // observer.
            if (everyFrame) everyFrame();
            if (done()) return true;
        }
        return false;
    }
    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) w.Step(kDt);
    }

    World w;
};

}  // namespace

// A mirroring transform turns the winding of triangles around, so AddBox has to make up for it or
// the box comes out inside out. The turned case spins about the y axis, which leaves the top
// facing up.
TEST(NavGeometryTest, BoxFacesWindOutwardsSoOnlyTheTopIsWalkable) {
    const struct {
        const char* name;
        glm::mat4 m;
    } cases[] = {
        {"plain", glm::mat4(1.0f)},
        {"turned", glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 1, 0))},
        {"mirrored", glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f))},
    };
    for (const auto& c : cases) {
        NavGeometry g;
        g.AddBox(c.m, {0.0f, 0.5f, 0.0f}, {2.0f, 1.0f, 2.0f});
        // Six faces of two triangles each. Two must face up and two down; the other eight are
        // sides, whose normals have no y part and fall through both checks.
        ASSERT_EQ(g.triangleCount(), 12) << c.name;
        int up = 0, down = 0;
        for (int t = 0; t < 12; ++t) {
            glm::vec3 a = g.vertices[g.indices[t * 3]], b = g.vertices[g.indices[t * 3 + 1]],
                      d = g.vertices[g.indices[t * 3 + 2]];
            glm::vec3 n = glm::normalize(glm::cross(b - a, d - a));  // Recast's normal
            if (n.y > 0.99f) {
                ++up;
                // The counts alone would miss a box turned inside out, since its bottom would then
                // face up and still give two and two. Its height tells: the top lies at 0.5 + 1.0
                // / 2 = 1, the bottom at 0.
                EXPECT_NEAR(a.y, 1.0f, 1e-5f) << c.name << ": an upward face must be the top";
            }
            if (n.y < -0.99f) ++down;
        }
        EXPECT_EQ(up, 2) << c.name;
        EXPECT_EQ(down, 2) << c.name;
    }
}

TEST_F(NavTest, SurfaceBakesOnStartAndAgentWalksRoundTheWall) {
    // Only the provider is set here, nothing is baked. The agent and its request therefore exist
    // before any mesh does, and the surface added below has to bring the mesh once frames run.
    UseShop({kMiddleWall});
    NavMeshAgent* agent = SpawnAgent({-5.0f, 0.0f, 0.0f});
    const glm::vec3 target(5.0f, 0.0f, 0.0f);
    EXPECT_TRUE(agent->SetDestination(target)) << "a request before the bake waits for the mesh";
    EXPECT_TRUE(agent->pathPending());
    w.CreateObject("navmesh")->AddComponent<NavMeshSurface>();

    float widest = 0.0f;
    bool enteredWall = false;
    bool arrived = RunUntil([&] { return Arrived(*agent); }, 20.0f, [&] {
        glm::vec3 p = agent->transform()->position();
        // The straight line to the target stays at z = 0, so a large sideways reach shows that the
        // agent really went round.
        widest = std::max(widest, std::abs(p.z));
        // The wall grown by most of the agent's radius: the body never goes into it.
        if (std::abs(p.x) < 0.5f + 0.2f && std::abs(p.z) < 6.0f + 0.2f) enteredWall = true;
    });
    ASSERT_TRUE(Nav().hasNavMesh());
    EXPECT_GT(Nav().lastBake().polygons, 0);
    ASSERT_TRUE(arrived);
    EXPECT_FALSE(enteredWall);
    EXPECT_GT(widest, 6.0f) << "the path goes round an end of the wall";
    glm::vec3 p = agent->transform()->position();
    EXPECT_LT(Flat(p, target), 0.15f);
    EXPECT_NEAR(p.y, 0.0f, 0.05f) << "feet on the floor";
    EXPECT_LT(agent->remainingDistance(), 0.1f);
    EXPECT_FALSE(agent->hasPath()) << "reaching the end clears the path";
    EXPECT_EQ(agent->velocity(), glm::vec3(0.0f));
}

TEST_F(NavTest, PathIsPendingUntilTheNextFrameAndRemainingDistanceFollowsIt) {
    BakeShop({kMiddleWall});
    NavMeshAgent* agent = SpawnAgent({-5.0f, 0.0f, 0.0f});
    // No frame has run yet: with a mesh already baked, the agent is on it as soon as it is added.
    ASSERT_TRUE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->hasPath());
    EXPECT_EQ(agent->remainingDistance(), 0.0f) << "no path yet";

    ASSERT_TRUE(agent->SetDestination({5.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(agent->pathPending());
    EXPECT_FALSE(agent->hasPath());
    // Without the pending check in Arrived this would be true here, before the agent had taken a
    // step.
    EXPECT_FALSE(Arrived(*agent));
    w.Step(kDt);
    EXPECT_FALSE(agent->pathPending());
    EXPECT_TRUE(agent->hasPath());
    // Round the wall end at z = 6: about 2 * sqrt(5^2 + 6^2) = 15.6 m, far more than the 10 m straight.
    EXPECT_GT(agent->remainingDistance(), 14.5f);
    // The upper bound leaves room for the path keeping the agent's radius away from the wall's
    // corners, which makes it somewhat longer than 15.6 m.
    EXPECT_LT(agent->remainingDistance(), 17.5f);
    float before = agent->remainingDistance();
    Run(1.0f);
    // About one second of walking should use up about one second's worth of speed; the 1 m
    // tolerance covers the time spent getting up to pace.
    EXPECT_NEAR(before - agent->remainingDistance(), agent->speed, 1.0f) << "shrinks as the agent walks";
}

TEST_F(NavTest, StopsAtTheStoppingDistanceWithZeroVelocity) {
    BakeShop({});
    for (float stopping : {0.0f, 1.0f, 2.5f}) {
        SCOPED_TRACE(stopping);
        NavMeshAgent* agent = SpawnAgent({-6.0f, 0.0f, 3.0f});
        agent->stoppingDistance = stopping;
        const glm::vec3 target(6.0f, 0.0f, 3.0f);
        ASSERT_TRUE(agent->SetDestination(target));
        ASSERT_TRUE(RunUntil([&] { return Arrived(*agent); }, 15.0f));
        glm::vec3 at = agent->transform()->position();
        EXPECT_LE(Flat(at, target), stopping + 0.1f);
        // For a stopping distance of 2.5 the agent must halt between 2.1 and 2.6 m from the
        // target. For 0 the lower bound is negative and says nothing.
        EXPECT_GE(Flat(at, target), stopping - 0.4f) << "halts near the stopping distance, not at the end";
        EXPECT_EQ(agent->velocity(), glm::vec3(0.0f));
        // The two ways of arriving differ: with no stopping distance the agent reaches the end and
        // its path is cleared, while one that halts short keeps the path and counts as arrived
        // through its zero velocity.
        EXPECT_EQ(agent->hasPath(), stopping > 0.0f);
        EXPECT_GT(agent->transform()->forward().x, 0.95f) << "turned to face the way it walked";
        Run(1.0f);
        EXPECT_LT(Flat(agent->transform()->position(), at), 0.01f) << "and stays put";
        EXPECT_TRUE(Arrived(*agent));
        // The next case spawns on the same spot, so this agent is removed and a step is run first;
        // otherwise the two would share the floor.
        w.Destroy(agent->gameObject());
        w.Step(kDt);
    }
}

TEST_F(NavTest, StoppedAgentHaltsOnItsPathAndResumes) {
    BakeShop({});
    NavMeshAgent* agent = SpawnAgent({-6.0f, 0.0f, 0.0f});
    ASSERT_TRUE(agent->SetDestination({6.0f, 0.0f, 0.0f}));
    Run(1.0f);
    agent->SetIsStopped(true);
    // The first run gives the agent time to brake before its place is noted; the second then shows
    // that it does not drift.
    Run(1.0f);
    glm::vec3 held = agent->transform()->position();
    EXPECT_EQ(agent->velocity(), glm::vec3(0.0f));
    Run(0.5f);
    EXPECT_LT(Flat(agent->transform()->position(), held), 0.01f);
    // Stopping is a pause: the path is kept, so clearing the flag is enough to walk on without a
    // new request.
    EXPECT_TRUE(agent->hasPath());
    agent->SetIsStopped(false);
    EXPECT_TRUE(RunUntil([&] { return Arrived(*agent); }, 10.0f));
    EXPECT_LT(Flat(agent->transform()->position(), {6.0f, 0.0f, 0.0f}), 0.15f);
}

TEST_F(NavTest, ObstacleCarvesWhileEnabledInItsTurnedShape) {
    BakeShop({});
    const glm::quat turned = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0));
    // A 4 m x 0.4 m board turned 45 degrees: its long axis runs along (1, 0, -1).
    GameObject* board = SpawnObstacle({0.0f, 1.0f, 0.0f}, {4.0f, 2.0f, 0.4f});
    // The turn is applied after the obstacle component was added but before the first step, so the
    // cut has to use the pose found at the step.
    board->transform()->SetRotation(turned);
    GameObject* post = w.CreateObject("post");
    post->transform()->SetPosition({-6.0f, 1.0f, -6.0f});
    auto* capsule = post->AddComponent<NavMeshObstacle>();
    capsule->shape = NavMeshObstacleShape::Capsule;
    capsule->radius = 0.5f;
    w.Step(kDt);

    auto onMesh = [&](glm::vec3 p) {
        NavMeshHit hit;
        // The search range is kept to 5 cm so that a point inside a hole fails instead of snapping
        // to floor at the hole's edge.
        return Nav().SamplePosition(p, hit, 0.05f);
    };
    const glm::vec3 alongBoard = turned * glm::vec3(1.5f, 0.0f, 0.0f);
    // This point lies at about (1.06, 1.06), clear of the turned board but inside its axis-aligned
    // bounds, which reach (2 + 0.2) * 0.707 = 1.56 along x and z. It would be off the mesh if the
    // bounds were cut instead of the board.
    const glm::vec3 acrossBoard = turned * glm::vec3(0.0f, 0.0f, 1.5f);
    EXPECT_FALSE(onMesh({0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(onMesh({alongBoard.x, 0.0f, alongBoard.z}));
    EXPECT_TRUE(onMesh({acrossBoard.x, 0.0f, acrossBoard.z})) << "only the board's turned footprint is cut";
    EXPECT_FALSE(onMesh({-6.0f, 0.0f, -6.0f}));
    // The post's own radius is 0.5, so a point 0.6 m from its middle is outside the post itself
    // and is missing only because of the added margin.
    EXPECT_FALSE(onMesh({-6.0f, 0.0f, -6.0f + 0.6f})) << "the cut is grown by the agent radius";

    board->GetComponent<NavMeshObstacle>()->SetEnabled(false);
    w.Destroy(post);
    w.Step(kDt);
    EXPECT_TRUE(onMesh({0.0f, 0.0f, 0.0f})) << "disabling gives the floor back";
    EXPECT_TRUE(onMesh({-6.0f, 0.0f, -6.0f})) << "so does destroying";
}

// An obstacle standing still is passed over; whatever its footprint is worked out from must still
// move the hole: its parent's pose as much as its own, and its own shape.
TEST_F(NavTest, ObstacleRecarvesWhenAnythingItsFootprintRestsOnChanges) {
    BakeShop({});
    // Marks a case with no spot to check for returned floor. No real x can equal it, as the floor
    // ends at 10.
    constexpr float kNone = 100.0f;
    const struct {
        const char* name;
        std::function<void(Transform& rack, NavMeshObstacle& o)> change;
        // The box starts at x = 3. Moving the rack by -6, turning it half round or shifting the
        // box's centre by -6 puts the hole at -3; scaling the rack by 2.5 puts it at 3 * 2.5 =
        // 7.5. Widened to 8 m, the box covers -1 to 7, so 6.5 is cut while the old spot at 3 stays
        // cut too, hence no floor to get back.
        float holeAt, floorBackAt;  // x along the case's own row
    } cases[] = {
        {"parent moved", [](Transform& rack, NavMeshObstacle&) { rack.SetLocalPosition({-6.0f, rack.localPosition().y, rack.localPosition().z}); }, -3.0f, 3.0f},
        {"parent turned", [](Transform& rack, NavMeshObstacle&) { rack.SetLocalRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0))); },
         -3.0f, 3.0f},
        {"parent scaled", [](Transform& rack, NavMeshObstacle&) { rack.SetLocalScale({2.5f, rack.localScale().y, rack.localScale().z}); }, 7.5f, 3.0f},
        {"centre moved", [](Transform&, NavMeshObstacle& o) { o.center.x = -6.0f; }, -3.0f, 3.0f},
        {"box widened", [](Transform&, NavMeshObstacle& o) { o.size.x = 8.0f; }, 6.5f, kNone},
    };
    const auto onMesh = [&](float x, float z) {
        NavMeshHit hit;
        return Nav().SamplePosition({x, 0.0f, z}, hit, 0.05f);
    };
    std::vector<std::pair<Transform*, NavMeshObstacle*>> racks;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        GameObject* rack = w.CreateObject("rack");
        // One row per case at z = -8, -4, 0, 4 and 8. The boxes are 1 m deep and no change touches
        // their depth, so the hole of one row does not reach the next.
        rack->transform()->SetPosition({0.0f, 0.0f, -8.0f + 4.0f * static_cast<float>(i)});
        GameObject* box = w.CreateObject("box");
        box->transform()->SetParent(rack->transform(), false);
        box->transform()->SetLocalPosition({3.0f, 1.0f, 0.0f});
        auto* o = box->AddComponent<NavMeshObstacle>();
        o->size = {1.0f, 2.0f, 1.0f};
        racks.emplace_back(rack->transform(), o);
    }
    Run(0.2f);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const float z = racks[i].first->position().z;
        ASSERT_FALSE(onMesh(3.0f, z)) << cases[i].name;
        // The spots at -3 and 7.5 must be open beforehand, or a hole found there later would prove
        // nothing. No step runs inside this loop, so the later rows are still checked against the
        // unchanged mesh.
        ASSERT_TRUE(onMesh(-3.0f, z) && onMesh(7.5f, z)) << cases[i].name;
        cases[i].change(*racks[i].first, *racks[i].second);
    }
    Run(0.2f);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const float z = racks[i].first->position().z;
        EXPECT_FALSE(onMesh(cases[i].holeAt, z)) << cases[i].name << ": the hole follows";
        if (cases[i].floorBackAt != kNone) {
            EXPECT_TRUE(onMesh(cases[i].floorBackAt, z)) << cases[i].name << ": the old hole is filled";
        }
    }
}

TEST_F(NavTest, AgentTakesTheOpenCorridorAndSwitchesWhenTheObstacleMoves) {
    BakeShop({kCentreBlock});
    // The shelf covers z = 5.8 to 10.2, overlapping both the block's side at 6 and the floor's
    // edge at 10, so no slit is left to slip through.
    GameObject* shelf = SpawnObstacle({0.0f, 1.0f, 8.0f}, {1.0f, 2.0f, 4.4f});  // blocks corridor A
    NavMeshAgent* agent = SpawnAgent({-8.0f, 0.0f, 0.0f});
    const glm::vec3 target(8.0f, 0.0f, 0.0f);
    ASSERT_TRUE(agent->SetDestination(target));
    // This single step has to both cut the shelf out and plan the path; the corners read next must
    // already avoid corridor A.
    w.Step(kDt);
    std::vector<glm::vec3> corners = agent->GetPathCorners();
    ASSERT_FALSE(corners.empty());
    float lowest = 0.0f;
    for (const glm::vec3& c : corners) lowest = std::min(lowest, c.z);
    EXPECT_LT(lowest, -6.0f) << "planned through corridor B";

    Run(1.0f);
    EXPECT_LT(agent->transform()->position().z, -1.0f) << "heading for B";
    // SetDestination is not called again: the agent has to notice that its way is blocked and plan
    // anew by itself.
    shelf->transform()->SetPosition({0.0f, 1.0f, -8.0f});  // now B is blocked and A open

    bool throughA = false, throughB = false;
    bool arrived = RunUntil([&] { return Arrived(*agent); }, 20.0f, [&] {
        glm::vec3 p = agent->transform()->position();
        // Only positions near x = 0 count. There the block fills z = -6 to 6, so the sign of z
        // tells the corridor; the conditional picks which of the two flags is set.
        if (std::abs(p.x) < 0.5f) (p.z > 0.0f ? throughA : throughB) = true;
    });
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(throughA);
    EXPECT_FALSE(throughB);
    EXPECT_LT(Flat(agent->transform()->position(), target), 0.15f);
}

TEST_F(NavTest, ObstacleDroppedOnTheDestinationSendsTheAgentToItsEdge) {
    BakeShop({});
    NavMeshAgent* agent = SpawnAgent({-8.0f, 0.0f, 0.0f});
    ASSERT_TRUE(agent->SetDestination({5.0f, 0.0f, 0.0f}));
    Run(0.5f);
    SpawnObstacle({5.0f, 1.0f, 0.0f}, {5.0f, 2.0f, 5.0f});  // cut reaches x = 2.5 - 0.3
    ASSERT_TRUE(RunUntil([&] { return Arrived(*agent); }, 15.0f));
    glm::vec3 p = agent->transform()->position();
    // The target is the middle of a square cut, so its four edges are equally far from it. The one
    // expected is the edge facing the agent, which comes from -x.
    EXPECT_NEAR(p.x, 2.2f, 0.25f);
    EXPECT_NEAR(p.z, 0.0f, 0.5f);
    EXPECT_LT(Flat(agent->destination(), p), 0.15f) << "the destination moved to the edge";
}

TEST_F(NavTest, ObstaclePlacedOnAStandingAgentPushesItOut) {
    BakeShop({});
    NavMeshAgent* agent = SpawnAgent({0.2f, 0.0f, 0.0f});
    w.Step(kDt);
    SpawnObstacle({0.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 1.0f});
    w.Step(kDt);
    glm::vec3 p = agent->transform()->position();
    // The shelf's footprint is square, so the agent is clear of it once either x or z lies beyond
    // half the shelf plus its own radius; hence the larger of the two and not the distance from
    // the middle.
    EXPECT_GE(std::max(std::abs(p.x), std::abs(p.z)), 0.5f + agent->radius - 0.1f) << "moved clear of the shelf";
    EXPECT_TRUE(agent->isOnNavMesh());
    // Being pushed out must leave a working agent, one that can still plan and walk from its new
    // place.
    ASSERT_TRUE(agent->SetDestination({0.0f, 0.0f, 5.0f}));
    EXPECT_TRUE(RunUntil([&] { return Arrived(*agent); }, 10.0f));
}

TEST_F(NavTest, AgentsWalkingAtEachOtherPassWithoutOverlapping) {
    BakeShop({});
    NavMeshAgent* a = SpawnAgent({-6.0f, 0.0f, 0.0f}, "a");
    NavMeshAgent* b = SpawnAgent({6.0f, 0.0f, 0.0f}, "b");
    ASSERT_TRUE(a->SetDestination({6.0f, 0.0f, 0.0f}));
    ASSERT_TRUE(b->SetDestination({-6.0f, 0.0f, 0.0f}));
    float closest = 1e9f;
    bool arrived = RunUntil([&] { return Arrived(*a) && Arrived(*b); }, 20.0f, [&] {
        closest = std::min(closest, Flat(a->transform()->position(), b->transform()->position()));
    });
    EXPECT_TRUE(arrived);
    // The bodies may brush: centres as close as 80 % of the summed radii are accepted, anything
    // nearer counts as walking through each other.
    EXPECT_GE(closest, (a->radius + b->radius) * 0.8f);
    EXPECT_LT(Flat(a->transform()->position(), {6.0f, 0.0f, 0.0f}), 0.3f);
    EXPECT_LT(Flat(b->transform()->position(), {-6.0f, 0.0f, 0.0f}), 0.3f);
}

// At a stroll, keeping apart must not push as hard as the walkers walk: two meeting where they cannot
// step aside (round a corner) would stop where the push matched their pace and stand there for good.
TEST_F(NavTest, StrollersMeetingHeadOnStillPass) {
    struct Case {
        const char* where;
        std::vector<Box> walls;
        glm::vec3 from, to;
    };
    // Two blocks leaving a 2 m gap at x = 0 between z = -1 and z = +1.
    const std::vector<Box> gap{{{0.0f, 1.25f, 5.5f}, {1.0f, 2.5f, 9.0f}}, {{0.0f, 1.25f, -5.5f}, {1.0f, 2.5f, 9.0f}}};
    const Case cases[] = {
        {"open floor", {}, {-6.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}},
        {"through a gap", gap, {-6.0f, 0.0f, 0.5f}, {6.0f, 0.0f, -0.5f}},
        {"round a corner", {kCentreBlock}, {-6.0f, 0.0f, 8.0f}, {4.0f, 0.0f, -2.0f}},
        {"round a corner, close to it", {kCentreBlock}, {-3.0f, 0.0f, 7.0f}, {3.0f, 0.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Bakes again in the same world with this case's walls. The agents of the case before are
        // gone by then, as the end of the loop removes them.
        BakeShop(c.walls);
        NavMeshAgent* a = SpawnAgent(c.from, "a");
        NavMeshAgent* b = SpawnAgent(c.to, "b");
        for (NavMeshAgent* agent : {a, b}) {
            agent->speed = 1.6f;
            agent->acceleration = 8.0f;
            agent->stoppingDistance = 0.1f;
        }
        ASSERT_TRUE(a->SetDestination(c.to));
        ASSERT_TRUE(b->SetDestination(c.from));
        // Both have to be there in the same frame. Crossing 12 m at 1.6 m/s takes about 7.5 s, so
        // 30 s allows for slowing down and stepping aside but not for a standstill.
        EXPECT_TRUE(RunUntil([&] { return Arrived(*a) && Arrived(*b); }, 30.0f));
        EXPECT_LT(Flat(a->transform()->position(), c.to), 0.3f);
        EXPECT_LT(Flat(b->transform()->position(), c.from), 0.3f);
        w.Destroy(a->gameObject());
        w.Destroy(b->gameObject());
        w.Step(kDt);
    }
}

// Two spots side by side a body apart: one pushed a little onto the other's spot leaves it unreachable
// by a hair. The one walking there stops as near as it can and counts as arrived instead of waiting
// for ever.
TEST_F(NavTest, AnEndSomeoneStandsOnIsReachedAsNearAsItCanBe) {
    BakeShop({});
    NavMeshAgent* standing = SpawnAgent({0.0f, 0.0f, 0.0f}, "standing");
    Run(0.2f);
    const glm::vec3 spot(0.5f, 0.0f, 0.0f);  // under the standing one's shoulder
    NavMeshAgent* walker = SpawnAgent({6.0f, 0.0f, 0.0f}, "walker");
    walker->speed = 1.6f;
    walker->stoppingDistance = 0.1f;
    ASSERT_TRUE(walker->SetDestination(spot));
    ASSERT_TRUE(RunUntil([&] { return Arrived(*walker); }, 15.0f));
    // Two radii is the distance at which equal bodies touch. The spot is 0.5 m from the standing
    // agent, so the walker is not asked to reach it exactly.
    EXPECT_LT(Flat(walker->transform()->position(), spot), 2.0f * walker->radius);
    EXPECT_EQ(walker->velocity(), glm::vec3(0.0f));
    EXPECT_LT(Flat(standing->transform()->position(), {0.0f, 0.0f, 0.0f}), 0.35f) << "not shoved off its own spot";

    // Far from a taken end, standing still is no arrival: a path that is merely slow stays a path.
    ASSERT_TRUE(walker->SetDestination({-6.0f, 0.0f, 3.0f}));
    // Stopped right after the request, the walker has zero velocity while its goal is still many
    // metres off. Arrival must then be refused on the remaining distance.
    walker->SetIsStopped(true);
    Run(3.0f);
    EXPECT_FALSE(Arrived(*walker));
    walker->SetIsStopped(false);
    EXPECT_TRUE(RunUntil([&] { return Arrived(*walker); }, 15.0f));
    EXPECT_LT(Flat(walker->transform()->position(), {-6.0f, 0.0f, 3.0f}), 0.15f);
}

// Someone standing in a doorway too narrow to walk round them is pressed aside, not waited on for ever.
TEST_F(NavTest, AWalkerSqueezesPastOneStandingInANarrowWay) {
    // Two blocks leaving a 1.5 m doorway at z = 0 through a 2 m thick wall.
    BakeShop({{{0.0f, 1.25f, 5.375f}, {2.0f, 2.5f, 9.25f}}, {{0.0f, 1.25f, -5.375f}, {2.0f, 2.5f, 9.25f}}});
    // The blocks begin at 5.375 - 9.25 / 2 = 0.75 on either side of z = 0 and run to the floor's
    // edge, so there is no way round this agent.
    NavMeshAgent* standing = SpawnAgent({0.0f, 0.0f, 0.0f}, "standing");
    NavMeshAgent* walker = SpawnAgent({-6.0f, 0.0f, 0.0f}, "walker");
    walker->speed = 1.6f;
    walker->stoppingDistance = 0.1f;
    Run(0.2f);
    ASSERT_TRUE(walker->SetDestination({6.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(RunUntil([&] { return Arrived(*walker); }, 30.0f));
    EXPECT_LT(Flat(walker->transform()->position(), {6.0f, 0.0f, 0.0f}), 0.15f);
    // Being pressed aside must not push the standing one off the mesh and into the wall.
    EXPECT_TRUE(standing->isOnNavMesh());
}

TEST_F(NavTest, WarpMovesAtOnceAndDropsThePath) {
    BakeShop({kMiddleWall});
    NavMeshAgent* agent = SpawnAgent({-5.0f, 0.0f, 0.0f});
    ASSERT_TRUE(agent->SetDestination({5.0f, 0.0f, 0.0f}));
    Run(0.5f);
    ASSERT_TRUE(agent->hasPath());

    // The point is across the wall and 0.7 m above the floor. The agent must land there at once,
    // without a step, with its height brought down to the mesh.
    EXPECT_TRUE(agent->Warp({3.0f, 0.7f, 3.0f}));
    glm::vec3 p = agent->transform()->position();
    EXPECT_LT(Flat(p, {3.0f, 0.0f, 3.0f}), 0.01f);
    EXPECT_NEAR(p.y, 0.0f, 0.05f);
    EXPECT_FALSE(agent->hasPath());
    EXPECT_FALSE(agent->pathPending());
    EXPECT_EQ(agent->remainingDistance(), 0.0f);
    w.Step(kDt);
    EXPECT_LT(Flat(agent->transform()->position(), {3.0f, 0.0f, 3.0f}), 0.01f) << "no walking on afterwards";

    EXPECT_FALSE(agent->Warp({50.0f, 0.0f, 50.0f})) << "nowhere near the mesh";
    // A refused warp leaves the agent where it was.
    EXPECT_LT(Flat(agent->transform()->position(), {3.0f, 0.0f, 3.0f}), 0.01f);
    ASSERT_TRUE(agent->SetDestination({3.0f, 0.0f, -3.0f}));
    EXPECT_TRUE(RunUntil([&] { return Arrived(*agent); }, 10.0f));
}

TEST_F(NavTest, DestinationOffTheMeshSnapsToTheNearestPoint) {
    BakeShop({kMiddleWall});
    // The mesh stops an agent radius short of edges: 10 - 0.3 = 9.7 at the floor's rim and 0.5 +
    // 0.3 = 0.8 beside the wall. A point at x = 0.3 inside the wall goes to the nearer face, the
    // one on the +x side.
    const struct {
        const char* name;
        glm::vec3 asked;
        glm::vec3 expected;  // where it lands (x and z)
        float tolerance;
    } cases[] = {
        {"past the floor's edge", {15.0f, 0.0f, 2.0f}, {9.7f, 0.0f, 2.0f}, 0.15f},
        {"inside the wall", {0.3f, 0.0f, 1.0f}, {0.8f, 0.0f, 1.0f}, 0.15f},
        {"above the floor", {-3.0f, 1.5f, 3.0f}, {-3.0f, 0.0f, 3.0f}, 0.01f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshAgent* agent = SpawnAgent({4.0f, 0.0f, -4.0f});
        ASSERT_TRUE(agent->SetDestination(c.asked));
        // Read before any step runs, so the snapping has to happen within SetDestination itself.
        EXPECT_LT(Flat(agent->destination(), c.expected), c.tolerance);
        EXPECT_NEAR(agent->destination().y, 0.0f, 0.05f);
        ASSERT_TRUE(RunUntil([&] { return Arrived(*agent); }, 15.0f));
        EXPECT_LT(Flat(agent->transform()->position(), agent->destination()), 0.15f);
        w.Destroy(agent->gameObject());
        w.Step(kDt);
    }
    NavMeshAgent* agent = SpawnAgent({4.0f, 0.0f, -4.0f});
    // Snapping has a limit: the first case was 5 m past the floor and was accepted, while this
    // point is some 90 m out along both axes and must be refused without leaving a request
    // pending.
    EXPECT_FALSE(agent->SetDestination({100.0f, 0.0f, 100.0f})) << "nothing walkable anywhere near";
    EXPECT_FALSE(agent->pathPending());
}

TEST_F(NavTest, AnAgentThatFollowsItsTransformIsSteeredRoundAndNeverMoved) {
    BakeShop({});
    NavMeshAgent* player = SpawnAgent({0.0f, 0.0f, 0.0f}, "player");
    player->followTransform = true;
    player->updatePosition = false;
    player->radius = 0.35f;
    // The start lies 2 cm off the player's line, so the two do not meet exactly head on.
    NavMeshAgent* walker = SpawnAgent({-6.0f, 0.0f, 0.02f});
    Run(kDt * 2);
    const glm::vec3 stands = player->transform()->position();  // set on the mesh as it was added
    ASSERT_TRUE(walker->SetDestination({6.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(player->SetDestination({3.0f, 0.0f, 0.0f})) << "something else moves it";
    float closest = 100.0f;
    // The wait is for a remaining distance of exactly 0, the value reported once the path's end is
    // reached.
    ASSERT_TRUE(RunUntil([&] { return !walker->pathPending() && walker->remainingDistance() == 0.0f; }, 20.0f, [&] {
        closest = std::min(closest, glm::distance(walker->transform()->position(), player->transform()->position()));
        // Checked in each frame, with exact equality: even a tiny push by the passing walker would
        // fail here.
        EXPECT_EQ(player->transform()->position(), stands) << "the crowd never pushes it";
    }));
    EXPECT_GT(closest, 0.5f) << "the walker went round, not through";
    // Moved by its own controller, it stands in the crowd where it went.
    player->transform()->SetPosition({0.0f, 0.0f, 4.0f});
    walker->SetDestination({0.0f, 0.0f, 8.0f});
    closest = 100.0f;
    RunUntil([&] { return !walker->pathPending() && walker->remainingDistance() == 0.0f; }, 20.0f, [&] {
        closest = std::min(closest, glm::distance(walker->transform()->position(), player->transform()->position()));
    });
    EXPECT_GT(closest, 0.5f);
}
