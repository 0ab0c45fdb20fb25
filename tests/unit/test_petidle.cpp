// Pets' idle motion: only the named parts move, within bounds of their rest pose, and back to it.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/stock/PetIdle.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Precise for small angles too (acos of a dot product is not).
float AngleDeg(const glm::quat& a, const glm::quat& b) {
    glm::quat d = glm::conjugate(a) * b;
    return glm::degrees(2.0f * std::atan2(glm::length(glm::vec3(d.x, d.y, d.z)), std::abs(d.w)));
}

struct Pose {
    glm::vec3 p, s;
    glm::quat r;
};
Pose PoseOf(GameObject* g) {
    const Transform* t = g->transform();
    return {t->localPosition(), t->localScale(), t->localRotation()};
}

class PetIdleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Random::Global().Seed(7);
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
    }
    void TearDown() override {
        world_.reset();
        World::SetCurrent(nullptr);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Step(kFrame);
    }

    // A pet as the templates build one: the root carries Animator and PetIdle, the parts hang below
    // a Body that is turned and offset, so rest poses are not identities.
    struct Pet {
        GameObject *root, *body, *head, *tail, *earL, *earR;
        Animator* animator;
        PetIdle* idle;
        GameObject* parts[5];
    };
    Pet MakePet(PetKind kind, int index) {
        World& w = *world_;
        w.BeginConstruct();
        Pet p{};
        p.root = w.CreateObject("Pet");
        p.root->transform()->SetLocalPosition({1.0f, 0.5f, -2.0f});
        p.animator = p.root->AddComponent<Animator>();
        p.idle = p.root->AddComponent<PetIdle>();
        GameObject* mesh = w.CreateObject("Mesh", p.root->transform());
        p.body = w.CreateObject("Body", mesh->transform());
        p.body->transform()->SetLocalPosition({0.0f, 0.01f, 0.0f});
        p.body->transform()->SetLocalEulerAngles({0.0f, 20.0f, 0.0f});
        p.head = w.CreateObject("Head", p.body->transform());
        p.head->transform()->SetLocalPosition({0.0f, 0.06f, 0.04f});
        p.tail = w.CreateObject("Tail", p.body->transform());
        p.tail->transform()->SetLocalEulerAngles({-30.0f, 0.0f, 0.0f});
        p.earL = w.CreateObject("Ear_L", p.head->transform());
        p.earR = w.CreateObject("Ear_R", p.head->transform());
        p.earR->transform()->SetLocalScale({0.8f, 1.2f, 0.8f});
        p.idle->body = p.body;
        p.idle->head = p.head;
        p.idle->tail = p.tail;
        p.idle->earLeft = p.earL;
        p.idle->earRight = p.earR;
        p.idle->kind = kind;
        p.animator->SetInteger("Idle_", index);
        GameObject* parts[5] = {p.body, p.head, p.tail, p.earL, p.earR};
        std::copy(parts, parts + 5, p.parts);
        w.EndConstruct(p.root);
        return p;
    }

    std::unique_ptr<World> world_;
};

// Every idle of both kinds: for a long while each part stays near its rest pose, moves smoothly,
// the root never moves, and something visibly does move.
TEST_F(PetIdleTest, MotionStaysNearRestAndSmooth) {
    struct Case {
        PetKind kind;
        int index;
    } cases[] = {{PetKind::Land, 0}, {PetKind::Land, 1}, {PetKind::Land, 2}, {PetKind::Land, 3},
                 {PetKind::Fish, 0}, {PetKind::Fish, 1}, {PetKind::Fish, 2}, {PetKind::Fish, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " idle " << c.index);
        Pet pet = MakePet(c.kind, c.index);
        Pose rest[5], last[5];
        for (int i = 0; i < 5; ++i) rest[i] = last[i] = PoseOf(pet.parts[i]);
        const glm::vec3 rootPos = pet.root->transform()->localPosition();
        float moved = 0.0f;
        for (int f = 0; f < 600; ++f) {
            // Halfway through the next idle is asked for: the switch blends, it does not snap.
            if (f == 300) pet.animator->SetInteger("Idle_", (c.index + 1) % PetIdle::kIdleCount);
            Frames(1);
            for (int i = 0; i < 5; ++i) {
                Pose now = PoseOf(pet.parts[i]);
                ASSERT_LT(glm::length(now.p - rest[i].p), 0.02f);
                ASSERT_LT(AngleDeg(now.r, rest[i].r), 50.0f);
                ASSERT_LT(glm::length(now.s / rest[i].s - glm::vec3(1.0f)), 0.1f);
                ASSERT_LT(AngleDeg(now.r, last[i].r), 12.0f) << "part " << i << " frame " << f;
                ASSERT_LT(glm::length(now.p - last[i].p), 0.002f);
                moved = std::max(moved, AngleDeg(now.r, rest[i].r) + 1000.0f * glm::length(now.p - rest[i].p));
                last[i] = now;
            }
            ASSERT_EQ(pet.root->transform()->localPosition(), rootPos);
        }
        EXPECT_GT(moved, 5.0f);
        world_->DestroyImmediate(pet.root);
    }
}

// Leaving the wag for breathing brings tail and ears exactly back to rest once the blend is over;
// switching the behaviour off brings every part back.
TEST_F(PetIdleTest, ReturnsToRestPose) {
    Pet pet = MakePet(PetKind::Land, 2);
    Pose rest[5];
    for (int i = 0; i < 5; ++i) rest[i] = PoseOf(pet.parts[i]);
    Frames(90);
    EXPECT_GT(AngleDeg(PoseOf(pet.tail).r, rest[2].r), 5.0f);
    pet.animator->SetInteger("Idle_", 0);
    Frames(static_cast<int>(pet.idle->blendTime / kFrame) + 2);
    EXPECT_FLOAT_EQ(pet.idle->Weight(0), 1.0f);
    EXPECT_FLOAT_EQ(pet.idle->Weight(2), 0.0f);
    for (int i : {2, 3, 4}) EXPECT_LT(AngleDeg(PoseOf(pet.parts[i]).r, rest[i].r), 1e-3f) << "part " << i;

    pet.idle->SetEnabled(false);
    for (int i = 0; i < 5; ++i) {
        Pose now = PoseOf(pet.parts[i]);
        EXPECT_EQ(now.p, rest[i].p);
        EXPECT_EQ(now.s, rest[i].s);
        EXPECT_LT(AngleDeg(now.r, rest[i].r), 1e-4f);
    }
}

// Twelve pets in a carrier, all asked for the same idle, are not in step.
TEST_F(PetIdleTest, PetsStartOutOfStep) {
    Pet a = MakePet(PetKind::Land, 1), b = MakePet(PetKind::Land, 1);
    Frames(30);
    EXPECT_GT(AngleDeg(a.head->transform()->localRotation(), b.head->transform()->localRotation()), 1.0f);
}

}  // namespace
