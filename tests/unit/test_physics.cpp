/*
 * Checks ray casts, overlap queries, triggers, rigid bodies and the character controller by
 * building tiny scenes in code and comparing the results with distances and event counts worked
 * out by hand. The fixture owns one World and makes it the current one. Its helpers add colliders,
 * bodies and controllers, and Steps advances the scene in fixed slices of time. Table-driven tests
 * call Fresh for each row, so that nothing left from one row can touch the next. Trigger
 * behaviours only hold pointers to counters or logs owned by the test body, and since tearing a
 * world down may still report exits, the world has to go before those locals do.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

using namespace engine;

namespace {

// Seconds per step, so 50 steps make one simulated second. The expected numbers below count on one
// world step being exactly one physics step of this length: five steps must give five stays.
constexpr float kDt = 0.02f;

// Counts live outside the behaviour: they are read after its object is destroyed.
struct TriggerCounts {
    int enter = 0, stay = 0, exit = 0;
    // Overwritten by each event of whatever kind, so it tells only who caused the latest one.
    Collider* last = nullptr;
};
// Does not own the counts. Whoever adds it must keep them alive until the world holding the
// behaviour is gone.
struct TriggerLog : Behaviour {
    TriggerCounts* counts;
    explicit TriggerLog(TriggerCounts* c) : counts(c) {}
    void OnTriggerEnter(Collider* c) override { ++counts->enter, counts->last = c; }
    void OnTriggerStay(Collider* c) override { ++counts->stay, counts->last = c; }
    void OnTriggerExit(Collider* c) override { ++counts->exit, counts->last = c; }
};

// Members are public because the row tables below hold lambdas that build their scene through a
// PhysicsTest reference.
class PhysicsTest : public ::testing::Test {
public:
    // Settings are reset on both sides of a test, since tests change statics such as
    // queriesHitTriggers and the ignored layer pairs, which do not belong to a world and would
    // survive it.
    void SetUp() override {
        Physics::ResetSettings();
        Fresh();
    }
    void TearDown() override {
        world_.reset();
        Physics::ResetSettings();
    }
    // A new empty world (table rows each start from one).
    void Fresh() {
        // The old world is destroyed first, while Time still holds its values, so two worlds never
        // exist side by side and the new one starts on a reset clock.
        world_.reset();
        Time::Reset();
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
    }
    World& w() { return *world_; }

    // Places a collider without a body, which physics treats as static until Body is called on the
    // object. The size is the full edge length before the transform's scale, not half of it.
    GameObject* Box(const std::string& name, glm::vec3 pos, glm::vec3 size, int layer = 0) {
        GameObject* go = w().CreateObject(name);
        go->transform()->SetLocalPosition(pos);
        go->layer = layer;
        go->AddComponent<BoxCollider>()->size = size;
        return go;
    }
    // Its top is at y = 0.
    GameObject* Floor(float thickness = 1.0f) { return Box("floor", {0, -thickness / 2, 0}, {40, thickness, 40}); }
    // Turns an object into a body. Call it before the first step if the object must never be seen
    // as static.
    Rigidbody* Body(GameObject* go, float mass = 1.0f, bool kinematic = false) {
        auto* rb = go->AddComponent<Rigidbody>();
        rb->mass = mass;
        rb->isKinematic = kinematic;
        return rb;
    }
    // The position is the middle of the capsule, not its feet: with the default height of 2, y =
    // 1.1 leaves the feet 0.1 above a floor at y = 0.
    CharacterController* Controller(glm::vec3 pos, float radius = 0.5f, float height = 2.0f) {
        GameObject* go = w().CreateObject("player");
        go->transform()->SetLocalPosition(pos);
        auto* cc = go->AddComponent<CharacterController>();
        cc->radius = radius;
        cc->height = height;
        return cc;
    }
    static float Bottom(CharacterController* cc) { return cc->transform()->position().y - cc->height / 2; }
    // Lowers the controller by at most 50 moves of 0.1, so 5 m in all, and stops at the first one
    // that grounds it. It gives up silently, so a test that depends on landing has to check
    // isGrounded itself.
    static void Settle(CharacterController* cc) {
        for (int i = 0; i < 50 && !cc->isGrounded(); ++i) cc->Move({0, -0.1f, 0});
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) w().Step(kDt);
    }
    // Number of overlapping pairs the physics system still remembers, used to show that no pair is
    // left behind after an exit.
    std::size_t physicsOverlaps() { return w().GetSystem<PhysicsWorld>().overlapCount(); }

    std::unique_ptr<World> world_;
};

// Compares each component on its own, so the tolerance is per axis and not a distance.
void ExpectVec(glm::vec3 actual, glm::vec3 expected, float tol, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tol) << what;
    EXPECT_NEAR(actual.y, expected.y, tol) << what;
    EXPECT_NEAR(actual.z, expected.z, tol) << what;
}

}  // namespace

// ----- ray casts and queries


// Physics asks for a collider's body every step and keeps the answer: every change above the
// collider must show at once.
TEST_F(PhysicsTest, AColliderFindsItsBodyAfterEveryChangeAboveIt) {
    GameObject* root = w().CreateObject("root");
    GameObject* mid = w().CreateObject("mid", root->transform());
    GameObject* leaf = w().CreateObject("leaf", mid->transform());
    // No body exists yet, so the first answer is null. That matters because a remembered null has
    // to be dropped, just like a remembered body, once one is added above.
    auto* col = leaf->AddComponent<BoxCollider>();
    EXPECT_EQ(col->attachedRigidbody(), nullptr);
    auto* rootBody = root->AddComponent<Rigidbody>();
    EXPECT_EQ(col->attachedRigidbody(), rootBody) << "a body added above";
    auto* midBody = mid->AddComponent<Rigidbody>();
    EXPECT_EQ(col->attachedRigidbody(), midBody) << "the nearest body";
    midBody->SetEnabled(false);
    // Only says that a disabled body is passed over. Which body takes its place is left open here.
    EXPECT_NE(col->attachedRigidbody(), midBody) << "switched off";
    midBody->SetEnabled(true);
    EXPECT_EQ(col->attachedRigidbody(), midBody) << "switched on again";
    leaf->transform()->SetParent(root->transform());
    EXPECT_EQ(col->attachedRigidbody(), rootBody) << "moved out from under it";
    // Destruction is deferred until the step, so the body object still exists at the next check
    // but must already be ignored. The check after the step covers the moment it is really gone.
    w().Destroy(rootBody);
    EXPECT_EQ(col->attachedRigidbody(), nullptr) << "marked for destruction";
    w().Step(kDt);
    EXPECT_EQ(col->attachedRigidbody(), nullptr) << "destroyed";
    auto* own = leaf->AddComponent<Rigidbody>();
    EXPECT_EQ(col->attachedRigidbody(), own) << "one on its own object";
    // The enabled body on mid is now above the leaf again, so there are two candidates and the
    // search has to begin at the collider's own object.
    leaf->transform()->SetParent(mid->transform());
    EXPECT_EQ(col->attachedRigidbody(), own) << "its own comes first";
}

TEST_F(PhysicsTest, RayHitsNearestColliderOfEachShapeWithPointNormalAndDistance) {
    // What the hit must name. For a collider that belongs to a body, the transform is the body's
    // object, while collider and gameObject stay those of the part that was struck.
    struct Expect {
        Collider* collider;
        Rigidbody* body;
        Transform* transform;
    };
    // Each row puts a shape whose near face is at z = 4.5 on the ray along +z; a wall stands behind it.
    struct Row {
        const char* name;
        std::function<Expect(PhysicsTest&)> make;
    };
    const std::vector<Row> rows = {
        {"box", [](PhysicsTest& t) {
             GameObject* go = t.Box("box", {0, 0, 5}, {1, 1, 1});
             return Expect{go->GetComponent<Collider>(), nullptr, go->transform()};
         }},
        {"scaled box", [](PhysicsTest& t) {
             // Size 0.5 times scale 2 gives a 1 m box, so the near face is at 5 - 0.5 = 4.5. If
             // scale were ignored it would be at 4.75.
             GameObject* go = t.Box("box", {0, 0, 5}, {0.5f, 0.5f, 0.5f});
             go->transform()->SetLocalScale(glm::vec3(2.0f));
             return Expect{go->GetComponent<Collider>(), nullptr, go->transform()};
         }},
        {"box with centre", [](PhysicsTest& t) {
             GameObject* go = t.Box("box", {0, 0, 4}, {1, 1, 1});
             // The object stands at z = 4 and the centre adds 1, which puts the middle at 5 and
             // the near face at 4.5.
             go->GetComponent<BoxCollider>()->center = {0, 0, 1};
             return Expect{go->GetComponent<Collider>(), nullptr, go->transform()};
         }},
        {"scaled sphere", [](PhysicsTest& t) {
             GameObject* go = t.w().CreateObject("ball");
             go->transform()->SetLocalPosition({0, 0, 5});
             go->transform()->SetLocalScale(glm::vec3(2.0f));
             auto* s = go->AddComponent<SphereCollider>();
             // Radius 0.25 doubled by the scale is 0.5, so the ball's nearest point is at 4.5.
             s->radius = 0.25f;
             return Expect{s, nullptr, go->transform()};
         }},
        {"capsule along z", [](PhysicsTest& t) {
             GameObject* go = t.w().CreateObject("pill");
             go->transform()->SetLocalPosition({0, 0, 5});
             auto* c = go->AddComponent<CapsuleCollider>();
             c->radius = 0.2f;
             // Height includes the round ends: half of 1.0 reaches 0.5 from the centre along z,
             // whatever the radius.
             c->height = 1.0f;
             c->direction = 2;
             return Expect{c, nullptr, go->transform()};
         }},
        {"mesh", [](PhysicsTest& t) {
             GameObject* go = t.w().CreateObject("quad");
             go->transform()->SetLocalPosition({0, 0, 5});
             auto* m = go->AddComponent<MeshCollider>();
             // Two triangles sharing the diagonal through the quad's middle. The ray at x = y = 0
             // runs exactly into that shared edge, so it must not slip between them. The expected
             // normal points back at the ray.
             m->SetMesh({{-1, -1, -0.5f}, {1, -1, -0.5f}, {1, 1, -0.5f}, {-1, 1, -0.5f}}, {0, 1, 2, 0, 2, 3});
             return Expect{m, nullptr, go->transform()};
         }},
        {"second part of a body", [](PhysicsTest& t) {
             GameObject* crate = t.w().CreateObject("crate");
             crate->transform()->SetLocalPosition({-3, 0, 5});
             Rigidbody* rb = t.Body(crate, 1.0f, true);
             GameObject* a = t.Box("a", {0, 0, 0}, {1, 1, 1});
             // Passing false keeps the local position, so the parts land relative to the crate: a
             // at x = -3, beside the ray, and b at -3 + 3 = 0, on it.
             a->transform()->SetParent(crate->transform(), false);
             GameObject* b = t.Box("b", {3, 0, 0}, {1, 1, 1});
             b->transform()->SetParent(crate->transform(), false);
             return Expect{b->GetComponent<Collider>(), rb, crate->transform()};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        // Its near face is at z = 8.5, so a ray that missed the shape would still hit something
        // but report the wrong collider and distance.
        Box("wall behind", {0, 0, 9}, {4, 4, 1});
        Expect e = row.make(*this);
        RaycastHit hit;
        // The direction has length 2 on purpose: the distance must still come out as 4.5 in
        // metres, not 2.25 in multiples of the direction.
        ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 2}, hit));
        EXPECT_EQ(hit.collider, e.collider);
        EXPECT_EQ(hit.gameObject, e.collider->gameObject());
        EXPECT_EQ(hit.rigidbody, e.body);
        EXPECT_EQ(hit.transform, e.transform);
        ExpectVec(hit.point, {0, 0, 4.5f}, 1e-3f, "point");
        ExpectVec(hit.normal, {0, 0, -1}, 1e-3f, "normal");
        EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
        EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 4.4f)) << "beyond the reach";
    }
}

// Rays close along a turned, scaled, thin or off-centre box's faces hit it where the face is; the
// nearest of a row of boxes wins whichever was made first, and a ray through all of them sees all.
TEST_F(PhysicsTest, RaysJustInsideATurnedBoxsEdgesHitItsFaceAndTheNearestBoxWins) {
    struct Row {
        const char* name;
        glm::vec3 size, scale;
        float yaw;                // degrees about y
        glm::vec3 offset;         // where the ray runs (along +z), in the box's turned frame
        float face;               // the near face's distance from the box's centre along the ray
    };
    // Offsets lie just inside the half extents after scaling. In the third row 0.5 × 2 gives a
    // half width of 0.5 and 0.5 × 3 a half height of 0.75, so 0.49 and 0.74 are a centimetre from
    // each edge. The board is 0.02 thick, and 0.008 is 2 mm below its top.
    const Row rows[] = {
        {"square, near a side edge", {1, 1, 1}, {1, 1, 1}, 0.0f, {0.495f, 0, 0}, 0.5f},
        {"turned, near the top edge", {1, 1, 1}, {1, 1, 1}, 30.0f, {0, 0.495f, 0}, 0.5f},
        {"turned and scaled, near a corner", {0.5f, 0.5f, 0.5f}, {2, 3, 2}, -50.0f, {0.49f, 0.74f, 0}, 0.5f},
        {"a thin board, near its edge", {2, 0.02f, 1}, {1, 1, 1}, 20.0f, {0.99f, 0.008f, 0}, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        const glm::quat yaw = glm::angleAxis(glm::radians(row.yaw), glm::vec3(0, 1, 0));
        const glm::vec3 centre(2, 1, 6);
        // The nearest box is made second of three, so neither first-made nor last-made can pass
        // for nearest. Spacing of 1.5 along the ray keeps boxes 1 m deep from touching.
        GameObject* far = Box("far", centre + yaw * glm::vec3(0, 0, 3), row.size);
        GameObject* box = Box("box", centre, row.size);
        GameObject* beside = Box("beside", centre + yaw * glm::vec3(0, 0, 1.5f), row.size);
        for (GameObject* go : {far, box, beside}) {
            go->transform()->SetLocalRotation(yaw);
            go->transform()->SetLocalScale(row.scale);
        }
        const glm::vec3 along = yaw * glm::vec3(0, 0, 1);
        // The ray starts 4 m before the box's centre, shifted sideways by the offset. With a near
        // face 0.5 from the centre, the hit is due at 3.5.
        const glm::vec3 origin = centre + yaw * row.offset - along * 4.0f;
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(origin, along, hit, 10.0f));
        EXPECT_EQ(hit.gameObject, box);
        EXPECT_NEAR(hit.distance, 4.0f - row.face, 1e-2f) << "Bullet meets a ray within a centimetre of a shape";
        // The far box's near face is at 4 + 3 - 0.5 = 6.5, well within the reach of 10, so all
        // three boxes must be listed.
        EXPECT_EQ(Physics::RaycastAll(origin, along, 10.0f).size(), 3u);
        // The reach ends 2 cm before the face, which is more than the centimetre of slack granted
        // above.
        EXPECT_FALSE(Physics::Raycast(origin, along, 4.0f - row.face - 0.02f)) << "short of the face";
    }
}

// A capsule lying turned in the world is met on its side, on its round ends and not from inside.
TEST_F(PhysicsTest, RaysMeetACapsulesSideAndEndsWhereTheyAre) {
    struct Row {
        const char* name;
        glm::vec3 origin, direction;
        float distance;  // NAN: no hit
        glm::vec3 normal;
    };
    // Along world x after the turn: its core runs from x = 1.5 to 4.5 at y = 1, z = 0, radius 0.5.
    const float s = 0.5f / std::sqrt(2.0f);
    // Straight down, the top of the side is at y = 1.5, so 5 - 1.5 = 3.5. The grazing ray is 0.49
    // off the axis, where the surface is only sqrt(0.25 - 0.2401), about 0.1, above it, hence
    // roughly 3.9 and a normal of nearly pure z. At 0.51 it is past the radius and misses.
    const Row rows[] = {
        {"straight down on its side", {3, 5, 0}, {0, -1, 0}, 3.5f, {0, 1, 0}},
        {"grazing its side", {3, 5, 0.49f}, {0, -1, 0}, 4.0f - std::sqrt(0.25f - 0.49f * 0.49f), {0, 0.2f, 0.98f}},
        {"into an end along the axis", {0, 1, 0}, {1, 0, 0}, 1.0f, {-1, 0, 0}},
        {"into an end at a slant", {4.5f + 3 * s, 1 + 3 * s, 0}, {-1, -1, 0}, 1.0f, {1, 1, 0}},
        {"from inside, along the axis", {2, 1, 0}, {1, 0, 0}, NAN, {}},
        {"passing beside", {3, 5, 0.51f}, {0, -1, 0}, NAN, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        GameObject* go = w().CreateObject("pill");
        go->transform()->SetLocalPosition({3, 1, 0});
        // The capsule's axis is y when no direction is set, so a quarter turn about z lays it
        // along x. Height 4 less two radii of 0.5 leaves the 3 m core.
        go->transform()->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
        auto* c = go->AddComponent<CapsuleCollider>();
        c->radius = 0.5f;
        c->height = 4.0f;
        RaycastHit hit;
        const bool met = Physics::Raycast(row.origin, row.direction, hit, 10.0f);
        // NAN compares unequal even to itself, so the no-hit rows can only be recognised with
        // isnan.
        if (std::isnan(row.distance)) {
            EXPECT_FALSE(met);
            continue;
        }
        ASSERT_TRUE(met);
        EXPECT_NEAR(hit.distance, row.distance, 1e-3f);
        // The table gives normals as plain directions, such as (1, 1, 0), so they are brought to
        // unit length here.
        ExpectVec(hit.normal, glm::normalize(row.normal), 0.02f, "normal");
    }
}

TEST_F(PhysicsTest, LayerNamesAndMasksSelectWhatRaysHit) {
    Physics::SetLayerName(8, "Walls");
    EXPECT_EQ(LayerMask::NameToLayer("Walls"), 8);
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("Nowhere"), -1);
    // A mask has one bit per layer number: 256 for layer 8 plus 1 for layer 0 makes 257.
    EXPECT_EQ(LayerMask::GetMask({"Walls", "Default"}), (1 << 8) | 1);

    Collider* nearWall = Box("near", {0, 0, 3}, {2, 2, 1}, 8)->GetComponent<Collider>();
    Collider* farBox = Box("far", {0, 0, 6}, {2, 2, 1}, 0)->GetComponent<Collider>();
    struct Row {
        int mask;
        Collider* expected;
    };
    // Leaving out the wall's layer must let the ray pass through the nearer wall to the box
    // behind, and a mask of an unused layer must find nothing at all.
    for (Row r : {Row{~0, nearWall}, Row{LayerMask::GetMask({"Walls"}), nearWall},
                  Row{~LayerMask::GetMask({"Walls"}), farBox}, Row{LayerMask::GetMask({"Default"}), farBox},
                  Row{1 << 9, nullptr}}) {
        RaycastHit hit;
        bool got = Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, r.mask);
        // The hit is read only when the cast succeeded, since a miss promises nothing about its
        // contents.
        EXPECT_EQ(got ? hit.collider : nullptr, r.expected) << "mask " << r.mask;
    }
    // The order matters as well as the count: hits are expected from nearest to farthest.
    auto all = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 100.0f);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider, nearWall);
    EXPECT_EQ(all[1].collider, farBox);
}

TEST_F(PhysicsTest, RaysReportTriggersUnlessIgnored) {
    GameObject* zone = Box("zone", {0, 0, 3}, {2, 2, 1});
    zone->GetComponent<Collider>()->isTrigger = true;
    Box("solid", {0, 0, 6}, {2, 2, 1});
    struct Row {
        QueryTriggerInteraction q;
        bool global;
        bool hitsTrigger;
    };
    // The global flag counts only under UseGlobal. The last two rows set it against the explicit
    // choice, to show that the choice wins.
    for (Row r : {Row{QueryTriggerInteraction::UseGlobal, true, true}, Row{QueryTriggerInteraction::UseGlobal, false, false},
                  Row{QueryTriggerInteraction::Ignore, true, false}, Row{QueryTriggerInteraction::Collide, false, true}}) {
        Physics::queriesHitTriggers = r.global;
        RaycastHit hit;
        // The solid box behind the zone makes each of these casts succeed, so the rows differ only
        // in what was struck first.
        ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, ~0, r.q));
        EXPECT_EQ(hit.gameObject == zone, r.hitsTrigger)
            << "query " << static_cast<int>(r.q) << " global " << r.global;
    }
}

TEST_F(PhysicsTest, OverlapQueriesFindWhatTheVolumeCuts) {
    Collider* a = Box("a", {0, 0, 0}, {1, 1, 1})->GetComponent<Collider>();
    Box("b", {3, 0, 0}, {1, 1, 1}, 8);
    GameObject* zone = Box("zone", {6, 0, 0}, {1, 1, 1});
    zone->GetComponent<Collider>()->isTrigger = true;

    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.2f), std::vector<Collider*>{a}) << "inside counts";
    // The sphere covers x = 0.3 to 2.7, which cuts into a (ending at 0.5) and b (starting at 2.5).
    auto both = Physics::OverlapSphere({1.5f, 0, 0}, 1.2f);
    EXPECT_EQ(both.size(), 2u);
    EXPECT_EQ(Physics::OverlapSphere({1.5f, 0, 0}, 1.2f, ~(1 << 8)), std::vector<Collider*>{a});
    EXPECT_TRUE(Physics::OverlapBox({6, 0, 0}, glm::vec3(0.2f), glm::quat(1, 0, 0, 0), ~0,
                                    QueryTriggerInteraction::Ignore).empty());
    // The same volume as just before, with trigger handling left at its default. It finds the
    // zone, so the empty answer above came from Ignore and not from a wrong place.
    EXPECT_EQ(Physics::OverlapBox({6, 0, 0}, glm::vec3(0.2f)).size(), 1u);
    // Placement checks: a box touching a face is free, one cutting into it is not.
    EXPECT_FALSE(Physics::CheckBox({1.0f, 0, 0}, glm::vec3(0.5f)));
    // These extents are halves, so the box is 1 m wide and at x = 0.9 starts at 0.4, 0.1 inside a.
    // At 1.0 it starts exactly on a's face at 0.5, which counts as free.
    EXPECT_TRUE(Physics::CheckBox({0.9f, 0, 0}, glm::vec3(0.5f)));
    EXPECT_FALSE(Physics::CheckBox({1.1f, 0, 0}, glm::vec3(0.5f)));
    // Turned by 45 degrees, the corner reaches 0.5 × √2 = 0.707 from the centre, down to x =
    // 0.393, while the unturned box at the same place stops at 0.6.
    EXPECT_TRUE(Physics::CheckBox({1.1f, 0, 0}, glm::vec3(0.5f), Transform::Euler({0, 45, 0}))) << "turned, a corner cuts in";
}

TEST_F(PhysicsTest, MovedResizedAndSwitchedOffCollidersAreSeenAsTheyAre) {
    GameObject* box = Box("box", {0, 0, 3}, {1, 1, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);

    box->transform()->SetLocalPosition({0, 0, 6});
    // Transform changes are checked after a step has passed, whereas switching a collider or its
    // object off or on, further down, must show in queries without one.
    Steps(1);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 5.5f, 1e-3f) << "a moved static collider follows its transform";

    box->transform()->SetLocalScale(glm::vec3(3.0f));
    Steps(1);
    // Scale 3 makes the half depth 1.5, so the face comes forward to 6 - 1.5 = 4.5.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f) << "scale applies";

    box->GetComponent<Collider>()->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1})) << "gone at once";
    box->GetComponent<Collider>()->SetEnabled(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    box->SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
}

// ----- triggers

TEST_F(PhysicsTest, TriggerReportsEnterStayEveryStepAndExitHoweverTheVisitorLeaves) {
    enum class Visitor { KinematicBody, Controller, PlainCollider };
    // Shrinks: the trigger gets smaller round a visitor standing still, so nothing moved.
    enum class Leave { MovesOut, Deactivated, Destroyed, ColliderOff, TriggerDeactivated, Shrinks };
    struct Row {
        const char* name;
        Visitor visitor;
        Leave leave;
    };
    const Row rows[] = {
        {"body moves out", Visitor::KinematicBody, Leave::MovesOut},
        {"body deactivated", Visitor::KinematicBody, Leave::Deactivated},
        {"body destroyed", Visitor::KinematicBody, Leave::Destroyed},
        {"body's collider switched off", Visitor::KinematicBody, Leave::ColliderOff},
        {"trigger deactivated", Visitor::KinematicBody, Leave::TriggerDeactivated},
        {"trigger shrinks off a still body", Visitor::KinematicBody, Leave::Shrinks},
        {"controller moves out", Visitor::Controller, Leave::MovesOut},
        {"trigger shrinks off a still controller", Visitor::Controller, Leave::Shrinks},
        {"controller destroyed", Visitor::Controller, Leave::Destroyed},
        {"collider without a body", Visitor::PlainCollider, Leave::MovesOut},
    };
    // The counts outlive each row's world: tearing a world down reports exits into them.
    TriggerCounts zoneCounts, guestCounts;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        // Cleared only after Fresh, so that exits reported by the old world's teardown are wiped
        // and not counted in this row.
        zoneCounts = {};
        guestCounts = {};
        GameObject* zone = Box("zone", {0, 0, 0}, {2, 2, 2});
        Collider* zoneCol = zone->GetComponent<Collider>();
        zoneCol->isTrigger = true;
        TriggerCounts* zoneLog = &zoneCounts;
        TriggerCounts* guestLog = &guestCounts;
        zone->AddComponent<TriggerLog>(zoneLog);

        GameObject* guest;
        if (row.visitor == Visitor::Controller) {
            guest = Controller({5, 0, 0}, 0.3f, 1.0f)->gameObject();
        } else {
            guest = Box("guest", {5, 0, 0}, {0.5f, 0.5f, 0.5f});
            if (row.visitor == Visitor::KinematicBody) Body(guest, 1.0f, true);
        }
        guest->tag = "Customer";
        Collider* guestCol = guest->GetComponent<Collider>();
        guest->AddComponent<TriggerLog>(guestLog);

        Steps(2);
        EXPECT_EQ(zoneLog->enter, 0);
        // The guest's 0.5 m box now covers x = 0.25 to 0.75, fully inside a zone that reaches from
        // -1 to 1.
        guest->transform()->SetLocalPosition({0.5f, 0, 0});
        Steps(1);
        if (row.visitor == Visitor::PlainCollider) {
            Steps(3);
            EXPECT_EQ(zoneLog->enter + zoneLog->stay + guestLog->enter, 0) << "two static colliders never trigger";
            continue;
        }
        ASSERT_EQ(zoneLog->enter, 1);
        EXPECT_EQ(zoneLog->last, guestCol);
        EXPECT_TRUE(zoneLog->last->CompareTag("Customer"));
        EXPECT_EQ(guestLog->enter, 1);
        EXPECT_EQ(guestLog->last, zoneCol);
        // The step that reports the enter gives no stay. Stays begin with the step after it, so
        // five more steps make exactly five.
        EXPECT_EQ(zoneLog->stay, 0);
        Steps(5);
        EXPECT_EQ(zoneLog->enter, 1);
        EXPECT_EQ(zoneLog->stay, 5);
        EXPECT_EQ(guestLog->stay, 5);

        int staysBefore = zoneLog->stay;
        switch (row.leave) {
            case Leave::MovesOut: guest->transform()->SetLocalPosition({5, 0, 0}); break;
            case Leave::Deactivated: guest->SetActive(false); break;
            // Destroy takes effect at the end of the frame, so this guest may earn one more stay
            // before its exit, which the check on stays below allows for.
            case Leave::Destroyed: w().Destroy(guest); break;
            case Leave::ColliderOff: guestCol->SetEnabled(false); break;
            case Leave::TriggerDeactivated: zone->SetActive(false); break;
            // The zone now reaches only 0.1 from its centre. The box guest starts at x = 0.25 and
            // the controller at 0.5 - 0.3 = 0.2, so both are outside without having moved.
            case Leave::Shrinks: static_cast<BoxCollider*>(zoneCol)->size = glm::vec3(0.2f); break;
        }
        Steps(1);
        // Asks whichever side is still active: when the zone itself goes, only the guest can be
        // relied on to hear the exit.
        if (row.leave == Leave::TriggerDeactivated) {
            EXPECT_EQ(guestLog->exit, 1);
            EXPECT_EQ(guestLog->last, zoneCol);
        } else {
            EXPECT_EQ(zoneLog->exit, 1);
            EXPECT_EQ(zoneLog->last, guestCol);
        }
        // Both sides hear the exit only if both objects remain active. Otherwise a single exit is
        // expected over the two logs together, even after three more steps.
        const bool bothHear = row.leave == Leave::MovesOut || row.leave == Leave::ColliderOff || row.leave == Leave::Shrinks;
        if (bothHear) {
            EXPECT_EQ(guestLog->exit, 1);
        }
        int staysAfter = zoneLog->stay;
        EXPECT_LE(staysAfter - staysBefore, 1) << "a destroyed object is inside until the frame ends";
        Steps(3);
        EXPECT_EQ(zoneLog->stay, staysAfter) << "no stays once out";
        EXPECT_EQ(zoneLog->exit + guestLog->exit, bothHear ? 2 : 1);
        EXPECT_EQ(zoneLog->enter, 1);
        EXPECT_EQ(physicsOverlaps(), 0u);
    }
    // The counts are locals and die when the test body returns, before TearDown runs, so the world
    // has to be destroyed here.
    world_.reset();
}

// A capsule walked straight through a box trigger a couple of millimetres a step enters where its
// surface meets the near face and leaves where it clears the far one, and is inside every step
// between, however the box is turned and the capsule lies.
TEST_F(PhysicsTest, ACapsuleWalkedThroughABoxTriggerIsInsideExactlyWhileItsSurfaceIs) {
    struct Row {
        const char* name;
        float boxYaw;        // degrees about y
        int direction;       // the capsule's axis: 0 x, 1 y, 2 z
        float height;
        float tilt;          // degrees, on top of the axis,
        glm::vec3 tiltAxis;  // about this
        glm::vec3 path;      // the walk's direction in the box's frame, from outside to the far side
        float reach;         // from the capsule's centre to its surface along the walk
    };
    constexpr float r = 0.3f, h = 1.2f;
    // The core's half length is 0.6 - 0.3 = 0.3. Leaning 45 degrees, its end lies 0.212 below the
    // centre, and the round end adds the radius, for a reach of about 0.512.
    const float tilted = (h / 2 - r) * std::cos(glm::radians(45.0f)) + r;
    // A capsule lying across its walk reaches just its radius however long it is. The 20 degree
    // tilt is about x, the walk's own axis, so it leaves that reach unchanged. Only lying along
    // the walk brings half the height, 0.6, into play.
    const Row rows[] = {
        {"upright, square box, through the sides", 0.0f, 1, h, 0.0f, {0, 0, 1}, {-1, 0, 0}, r},
        {"upright, turned box, through the sides", 30.0f, 1, h, 0.0f, {0, 0, 1}, {0, 0, -1}, r},
        {"lying along its walk", 0.0f, 0, h, 0.0f, {0, 0, 1}, {-1, 0, 0}, h / 2},
        {"lying across its walk, turned box", -60.0f, 2, h, 0.0f, {0, 0, 1}, {-1, 0, 0}, r},
        {"longer than the box, across its walk", 0.0f, 2, 3.0f, 0.0f, {0, 0, 1}, {-1, 0, 0}, r},
        {"longer than the box, tilted across its walk", 25.0f, 2, 3.0f, 20.0f, {1, 0, 0}, {-1, 0, 0}, r},
        {"leaning, down through the top", 0.0f, 1, h, 45.0f, {0, 0, 1}, {0, -1, 0}, tilted},
    };
    TriggerCounts zoneCounts;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        zoneCounts = {};
        const glm::quat yaw = glm::angleAxis(glm::radians(row.boxYaw), glm::vec3(0, 1, 0));
        const glm::vec3 centre(3.0f, 1.0f, -2.0f);
        GameObject* zone = Box("zone", centre, {2, 2, 2});
        zone->transform()->SetLocalRotation(yaw);
        zone->GetComponent<Collider>()->isTrigger = true;
        zone->AddComponent<TriggerLog>(&zoneCounts);
        GameObject* guest = w().CreateObject("guest");
        // The box's turn is applied on top of the tilt, so axis, tilt and path are all given in
        // the box's frame and the reach holds for any yaw.
        guest->transform()->SetLocalRotation(yaw * glm::angleAxis(glm::radians(row.tilt), row.tiltAxis));
        auto* capsule = guest->AddComponent<CapsuleCollider>();
        capsule->radius = r;
        capsule->height = row.height;
        capsule->direction = row.direction;
        Body(guest, 1.0f, true);

        // Along the walk, 0 is the box's centre; its faces are 1 m either side.
        constexpr float kStep = 0.002f;
        // NAN stands for not yet. If the event never comes, the comparison with the expected place
        // fails, as nothing is near NAN.
        float enteredAt = NAN, leftAt = NAN;
        int insideSteps = 0;
        // At -2 even the longest reach of 0.6 leaves the capsule 0.4 short of the near face, so
        // each walk starts and ends clear of the box.
        for (float s = -2.0f; s <= 2.0f; s += kStep) {
            guest->transform()->SetLocalPosition(centre + yaw * (row.path * s));
            Steps(1);
            if (zoneCounts.enter == 1 && std::isnan(enteredAt)) enteredAt = s;
            if (zoneCounts.exit == 1 && std::isnan(leftAt)) leftAt = s;
            if (zoneCounts.enter == 1 && zoneCounts.exit == 0) ++insideSteps;
        }
        // One walk step, because the event can only be noticed at the next position, plus 3 mm for
        // the collision test itself: 5 mm in all.
        const float tolerance = kStep + 3e-3f;
        // With a reach of 0.3 the capsule enters at -1.3 and leaves at 1.3. The leaning one does
        // so at about -1.512 and 1.512.
        EXPECT_NEAR(enteredAt, -1.0f - row.reach, tolerance);
        EXPECT_NEAR(leftAt, 1.0f + row.reach, tolerance);
        EXPECT_EQ(zoneCounts.enter, 1);
        EXPECT_EQ(zoneCounts.exit, 1);
        // The step of entry counts as inside but reports an enter instead of a stay, hence one
        // less. The step that reports the exit was not counted.
        EXPECT_EQ(zoneCounts.stay, insideSteps - 1) << "inside every step between";
    }
    world_.reset();
}

TEST_F(PhysicsTest, TriggerOnADynamicBodyRidesWithItAndTellsTheBodysObject) {
    Floor();
    GameObject* crate = Box("crate", {0, 0.5f, 3}, {1, 1, 1});  // a plain collider: no events of its own
    TriggerCounts ball, sensor, crateCounts;
    crate->AddComponent<TriggerLog>(&crateCounts);
    GameObject* body = w().CreateObject("ball");
    body->transform()->SetLocalPosition({0, 1.0f, 0});  // the sensor clears the floor
    body->AddComponent<SphereCollider>()->radius = 0.2f;
    Rigidbody* rb = Body(body);
    rb->useGravity = false;
    body->AddComponent<TriggerLog>(&ball);
    GameObject* child = w().CreateObject("sensor", body->transform());
    auto* zone = child->AddComponent<SphereCollider>();
    zone->radius = 0.5f;
    zone->isTrigger = true;
    child->AddComponent<TriggerLog>(&sensor);

    // The sensor surrounds the ball from the start, so any event now would come from the body
    // meeting its own collider.
    Steps(3);
    EXPECT_EQ(sensor.enter, 0) << "its own body is not a visitor";
    rb->SetVelocity({0, 0, 2});
    // The sensor's front is now at 2.2 + 0.5 = 2.7, past the crate's face at 2.5, and the ball's
    // is at 2.4. The enter therefore comes from the sensor alone, without a solid contact to push
    // the ball away.
    Steps(55);  // 2.2 m: the sensor reaches into the crate, the ball does not
    EXPECT_EQ(sensor.enter, 1);
    EXPECT_EQ(sensor.last, crate->GetComponent<Collider>());
    EXPECT_EQ(ball.enter, 1) << "the body's object hears its trigger";
    EXPECT_EQ(crateCounts.enter, 1);
    world_.reset();  // the counts live on this stack frame; tear down while they still exist
}

// A trigger that stands still is read back from what it was built from: anything that moves or
// resizes it, on it or above it, must still reach physics.
TEST_F(PhysicsTest, AStillTriggerSeesEveryChangeThatBringsItOntoAStillVisitor) {
    enum class Change { OwnMoved, ParentMoved, ParentScaled, Resized, CentreMoved, Reparented };
    struct Row {
        const char* name;
        Change change;
    };
    const Row rows[] = {
        {"its own transform moved", Change::OwnMoved},       {"its parent moved", Change::ParentMoved},
        {"its parent scaled up", Change::ParentScaled},      {"its box made larger", Change::Resized},
        {"its centre moved onto the visitor", Change::CentreMoved}, {"put under a moved object", Change::Reparented},
    };
    TriggerCounts zoneCounts;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        zoneCounts = {};
        GameObject* stand = w().CreateObject("stand");
        GameObject* other = w().CreateObject("other");
        other->transform()->SetLocalPosition({1.5f, 0, 0});
        // The zone covers x = 1 to 2 and the guest 2.75 to 3.25, so they start 0.75 apart.
        GameObject* zone = w().CreateObject("zone", stand->transform());
        zone->transform()->SetLocalPosition({1.5f, 0, 0});
        auto* box = zone->AddComponent<BoxCollider>();
        box->size = glm::vec3(1.0f);
        box->isTrigger = true;
        zone->AddComponent<TriggerLog>(&zoneCounts);
        GameObject* guest = Box("guest", {3, 0, 0}, {0.5f, 0.5f, 0.5f});
        Body(guest, 1.0f, true);

        // Several steps at rest come first, so that the change hits a trigger already treated as
        // standing still and not one that is new.
        Steps(3);
        ASSERT_EQ(zoneCounts.enter, 0) << "apart at first";
        switch (row.change) {
            case Change::OwnMoved: zone->transform()->SetLocalPosition({3, 0, 0}); break;
            case Change::ParentMoved: stand->transform()->SetLocalPosition({1.5f, 0, 0}); break;
            case Change::ParentScaled: stand->transform()->SetLocalScale(glm::vec3(2.0f)); break;  // centre at 3, 2 m wide
            // Half of 3.5 is 1.75, which carries the zone's edge from 2 to 3.25 while its centre
            // stays at 1.5.
            case Change::Resized: box->size = glm::vec3(3.5f); break;
            case Change::CentreMoved: box->center = {1.5f, 0, 0}; break;
            // Keeping the local position of 1.5 under a parent that stands at 1.5 puts the zone at
            // 3, on the guest.
            case Change::Reparented: zone->transform()->SetParent(other->transform(), false); break;
        }
        Steps(1);
        EXPECT_EQ(zoneCounts.enter, 1);
        Steps(2);
        EXPECT_EQ(zoneCounts.stay, 2);
    }
    world_.reset();
}

// Narrow-phase results are kept while a pair stands still; a pair that parted and met again at the
// very same spot is a new pair and is looked at afresh.
TEST_F(PhysicsTest, AVisitorThatLeavesAndComesBackToTheSameSpotEntersAgain) {
    TriggerCounts zoneCounts;
    GameObject* zone = Box("zone", {0, 0, 0}, {2, 2, 2});
    zone->GetComponent<Collider>()->isTrigger = true;
    zone->AddComponent<TriggerLog>(&zoneCounts);
    GameObject* guest = Box("guest", {0.5f, 0, 0}, {0.5f, 0.5f, 0.5f});
    Body(guest, 1.0f, true);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // Four steps give one enter and three stays, which over three rounds makes the nine stays
        // checked at the end.
        Steps(4);  // standing still inside
        EXPECT_EQ(zoneCounts.enter, round);
        EXPECT_EQ(zoneCounts.exit, round - 1);
        guest->transform()->SetLocalPosition({20, 0, 0});  // far enough that the broad phase lets the pair go
        Steps(2);
        EXPECT_EQ(zoneCounts.exit, round);
        // Back to exactly the same coordinates. The first step of the next round must report a new
        // enter, and after the last round no step follows, so nothing more is counted.
        guest->transform()->SetLocalPosition({0.5f, 0, 0});
    }
    EXPECT_EQ(zoneCounts.stay, 3 * 3);
    world_.reset();
}

// Every event of a step, as the behaviours heard it.
struct TriggerJournal : Behaviour {
    std::vector<std::string>* log;
    explicit TriggerJournal(std::vector<std::string>* l) : log(l) {}
    void Note(const char* what, Collider* c) { log->push_back(gameObject()->name + " " + what + " " + c->gameObject()->name); }
    void OnTriggerEnter(Collider* c) override { Note("enters", c); }
    void OnTriggerStay(Collider* c) override { Note("stays", c); }
    void OnTriggerExit(Collider* c) override { Note("leaves", c); }
};
// Hears arrivals and departures only.
struct DoorBell : Behaviour {
    int* rings;
    explicit DoorBell(int* r) : rings(r) {}
    void OnTriggerEnter(Collider*) override { ++*rings; }
    void OnTriggerExit(Collider*) override { ++*rings; }
};

TEST_F(PhysicsTest, TriggerEventsOfAStepGoOutOncePerPairInOneOrder) {
    std::vector<std::string> log;
    int rings = 0;
    auto zone = [&](const char* name, glm::vec3 at) {
        GameObject* go = Box(name, at, {2, 2, 2});
        go->GetComponent<Collider>()->isTrigger = true;
        go->AddComponent<DoorBell>(&rings);
        go->AddComponent<TriggerJournal>(&log);
        return go;
    };
    GameObject* east = zone("east", {0, 0, 0});
    GameObject* west = zone("west", {-10, 0, 0});
    // A sensor riding a body: it and the zones see each other from both sides.
    GameObject* cart = Box("cart", {10, 0, 0}, {0.5f, 0.5f, 0.5f});
    Body(cart, 1.0f, true);
    // A second collider on the same body. It overlaps the cart's own box, yet the log has to stay
    // empty until a zone is met.
    auto* sensor = cart->AddComponent<SphereCollider>();
    sensor->radius = 0.4f;
    sensor->isTrigger = true;
    cart->AddComponent<TriggerJournal>(&log);
    Steps(2);
    ASSERT_TRUE(log.empty());

    cart->transform()->SetLocalPosition({0.5f, 0, 0});
    Steps(1);
    // The cart's box and its sensor both meet the east zone: two pairs, each heard once a side.
    const std::vector<std::string> arrive = {"east enters cart", "cart enters east", "east enters cart", "cart enters east"};
    EXPECT_EQ(log, arrive);
    EXPECT_EQ(rings, 2) << "the bell of the zone hears both pairs arrive";
    log.clear();
    Steps(1);
    const std::vector<std::string> stay = {"east stays cart", "cart stays east", "east stays cart", "cart stays east"};
    EXPECT_EQ(log, stay);
    EXPECT_EQ(rings, 2);

    // Leaving one zone for the other in one step: the departures go out before the arrivals.
    log.clear();
    // From 0.5 to -9.5 in one go: out of the east zone and 0.5 from the middle of the west one, so
    // exits and enters fall into the same step.
    cart->transform()->SetLocalPosition({-9.5f, 0, 0});
    Steps(1);
    const std::vector<std::string> cross = {"east leaves cart", "cart leaves east", "east leaves cart", "cart leaves east",
                                            "west enters cart", "cart enters west", "west enters cart", "cart enters west"};
    EXPECT_EQ(log, cross);
    // Two arrivals in the east, two departures from it and two arrivals in the west. The stays in
    // between added nothing.
    EXPECT_EQ(rings, 6);
    EXPECT_EQ(physicsOverlaps(), 2u);
    (void)east;
    (void)west;
    world_.reset();
}

// ----- rigid bodies

TEST_F(PhysicsTest, DynamicBoxFallsLandsOnTheFloorAndRests) {
    Floor();
    GameObject* crate = Box("crate", {0, 3, 0}, {1, 1, 1});
    Rigidbody* rb = Body(crate);
    Steps(15);
    // Free fall for 0.3 s, stepped: 3 - g·dt²·n(n+1)/2.
    EXPECT_NEAR(crate->transform()->position().y, 3.0f - 9.81f * kDt * kDt * 15 * 16 / 2, 0.02f);
    EXPECT_LT(rb->velocity().y, -2.5f);
    Steps(150);
    EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.03f);
    EXPECT_LT(glm::length(rb->velocity()), 0.05f);
    // The absolute value is taken because a quaternion and its negative are the same turn. A w
    // above 0.999 means less than about 5 degrees of tilt.
    EXPECT_GT(std::abs(crate->transform()->rotation().w), 0.999f) << "lands flat";
    Steps(150);
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, KinematicBodyIgnoresGravityUntilSwitchedToDynamic) {
    GameObject* crate = Box("crate", {0, 5, 0}, {1, 1, 1});
    Rigidbody* rb = Body(crate, 1.0f, true);
    // Must be dropped, not saved up: an upward impulse of 100 on 1 kg kept until the switch to
    // dynamic would throw the crate up and break the falling check below.
    rb->AddForce({0, 100, 0}, ForceMode::Impulse);
    Steps(25);
    EXPECT_EQ(crate->transform()->position().y, 5.0f) << "no gravity and no forces while kinematic";
    crate->transform()->SetLocalPosition({0, 7, 0});
    Steps(1);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 1, 0}, 6.6f)) << "follows its transform";

    rb->isKinematic = false;
    Steps(25);
    // Half a second of free fall is about 1.27 m, so a drop of 1 m is a cautious bound.
    EXPECT_LT(crate->transform()->position().y, 7.0f - 1.0f);
    rb->isKinematic = true;
    float held = crate->transform()->position().y;
    Steps(10);
    // Compared exactly, because a kinematic body's transform must stay as it was set, without even
    // a rounding error.
    EXPECT_EQ(crate->transform()->position().y, held);
}

TEST_F(PhysicsTest, ForcesChangeVelocityByModeAndRelativeForcesUseTheBodysAxes) {
    struct Row {
        ForceMode mode;
        float speed;  // along the body's forward after one step with 10 units on a 2 kg body
    };
    // For 10 units on 2 kg, Force gives 0.1 m/s in one 0.02 s step, Acceleration ignores the mass
    // and gives 0.2, Impulse ignores the time and gives 5, and VelocityChange ignores both and
    // gives 10.
    for (Row r : {Row{ForceMode::Force, 10.0f / 2 * kDt}, Row{ForceMode::Acceleration, 10.0f * kDt},
                  Row{ForceMode::Impulse, 10.0f / 2}, Row{ForceMode::VelocityChange, 10.0f}}) {
        SCOPED_TRACE(static_cast<int>(r.mode));
        Fresh();
        GameObject* crate = Box("crate", {0, 0, 0}, {1, 1, 1});
        crate->transform()->SetEulerAngles({0, 90, 0});  // forward is now +x
        Rigidbody* rb = Body(crate, 2.0f);
        rb->useGravity = false;
        rb->AddRelativeForce({0, 0, 10}, r.mode);
        Steps(1);
        ExpectVec(rb->velocity(), {r.speed, 0, 0}, 1e-4f, "velocity");
        Steps(1);
        // Two steps at the same speed, so the force acted in the first step only and already moved
        // the body there. For Impulse that is 2 × 5 × 0.02 = 0.2 m.
        EXPECT_NEAR(crate->transform()->position().x, 2 * r.speed * kDt, 1e-4f);
        EXPECT_NEAR(crate->transform()->position().z, 0.0f, 1e-5f);
    }
}

TEST_F(PhysicsTest, ContinuousCollisionStopsAFastSmallSphereAtAThinWall) {
    for (auto mode : {CollisionDetectionMode::Discrete, CollisionDetectionMode::Continuous}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Fresh();
        Box("wall", {3, 0, 0}, {0.1f, 4, 4});
        GameObject* ball = w().CreateObject("ball");
        ball->AddComponent<SphereCollider>()->radius = 0.05f;
        Rigidbody* rb = Body(ball, 0.1f);
        rb->useGravity = false;
        rb->collisionDetectionMode = mode;
        // 100 m/s is 2 m a step. Checked only at x = 0, 2, 4, the ball is never in touch with a
        // wall that covers 2.95 to 3.05, which is why the discrete row passes through.
        rb->SetVelocity({100, 0, 0});
        Steps(10);
        float x = ball->transform()->position().x;
        if (mode == CollisionDetectionMode::Continuous) {
            // Touching the near face at 2.95 with a radius of 0.05 puts the centre near 2.9.
            EXPECT_LT(x, 2.96f) << "stopped on the near side";
            EXPECT_GT(x, 2.5f);
        } else {
            EXPECT_GT(x, 3.05f) << "without it the sphere passes through (the fixture is fast enough)";
        }
    }
}

TEST_F(PhysicsTest, IgnoredLayerPairsDoNotCollide) {
    Box("floor", {0, -0.5f, 0}, {40, 1, 40}, 10);
    GameObject* crate = Box("crate", {0, 1, 0}, {1, 1, 1}, 9);
    Body(crate);
    Physics::IgnoreLayerCollision(9, 10);
    // Asked with the layers swapped, since ignoring a pair must not depend on its order.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(10, 9));
    Steps(50);
    // A second of free fall takes the crate about 5 m down, to around -4, whereas a floor that
    // still collided would hold it at 0.5.
    EXPECT_LT(crate->transform()->position().y, -2.0f);
}

// ----- character controller

TEST_F(PhysicsTest, ControllerLandsAndIsGroundedOnTheFloor) {
    Floor();
    CharacterController* cc = Controller({0, 1.5f, 0});
    cc->Move({0, -0.1f, 0});
    EXPECT_FALSE(cc->isGrounded()) << "still 0.4 above the floor";
    Settle(cc);
    ASSERT_TRUE(cc->isGrounded());
    // A grounded controller hovers by its skin width and does not touch the floor, so the feet are
    // compared with that and not with 0.
    EXPECT_NEAR(Bottom(cc), cc->skinWidth, 0.01f);
    EXPECT_TRUE(HasFlag(cc->collisionFlags(), CollisionFlags::Below));
    // Grounding describes the latest move only, so a single upward move has to clear it.
    cc->Move({0, 0.5f, 0});
    EXPECT_FALSE(cc->isGrounded()) << "jumped";
}

TEST_F(PhysicsTest, ControllerIsBlockedByAWallAndSlidesAlongIt) {
    Floor();
    Box("wall", {2, 1, 0}, {1, 4, 40});  // its face is at x = 1.5
    CharacterController* cc = Controller({0, 1.1f, 0});
    Settle(cc);
    CollisionFlags last = CollisionFlags::None;
    // Asks for 2 m both into the wall and along it. The slight downward part keeps pressing the
    // capsule to the floor, so that the last move still reports it as grounded.
    for (int i = 0; i < 40; ++i) last = cc->Move({0.05f, -0.02f, 0.05f});
    glm::vec3 p = cc->transform()->position();
    // The wall's face at 1.5 less the radius of 0.5 is the farthest the centre may get.
    EXPECT_LE(p.x, 1.0f + 1e-3f) << "does not enter the wall";
    EXPECT_GT(p.x, 1.0f - cc->skinWidth - 0.02f) << "reaches it";
    EXPECT_NEAR(p.z, 2.0f, 0.01f) << "keeps the motion along the wall";
    EXPECT_TRUE(HasFlag(last, CollisionFlags::Sides));
    EXPECT_TRUE(cc->isGrounded());
}

TEST_F(PhysicsTest, ControllerStepsUpLedgesNoHigherThanStepOffset) {
    struct Row {
        float ledge;
        bool climbs;
    };
    // One ledge on either side of the step offset of 0.3 set below.
    for (Row r : {Row{0.2f, true}, Row{0.5f, false}}) {
        SCOPED_TRACE(r.ledge);
        Fresh();
        Floor();
        Box("ledge", {2, r.ledge / 2, 0}, {2, r.ledge, 4});  // from x = 1 to 3
        CharacterController* cc = Controller({0, 1.1f, 0}, 0.4f);
        cc->stepOffset = 0.3f;
        Settle(cc);
        // Asks for 2 m forward, which would end at x = 2, still over the ledge that reaches to 3.
        // The downward part brings the capsule back down after a climb.
        for (int i = 0; i < 40; ++i) cc->Move({0.05f, -0.05f, 0});
        glm::vec3 p = cc->transform()->position();
        if (r.climbs) {
            EXPECT_GT(p.x, 1.8f) << "most of the walk made (the edge slows it a little)";
            EXPECT_NEAR(Bottom(cc), r.ledge + cc->skinWidth, 0.01f);
        } else {
            // Blocked, the front of the capsule stands at the ledge's side at x = 1, so its centre
            // is one radius, 0.4, short of it.
            EXPECT_LE(p.x, 1.0f - 0.4f + 1e-3f);
            EXPECT_NEAR(Bottom(cc), cc->skinWidth, 0.01f);
        }
        EXPECT_TRUE(cc->isGrounded());
    }
}

TEST_F(PhysicsTest, ControllerWalksUpSlopesWithinSlopeLimitOnly) {
    struct Row {
        float degrees;
        bool climbs;
    };
    // No slope limit is set on the controller, so the two angles rely on its default lying between
    // them.
    for (Row r : {Row{30.0f, true}, Row{60.0f, false}}) {
        SCOPED_TRACE(r.degrees);
        Fresh();
        Floor();
        // A 4 m ramp whose top face rises from the floor at x = 1 towards +x.
        float a = glm::radians(r.degrees);
        glm::vec3 along(std::cos(a), std::sin(a), 0), up(-std::sin(a), std::cos(a), 0);
        // From the foot at x = 1 the centre lies half the length up the slope and half the
        // thickness below the surface, so after the turn the top face starts exactly at the foot.
        GameObject* ramp = Box("ramp", glm::vec3(1, 0, 0) + along * 2.0f - up * 0.1f, {4, 0.2f, 4});
        ramp->transform()->SetEulerAngles({0, 0, r.degrees});
        CharacterController* cc = Controller({0, 1.1f, 0}, 0.4f);
        Settle(cc);
        for (int i = 0; i < 60; ++i) cc->Move({0.05f, -0.05f, 0});
        if (r.climbs) {
            // The walk asks for 3 m, about 2 m of it past the foot. At 30 degrees that would rise
            // by more than 1 m, so 0.5 leaves room for losses at the foot.
            EXPECT_GT(Bottom(cc), 0.5f) << "went up the ramp";
            EXPECT_TRUE(cc->isGrounded());
        } else {
            EXPECT_LT(cc->transform()->position().x, 1.0f);
            EXPECT_LT(Bottom(cc), 0.2f);
        }
    }
}

TEST_F(PhysicsTest, ControllerNeverFallsThroughAThinFloorUnderGravity) {
    Floor(0.1f);
    CharacterController* cc = Controller({0, 5, 0});
    float fall = 0.0f;
    for (int i = 0; i < 600; ++i) {
        // Grows by 0.59 m/s a round to about 353 m/s, so the last moves ask for some 7 m down
        // against a floor 0.1 m thick. Checking only the end position of a move would miss the
        // floor.
        fall += -9.81f * 3.0f * kDt;  // never reset: the worst case
        cc->Move({0.01f, fall * kDt, 0});
        Steps(1);
        ASSERT_GE(Bottom(cc), -1e-3f) << "step " << i;
    }
    EXPECT_TRUE(cc->isGrounded());
    // 600 moves of 0.01 add up to 6 m, so the huge downward part must not eat into the sideways
    // motion.
    EXPECT_NEAR(cc->transform()->position().x, 6.0f, 0.01f) << "walking on meanwhile";
}
