// The pick-up: the player stays still for its 0.25 s, however soon the object leaves the hands.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/World.h"
#include "engine/tween/Tween.h"
#include "game/interaction/Detector.h"
#include "game/interaction/Interactable.h"
#include "game/model/MyHelper.h"

namespace {

// At this step 14 frames come to about 0.233 s and the 15th reaches 0.25 s, so the tests can check
// the state one frame either side of the end.
constexpr float kFrame = 1.0f / 60;

// A carried thing the bin takes, and a bin that takes it without further ado.
class DetBinnable : public Interactable {
public:
    bool ThrowInTrashbin() override { return true; }
};
class DetBin : public Interactable {
public:
    void Interact() override {}
};

class PickupTest : public ::testing::Test {
protected:
    // MyHelper's flags are static and outlive a world, so they are cleared before the new world is
    // built. The world must be current before objects and components are created in it.
    void SetUp() override {
        MyHelper::ResetForTests();
        world_ = std::make_unique<engine::World>();
        engine::World::SetCurrent(world_.get());
        engine::GameObject* cam = world_->CreateObject("Camera");
        detector_ = cam->AddComponent<Detector>();
        detector_->stackPoint = world_->CreateObject("Hold Point", cam->transform());
        engine::GameObject* crate = world_->CreateObject("Crate");
        crate->transform()->SetLocalPosition({0.0f, 0.0f, 2.0f});
        carried_ = crate->AddComponent<DetBinnable>();
        carried_->_interactableType = InteractableType::Crate;
        carried_->_itemType = ItemType::Cat_Food;
        bin_ = world_->CreateObject("Bin")->AddComponent<DetBin>();
        bin_->_interactableType = InteractableType::TrashBin;
    }
    // The world is destroyed while it is still the current one, and only then is the pointer
    // cleared. The flags are reset last, which also wipes anything written to them during
    // destruction.
    void TearDown() override {
        world_.reset();
        engine::World::SetCurrent(nullptr);
        MyHelper::ResetForTests();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Step(kFrame);
    }
    std::unique_ptr<engine::World> world_;
    // These three point into world_, which owns the objects; they dangle after TearDown until
    // SetUp assigns them again.
    Detector* detector_ = nullptr;
    DetBinnable* carried_ = nullptr;
    DetBin* bin_ = nullptr;
};

TEST_F(PickupTest, InActionStateLastsTheWholePickUpWhateverHappensToTheObject) {
    enum class Then { Keep, Drop, Bin };
    struct Case {
        const char* what;
        Then then;
    };
    const Case cases[] = {{"kept in the hands", Then::Keep}, {"dropped at once", Then::Drop}, {"binned at once", Then::Bin}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already called SetUp once, so each case first discards the existing
        // world and then builds a fresh one. The last case's world is left to the framework's own
        // TearDown.
        TearDown();
        SetUp();
        detector_->currInteractable = carried_;
        detector_->PickupItem();
        ASSERT_TRUE(MyHelper::inActionState);
        // 3 frames are 0.05 s, so the drop or the binning lands in the middle of the pick-up.
        Frames(3);
        if (c.then == Then::Drop) {
            detector_->DropItem();
            EXPECT_FALSE(MyHelper::stackItem);
        } else if (c.then == Then::Bin) {
            detector_->currInteractable = bin_;
            detector_->RemoveItem();
        }
        Frames(11);  // 14 frames: short of 0.25 s
        EXPECT_TRUE(MyHelper::inActionState);
        Frames(1);  // 0.25 s
        EXPECT_FALSE(MyHelper::inActionState);
    }
}

TEST_F(PickupTest, APickUpSoonAfterADropGetsItsOwnQuarterSecond) {
    detector_->currInteractable = carried_;
    detector_->PickupItem();
    // The first pick-up would end at frame 15, which is 5 frames into the second. The check after
    // 14 more frames falls at frame 24, so a timer left over from the first would already have
    // cleared the state.
    Frames(10);
    detector_->DropItem();
    detector_->currInteractable = carried_;
    detector_->PickupItem();
    Frames(14);  // past the first pick-up's end
    EXPECT_TRUE(MyHelper::inActionState);
    Frames(1);
    EXPECT_FALSE(MyHelper::inActionState);
}

}  // namespace
