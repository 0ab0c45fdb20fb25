// What the view ray picks out: fixtures and their parts, never the shop's own structure.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <algorithm>
#include <memory>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Outline.h"
#include "engine/storage/PreferenceStore.h"
#include "game/interaction/Detector.h"
#include "game/model/GameLayers.h"
#include "game/model/MyHelper.h"
#include "game/stock/TrashBinInteractable.h"

using namespace engine;

namespace {

// Holds one camera object that carries both the Camera and the Detector under test. Tests place
// colliders around it, step the world, and read the result from currInteractable, an outline or
// the carried box.
class DetectorTest : public ::testing::Test {
protected:
    // Settings, layers, time and stackItem are static and outlive a world, so they are put back
    // before anything is created. The store and world are published as raw pointers, which stay
    // valid because the fixture owns both objects.
    void SetUp() override {
        Physics::ResetSettings();
        GameLayers::Install();
        Time::Reset();
        MyHelper::stackItem.Reset();
        store_ = std::make_unique<storage::PreferenceStore>(tmp_.path() / "prefs.db");
        storage::PreferenceStore::SetCurrent(store_.get());
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
        GameObject* eye = world_->CreateObject("camera");
        eye->tag = "MainCamera";
        eye->AddComponent<Camera>();
        detector_ = eye->AddComponent<Detector>();
        // Box leaves an object's layer unset, so Default has to be in the mask for walls and
        // pillars to stop the ray. With Interactable alone, the bin would still be found behind
        // them.
        detector_->m_mask = LayerMask::GetMask({"Default", "Interactable"});
    }
    // The world goes first, while the preference store is still current, so components are
    // destroyed with their store in place. The store itself is freed later with the fixture,
    // before tmp_ removes its folder.
    void TearDown() override {
        world_.reset();
        storage::PreferenceStore::SetCurrent(nullptr);
        Physics::ResetSettings();
        GameLayers::Install();
    }
    GameObject* Box(const char* name, glm::vec3 pos, Transform* parent = nullptr) {
        GameObject* go = world_->CreateObject(name, parent);
        go->transform()->SetPosition(pos);
        go->AddComponent<BoxCollider>()->size = {1, 1, 0.2f};
        return go;
    }
    // A fixture straight ahead with a part of its own (a collider on a plain child) in front of it.
    Interactable* Bin() {
        // The collider is 0.5 deep and centred at z = 3, so its front face lies at 2.75. Anything
        // placed nearer than that on the axis meets the ray first.
        GameObject* bin = world_->CreateObject("bin");
        bin->transform()->SetPosition({0, 0, 3});
        bin->tag = "Interactable";
        bin->layer = GameLayers::Interactable;
        bin->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
        auto* item = bin->AddComponent<TrashBinInteractable>();
        item->_interactableType = InteractableType::TrashBin;
        return item;
    }
    // Turns the eye and then runs two frames, so currInteractable is read after the detector has
    // run with the new direction. Objects created since the last call also get their first frames
    // here.
    void Aim(glm::vec3 at) {
        detector_->transform()->LookAt(at);
        world_->Step(1.0f / 60);
        world_->Step(1.0f / 60);
    }
    TempDir tmp_{"petshop-detector"};
    std::unique_ptr<storage::PreferenceStore> store_;
    std::unique_ptr<World> world_;
    Detector* detector_ = nullptr;
};

TEST_F(DetectorTest, TheShopsStructureIsNothingToAimAtButStillBlocksTheRay) {
    Interactable* bin = Bin();
    Box("wall", {3, 0, 3});
    Aim({0, 0, 3});
    EXPECT_EQ(detector_->currInteractable.get(), bin);
    Aim({3, 0, 3});  // the wall: the bin is no longer the target
    EXPECT_EQ(detector_->currInteractable.get(), nullptr);
    // Taking the bin back as the target first makes the null after the pillar meaningful: it shows
    // that a held target was dropped.
    Aim({0, 0, 3});
    ASSERT_EQ(detector_->currInteractable.get(), bin);
    Box("pillar", {0, 0, 1.5f});  // now between the eye and the bin: nothing used through it
    Aim({0, 0, 3});
    EXPECT_EQ(detector_->currInteractable.get(), nullptr);
}

TEST_F(DetectorTest, APartOfAFixtureKeepsThatFixture) {
    Interactable* bin = Bin();
    Aim({0, 0, 3});
    ASSERT_EQ(detector_->currInteractable.get(), bin);
    // The lid spans z = 2.4 to 2.6, ahead of the bin's face at 2.75, so the ray meets it first.
    // Unlike the pillar, it has the bin as its parent, and that alone keeps the bin as target.
    Box("lid", {0, 0, 2.5f}, bin->transform());  // a plain child collider in front of the bin's own
    Aim({0, 0, 3});
    EXPECT_EQ(detector_->currInteractable.get(), bin);
}

TEST_F(DetectorTest, APickedUpObjectLosesItsOutlineAtOnceAndForTheWholeCarry) {
    GameObject* hold = world_->CreateObject("hold", detector_->transform());
    hold->transform()->SetLocalPosition({0.3f, -0.8f, 1.1f});
    detector_->stackPoint.Reset(hold);
    GameObject* crate = world_->CreateObject("crate");
    crate->transform()->SetPosition({0, 0, 2});
    crate->tag = "Interactable";
    crate->layer = GameLayers::Interactable;
    crate->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    auto* item = crate->AddComponent<Interactable>();
    item->_interactableType = InteractableType::Crate;
    auto* outline = crate->AddComponent<Outline>();
    crate->AddComponent<OutlineHandler>()->itemOutline.Reset(outline);
    // Behind it, a plain part of a shelf: the ray keeps a fixture once the crate leaves it, which
    // alone never took the crate's outline away.
    GameObject* shelf = world_->CreateObject("shelf");
    shelf->tag = "Shelf";
    Box("goods", {0, 0, 4}, shelf->transform());
    Aim({0, 0, 2});
    // Both preconditions matter: without a lit outline on the targeted crate, the later checks for
    // a dark one would pass for nothing.
    ASSERT_EQ(detector_->currInteractable.get(), item);
    ASSERT_TRUE(outline->enabled());
    detector_->PickupItem();
    // Read before any frame runs, so the pickup itself has to switch the outline off. The 30
    // frames that follow, half a second, show that nothing lights it again during the carry.
    EXPECT_FALSE(outline->enabled());
    for (int i = 0; i < 30; ++i) world_->Step(1.0f / 60);
    EXPECT_EQ(MyHelper::stackItem.get(), crate);
    EXPECT_FALSE(outline->enabled());
}

TEST_F(DetectorTest, AnEmptyCrateHopsIntoTheBinBelowThePlayersEyes) {
    detector_->transform()->SetPosition({0, 1.6f, 0});
    Interactable* bin = Bin();
    bin->transform()->SetPosition({0, 0.3f, 1.2f});
    GameObject* box = world_->CreateObject("empty crate", detector_->transform());
    box->transform()->SetLocalPosition({0.3f, -0.45f, 0.6f});
    MyHelper::stackItem.Reset(box);
    bin->Interact();
    float highest = -1e9f;
    for (int i = 0; i < 60 && box->transform(); ++i) {
        world_->Step(1.0f / 60);
        highest = std::max(highest, box->transform()->position().y);
    }
    // The box starts at 1.6 - 0.45 = 1.15 and the limit is 1.35, so its arc may rise by less than
    // 0.2 on the way to the bin.
    EXPECT_LT(highest, 1.6f - 0.25f) << "the box swept up across the view";
    EXPECT_NEAR(box->transform()->position().x, 0.0f, 1e-3f);  // landed in the bin
}

}  // namespace
