#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/ui/Text.h"
#include "game/model/GlobalClasses.h"
#include "game/player/FirstPersonLook.h"
#include "game/tutorial/TutorialStep.h"

// Leads a new player through the first loop of the game, one step at a time: the instruction, an
// optional panel, a spinning arrow over the target or a screen indicator, and a turn of the view
// towards the target. The gameplay code reports each step's action through a_OnTutorialStepComplete;
// the steps themselves (texts, targets, delays, callbacks) are scene data. The on-screen controls are
// revealed step by step, and the last step opens the completion panel.
class TutorialManager : public engine::Behaviour {
public:
    engine::Ref<FirstPersonLook> _mouseLook;
    engine::Ref<engine::GameObject> touchPad;
    engine::Ref<engine::GameObject> joystick;
    engine::Ref<engine::GameObject> interactionButtons;
    engine::Ref<engine::GameObject> _controller;
    engine::Ref<engine::GameObject> _camera;
    std::vector<Tutorial> _tutorial;
    engine::Ref<engine::GameObject> panel_tutorial;
    engine::Ref<engine::ui::Text> text_instruction;
    engine::Ref<engine::GameObject> arrow;
    engine::Ref<engine::GameObject> checkmark;
    engine::Ref<engine::GameObject> panel_tutorialComplete;
    engine::Ref<engine::GameObject> dailyRewardBtn;  // optional: the daily rewards may not be in the scene
    engine::Ref<engine::GameObject> tween_arrow;
    // Reference pixels from the top edge to the instruction while a panel that takes the pointer is open.
    float topMargin = 10.0f;

    static inline engine::Event<> a_OnTutorialStepComplete;
    // Raised once when the tutorial completes; every gift box shows itself.
    static inline engine::Event<> a_OnShowGiftBoxes;

    // The tutorial is running and waits at this step (both read from the preferences each time).
    static bool IsWaitingAt(TutorialStep step);
    static void RaiseStepComplete() {
        if (!a_OnTutorialStepComplete.empty()) a_OnTutorialStepComplete.Raise();
    }

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    void ShowTutorialStep();
    void TutorialStepComplete();
    void TapToContinue();
    void TutorialCompleteContinueBtnClick();
    void ToggleCameraDetection(bool value);
    void FireEvent(std::string event);
    // Switches every enabled behaviour of the named type off and on again: a tutorial gate is
    // looked at when its component is enabled, so the step that opens a fixture calls this.
    void ReopenGates(std::string type);
    void CheckControlsStatus();

    // The step on screen, or -1 between steps and once complete.
    int shownStep() const { return shownStep_; }

private:
    void TutorialComplete();
    void StartArrowSpin();
    void PlaceInstruction();
    // The step's instruction worded for the controls in use.
    std::string InstructionOf(const Tutorial& step);
    int shownStep_ = -1;
    bool completeEventPending_ = false;
    bool placementKept_ = false;
    bool atTop_ = false;
    float authoredAnchorY_ = 0.0f, authoredPivotY_ = 0.0f, authoredY_ = 0.0f;
    bool shownForTouch_ = false;
};
