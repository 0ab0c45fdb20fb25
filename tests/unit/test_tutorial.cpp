// The tutorial's own rules: which control groups each start reveals, the step shown at start, the
// completion once the stored step has run past the last, and the arrow's endless spin.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/core/World.h"
#include "engine/ui/Text.h"
#include "game/model/PrefKeys.h"
#include "game/player/PanelFocus.h"
#include "game/services/CustomAnalytics.h"
#include "game/tutorial/TutorialManager.h"

using namespace engine;

namespace {

// Sixty frames make one second, the time the arrow takes for a turn.
constexpr float kFrame = 1.0f / 60.0f;

// Builds the manager in code instead of loading a scene. A test writes the stored progress, calls
// Make for a manager that is still asleep, then Start to wake it, and reads which objects became
// active.
class TutorialTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs_ = StartGameSandbox(dir_.path());
        // Switched off before a manager exists, so the tutorial runs without analytics.
        CustomAnalytics::IsAnalyticsOkToUse = false;
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
    }
    void TearDown() override {
        // Null when a test ended before Make. The panels are closed while the world still stands,
        // because SetPanelOpen needs both the world and the panel objects.
        if (tutorial_) {
            // The panels the tutorial opened must not hold the next test's player.
            if (tutorial_->panel_tutorialComplete) PanelFocus::SetPanelOpen(*world_, tutorial_->panel_tutorialComplete.get(), false);
            for (auto& step : tutorial_->_tutorial)
                if (step.panel_targetUI) PanelFocus::SetPanelOpen(*world_, step.panel_targetUI.get(), false);
        }
        TutorialManager::a_OnShowGiftBoxes.Remove(this);
        world_.reset();
        // Leaves no current world behind that points to the destroyed one.
        World::SetCurrent(nullptr);
        EndGameSandbox(prefs_);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Step(kFrame);
    }
    GameObject* Hidden(const std::string& name) {
        GameObject* go = world_->CreateObject(name);
        go->SetActive(false);
        return go;
    }
    // A manager with `steps` steps, every element hidden as the scene authors them.
    TutorialManager* Make(int steps) {
        GameObject* go = world_->CreateObject("Tutorial");
        // Kept inactive while the fields are filled in, so the manager does not start with empty
        // references or before the test has stored its step.
        go->SetActive(false);
        auto* m = go->AddComponent<TutorialManager>();
        m->touchPad = Ref<GameObject>(Hidden("Look Controls"));
        m->joystick = Ref<GameObject>(Hidden("Move Controls"));
        m->interactionButtons = Ref<GameObject>(Hidden("Interaction Buttons"));
        m->panel_tutorial = Ref<GameObject>(Hidden("Instruction Panel"));
        GameObject* text = world_->CreateObject("Instruction", m->panel_tutorial->transform());
        m->text_instruction = Ref<ui::Text>(text->AddComponent<ui::Text>());
        m->checkmark = Ref<GameObject>(Hidden("Checkmark"));
        m->panel_tutorialComplete = Ref<GameObject>(Hidden("Complete"));
        m->dailyRewardBtn = Ref<GameObject>(Hidden("Daily Reward Button"));
        m->arrow = Ref<GameObject>(Hidden("Arrow"));
        // A child of the arrow, so turning it leaves the arrow's own transform alone.
        m->tween_arrow = Ref<GameObject>(world_->CreateObject("Spin", m->arrow->transform()));
        // The steps carry an instruction and no target panel, which is why TearDown checks for one
        // before closing it.
        for (int i = 0; i < steps; ++i) {
            Tutorial t;
            t.instruction = "step " + std::to_string(i);
            m->_tutorial.push_back(std::move(t));
        }
        tutorial_ = m;
        TutorialManager::a_OnShowGiftBoxes.Add(this, [this] { ++giftBoxes_; });
        return m;
    }
    void Start(TutorialManager* m) {
        // Activating the object lets the manager start, and the frame gives it time to do so.
        // Stored progress must be in the preferences by now.
        m->gameObject()->SetActive(true);
        Frames(1);
    }

    TempDir dir_{"petshop-tutorial"};
    std::unique_ptr<storage::PreferenceStore> prefs_;
    std::unique_ptr<World> world_;
    TutorialManager* tutorial_ = nullptr;
    int giftBoxes_ = 0;
};

