// Fixtures kept out of reach during the early tutorial steps: decided when they are switched on.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <filesystem>
#include <memory>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/storage/PreferenceStore.h"
#include "game/interaction/ColliderHandler.h"
#include "game/stock/TrashBinInteractable.h"
#include "game/model/PrefKeys.h"
#include "game/tutorial/TutorialStep.h"

namespace fs = std::filesystem;
using engine::storage::PreferenceStore;

namespace {

class TutorialGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        dir_ = tmp_.path();
        store_ = std::make_unique<PreferenceStore>(dir_ / "prefs.db");
        PreferenceStore::SetCurrent(store_.get());
        world_ = std::make_unique<engine::World>();
        engine::World::SetCurrent(world_.get());
    }
    void TearDown() override {
        world_.reset();
        PreferenceStore::SetCurrent(nullptr);
        store_.reset();
    }
    // A fixture object, inactive until `Enable`, whose collider the gate component switches.
    template <class Gate>
    std::pair<engine::GameObject*, engine::BoxCollider*> Fixture() {
        engine::GameObject* go = world_->CreateObject("fixture");
        go->SetActive(false);
        auto* box = go->AddComponent<engine::BoxCollider>();
        go->AddComponent<Gate>()->_collider.Reset(box);
        return {go, box};
    }
    TempDir tmp_{"petshop-gates"};
    fs::path dir_;
    std::unique_ptr<PreferenceStore> store_;
    std::unique_ptr<engine::World> world_;
};

TEST_F(TutorialGateTest, CollidersOpenFromTheirStepAndAreNotCheckedAgainUntilReEnabled) {
    struct Case {
        const char* what;
        TutorialStep step;
        bool handlerOn;  // ColliderHandler: once the first crate is picked up
        bool binOn;      // the trash bin: once the first price is saved
    };
    using enum TutorialStep;
    const Case cases[] = {{"new game", TapToContinue, false, false},
                          {"picking up the crate", PickUpFirstCrate, false, false},
                          {"stocking", StockFirstShelf, true, false},
                          {"saving a price", SaveFirstPrice, true, false},
                          {"throwing away", BinFirstCrate, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrefKeys::TutorialStep(StepNumber(c.step));
        auto [handlerObject, handlerBox] = Fixture<ColliderHandler>();
        auto [binObject, binBox] = Fixture<TrashBinInteractable>();
        handlerObject->SetActive(true);
        binObject->SetActive(true);
        EXPECT_EQ(handlerBox->enabled(), c.handlerOn);
        EXPECT_EQ(binBox->enabled(), c.binOn);

        // The step moving on changes nothing until the component is switched on again.
        PrefKeys::TutorialStep(kCodeDrivenTutorialSteps);
        world_->Step(1.0f / 60);
        EXPECT_EQ(handlerBox->enabled(), c.handlerOn);
        handlerObject->SetActive(false);
        handlerObject->SetActive(true);
        EXPECT_TRUE(handlerBox->enabled());
    }
}

}  // namespace
