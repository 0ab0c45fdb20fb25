// The placement preview's free-spot test against real trigger contacts.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/model/GameLayers.h"
#include "game/stock/PreviewObjectValidChecker.h"

using namespace engine;

namespace {

class PreviewTest : public ::testing::Test {
public:
    // The layers are installed after the settings reset, so the reset cannot undo them, and before
    // any object is given a layer.
    void SetUp() override {
        Physics::ResetSettings();
        GameLayers::Install();
        Time::Reset();
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
    }
    void TearDown() override {
        world_.reset();
        Physics::ResetSettings();
        GameLayers::Install();
    }
    // The box reaches 0.5 either way from pos. It has no Rigidbody, so it stays where it is put.
    GameObject* Solid(glm::vec3 pos, int layer) {
        GameObject* go = world_->CreateObject("solid");
        go->transform()->SetLocalPosition(pos);
        go->layer = layer;
        go->AddComponent<BoxCollider>()->size = {1, 1, 1};
        return go;
    }
    // A preview as the shelf templates build it: a kinematic body with a trigger volume below it.
    PreviewObjectValidChecker* Preview(glm::vec3 pos) {
        // The body sits on the root and the trigger on its child, so moving preview_ carries the
        // volume along. The checker is added to the child, beside the collider whose contacts it
        // judges.
        preview_ = world_->CreateObject("preview");
        preview_->transform()->SetLocalPosition(pos);
        auto* rb = preview_->AddComponent<Rigidbody>();
        rb->isKinematic = true;
        rb->useGravity = false;
        GameObject* volume = world_->CreateObject("volume");
        volume->transform()->SetParent(preview_->transform(), false);
        volume->layer = GameLayers::Preview;
        auto* box = volume->AddComponent<BoxCollider>();
        box->isTrigger = true;
        box->size = {1.2f, 1, 0.5f};
        auto* checker = volume->AddComponent<PreviewObjectValidChecker>();
        // Floor is left out of the mask, so touching it must not count as a collision.
        checker->invalidLayers = LayerMask::GetMask({"Default", "Interactable"});
        return checker;
    }
    void MoveTo(glm::vec3 p) {
        preview_->transform()->SetPosition(p);
        // Moving the transform alone reports no contacts; the steps let the physics find the new
        // overlaps and the ended ones before a test reads the checker.
        for (int i = 0; i < 3; ++i) world_->Step(1.0f / 60);
    }
    std::unique_ptr<World> world_;
    GameObject* preview_ = nullptr;
};

// The volume is 1.2 wide, so it covers x - 0.6 to x + 0.6. The wall spans -0.5 to 0.5 and the
// crate 0.4 to 1.4. At 0.5 the volume covers -0.1 to 1.1 and meets both; at 1.6 it covers 1.0 to
// 2.2 and meets only the crate; at 3.5 it starts at 2.9, clear of both.
TEST_F(PreviewTest, ValidOnlyOnceEveryInvalidContactHasLeft) {
    Solid({0, 0, 0}, 0);                           // a wall
    Solid({0.9f, 0, 0}, GameLayers::Interactable);  // a crate beside it
    Solid({-3, 0, 0}, GameLayers::Floor);           // the floor never blocks
    PreviewObjectValidChecker* checker = Preview({10, 0, 0});
    MoveTo({10, 0, 0});
    EXPECT_TRUE(checker->IsValid());

    MoveTo({0.5f, 0, 0});  // touches both
    EXPECT_FALSE(checker->IsValid());
    EXPECT_EQ(checker->collidingCount(), 2u);
    MoveTo({1.6f, 0, 0});  // only the crate
    // One contact has ended while another remains, so a checker that turned valid on the first
    // exit would fail here.
    EXPECT_FALSE(checker->IsValid());
    EXPECT_EQ(checker->collidingCount(), 1u);
    MoveTo({3.5f, 0, 0});
    EXPECT_TRUE(checker->IsValid());
    MoveTo({-3, 0, 0});  // on the floor layer only
    EXPECT_TRUE(checker->IsValid());
    EXPECT_EQ(checker->collidingCount(), 0u);
}

}  // namespace