TEST_F(TutorialTest, EachStartRevealsTheControlsOfItsStepAndNeverHidesThem) {
    struct Row {
        int step;
        int controlsDone;
        int complete;
        bool look, walk, interact;
        int controlsDoneAfter;
    };
    // Step 1 brings out looking, step 2 adds walking and step 3 interacting, and reaching step 3
    // also stores that the controls are done. From then on even step 0 shows all three. A
    // completed tutorial shows them too but leaves that stored flag at 0.
    const Row rows[] = {
        {0, 0, 0, false, false, false, 0},  // a fresh install shows nothing
        {1, 0, 0, true, false, false, 0},   {2, 0, 0, true, true, false, 0},
        {3, 0, 0, true, true, true, 1},     {14, 0, 0, true, true, true, 1},
        {0, 1, 0, true, true, true, 1},     // once every control was out, they stay out
        {1, 1, 0, true, true, true, 1},
        {22, 0, 1, true, true, true, 0},    // done by the preferences alone: nothing held back
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("step " + std::to_string(r.step) + " controls " + std::to_string(r.controlsDone) + " complete " +
                     std::to_string(r.complete));
        // The framework sets the fixture up once per test, so each row rebuilds it for a world and
        // preferences of its own. The first call undoes the framework's setup, and the last row is
        // left to its teardown.
        TearDown();
        SetUp();
        PrefKeys::TutorialStep(r.step);
        PrefKeys::IsControlsTutorialComplete(r.controlsDone);
        PrefKeys::IsTutorialComplete(r.complete);
        TutorialManager* m = Make(22);
        Start(m);
        EXPECT_EQ(m->touchPad->activeSelf(), r.look);
        EXPECT_EQ(m->joystick->activeSelf(), r.walk);
        EXPECT_EQ(m->interactionButtons->activeSelf(), r.interact);
        EXPECT_EQ(PrefKeys::IsControlsTutorialComplete(), r.controlsDoneAfter);
        // The instruction panel is up from step 1 on; a finished tutorial shows only its button.
        EXPECT_EQ(m->panel_tutorial->activeSelf(), r.complete == 0 && r.step >= 1);
        EXPECT_EQ(m->dailyRewardBtn->activeSelf(), r.complete == 1);
        // -1 means that no step is shown.
        EXPECT_EQ(m->shownStep(), r.complete == 0 ? r.step : -1);
        // A repeated check must leave the look controls as the start left them.
        m->CheckControlsStatus();
        EXPECT_EQ(m->touchPad->activeSelf(), r.look);
    }
}

// 22 steps are numbered 0 to 21, so a stored 22 is one past the end and there is no step left to
// show. The start itself must then finish the tutorial, raising the gift box event once.
TEST_F(TutorialTest, AStoredStepPastTheLastCompletesTheTutorialOnceAtStart) {
    PrefKeys::TutorialStep(22);
    TutorialManager* m = Make(22);
    Start(m);
    EXPECT_EQ(PrefKeys::IsTutorialComplete(), 1);
    EXPECT_EQ(PrefKeys::TutorialStep(), 22);
    EXPECT_TRUE(m->panel_tutorialComplete->activeSelf());
    EXPECT_TRUE(m->dailyRewardBtn->activeSelf());
    EXPECT_FALSE(m->panel_tutorial->activeSelf());
    EXPECT_FALSE(m->arrow->activeSelf());
    EXPECT_EQ(giftBoxes_, 1);
    // Called again once complete, it shows no step and completes nothing twice.
    m->ShowTutorialStep();
    m->TutorialStepComplete();
    EXPECT_EQ(giftBoxes_, 1);
    EXPECT_EQ(m->text_instruction->text, "");
    EXPECT_EQ(PrefKeys::TutorialStep(), 22);
    EXPECT_EQ(m->shownStep(), -1);
    // Continue closes the final panel, and the controls must be out for the player afterwards.
    m->TutorialCompleteContinueBtnClick();
    EXPECT_FALSE(m->panel_tutorialComplete->activeSelf());
    EXPECT_TRUE(m->joystick->activeSelf());
    EXPECT_TRUE(m->interactionButtons->activeSelf());
}

// A negative step would index before the list. It is replaced by 0 both on screen and in the
// preferences, so the bad value does not come back on the next start.
TEST_F(TutorialTest, ABrokenStoredStepStartsAtTheFirstStep) {
    PrefKeys::TutorialStep(-3);
    TutorialManager* m = Make(22);
    Start(m);
    EXPECT_EQ(m->shownStep(), 0);
    EXPECT_EQ(PrefKeys::TutorialStep(), 0);
    EXPECT_EQ(m->text_instruction->text, "step 0");
}

// A turn a second is 6 degrees a frame, so 15 frames give 90 degrees. Another 60 frames add one
// full turn and 600 add ten, which bring the arrow back to the same angle. The tolerance of 8
// degrees allows for one frame of offset, such as the one spent in Start, but not for two.
TEST_F(TutorialTest, TheArrowTurnsOnceASecondForEver) {
    TutorialManager* m = Make(22);
    Start(m);
    auto yaw = [&] { return m->tween_arrow->transform()->localEulerAngles().y; };
    Frames(15);
    EXPECT_NEAR(yaw(), 90.0f, 8.0f);
    Frames(60);
    EXPECT_NEAR(yaw(), 90.0f, 8.0f);
    Frames(600);
    EXPECT_NEAR(yaw(), 90.0f, 8.0f);
}

}  // namespace
