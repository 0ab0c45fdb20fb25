/*
 * Runs the tutorial as a small state machine whose position is kept in the preferences, so it can
 * go on after a restart. ShowTutorialStep puts the stored step on screen; TutorialStepComplete,
 * reached through the static event or a continue control, clears it, stores the next number and
 * schedules ShowTutorialStep after the step's delay. During that delay shownStep_ is -1, which
 * keeps Update from answering or rewording a step that has gone. When the stored number reaches
 * the length of the step list, TutorialComplete opens the final panel instead.
 */
#include "game/tutorial/TutorialManager.h"

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "game/audio/AudioManager.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/player/PanelFocus.h"
#include "game/services/CustomAnalytics.h"

namespace {

// A null reference is skipped, so callers can pass optional scene objects without a test of their
// own.
void SetShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeSelf(); }

void PlayClick() {
    if (!AudioManager::a_OnPlayButtonClick.empty()) AudioManager::a_OnPlayButtonClick.Raise();
}

}  // namespace

// The next number is stored before the delay between two steps runs, so this can be true for a
// step that is not on screen yet.
bool TutorialManager::IsWaitingAt(TutorialStep step) {
    return PrefKeys::IsTutorialComplete() == 0 && PrefKeys::TutorialStep() == StepNumber(step);
}

// The event is static and outlives this object, so OnDisable has to take the handler out again.
void TutorialManager::OnEnable() { a_OnTutorialStepComplete.Add(this, &TutorialManager::TutorialStepComplete); }
void TutorialManager::OnDisable() { a_OnTutorialStepComplete.Remove(this, &TutorialManager::TutorialStepComplete); }

void TutorialManager::Start() {
    if (PrefKeys::IsTutorialComplete() != 0) {
        SetShown(dailyRewardBtn, true);
    } else {
        StartArrowSpin();
        ShowTutorialStep();
        // A restart in the middle shows the instruction at once. Not once the step just shown has
        // completed the tutorial: an empty instruction would stay beside the game for good.
        if (PrefKeys::TutorialStep() >= 1 && PrefKeys::IsTutorialComplete() == 0) SetShown(panel_tutorial, true);
    }
    // The finished branch above reveals no controls, so this call is what hands them over there.
    CheckControlsStatus();
}

void TutorialManager::Update() {
    // Sends the completion event that TutorialComplete held back, in the first frame in which
    // analytics may be used. Clearing the flag keeps it to one event.
    if (completeEventPending_ && CustomAnalytics::IsAnalyticsOkToUse) {
        completeEventPending_ = false;
        CustomAnalytics::logDesignEvent("tutorial_complete");
    }
    // Enter (or the pad's confirm) answers whichever of the tutorial's own panels is up.
    if (engine::VirtualInput::GetButtonDown("Submit")) {
        // The completion panel is asked first and both branches return, so one press answers one
        // panel.
        if (Shown(panel_tutorialComplete)) {
            TutorialCompleteContinueBtnClick();
            return;
        }
        if (shownStep_ >= 0 && shownStep_ < static_cast<int>(_tutorial.size())) {
            const Tutorial& step = _tutorial[static_cast<std::size_t>(shownStep_)];
            // A step without tapToContinue is not closed by this key; it waits for its completion
            // event.
            if (step.haveTargetUI && Shown(step.panel_targetUI) && step.tapToContinue) {
                TapToContinue();
                return;
            }
        }
    }
    PlaceInstruction();
    // A first touch on a desktop, or the other way round: the instruction follows the controls.
    if (shownStep_ >= 0 && shownStep_ < static_cast<int>(_tutorial.size()) &&
        engine::VirtualInput::touchScreen() != shownForTouch_ && text_instruction) {
        // InstructionOf records which controls it worded the text for, so this runs once per
        // change of controls and not in each frame.
        text_instruction->text = InstructionOf(_tutorial[static_cast<std::size_t>(shownStep_)]);
    }
}

void TutorialManager::PlaceInstruction() {
    auto* rt = panel_tutorial ? panel_tutorial->GetComponent<engine::ui::RectTransform>() : nullptr;
    if (!rt) return;
    // The layout authored in the scene is copied once, before the first move, because the fields
    // written below are overwritten and these copies are the way back.
    if (!placementKept_) {
        placementKept_ = true;
        authoredAnchorY_ = rt->anchorMin.y;
        authoredPivotY_ = rt->pivot.y;
        authoredY_ = rt->anchoredPosition.y;
    }
    // The price panel and the store have their buttons where the instruction usually stands: while
    // such a panel is open the instruction moves to the top edge, clear of them.
    const bool top = PanelFocus::openPanels() > 0;
    // atTop_ starts false, so the scene's layout stays untouched until a panel opens; after that,
    // work is done just on a change.
    if (top == atTop_) return;
    atTop_ = top;
    // With anchor and pivot both at 1, the offset is the gap between the parent's top edge and the
    // panel's own. A topMargin of 10 gives y = -10, which is 10 below the edge.
    rt->anchorMin.y = rt->anchorMax.y = top ? 1.0f : authoredAnchorY_;
    rt->pivot.y = top ? 1.0f : authoredPivotY_;
    rt->anchoredPosition.y = top ? -topMargin : authoredY_;
}

std::string TutorialManager::InstructionOf(const Tutorial& step) {
    const bool touch = engine::VirtualInput::touchScreen();
    shownForTouch_ = touch;
    // An empty touchInstruction means the general wording serves touch players too. shownForTouch_
    // is set even then, or Update would see a difference in each frame.
    return touch && !step.touchInstruction.empty() ? step.touchInstruction : step.instruction;
}

void TutorialManager::StartArrowSpin() {
    if (!tween_arrow) return;
    // One full relative turn, linear and restarted for ever: an easing curve would show as a
    // change of speed at each restart.
    engine::tween::LocalRotate(tween_arrow->transform(), {0.0f, 360.0f, 0.0f}, 1.0f, engine::tween::RotateMode::FastBeyond360)
        .SetRelative()
        .SetEase(engine::tween::Ease::Linear)
        .SetLoops(-1, engine::tween::LoopType::Restart);
}

void TutorialManager::ShowTutorialStep() {
    const int count = static_cast<int>(_tutorial.size());
    int step = PrefKeys::TutorialStep();
    // This test comes before the list is indexed. With 22 steps, a stored 22 ends the tutorial,
    // whether the last step has just closed or the game was restarted during its delay. A number
    // beyond the list is cut back to its length, and an empty list completes at once because 0 >=
    // 0.
    if (PrefKeys::IsTutorialComplete() == 0 && step >= count) {
        PrefKeys::IsTutorialComplete(1);
        PrefKeys::TutorialStep(count);
        TutorialComplete();
        return;
    }
    if (PrefKeys::IsTutorialComplete() != 0) return;
    // The stored number is repaired along with the local copy: CheckControlsStatus below reads the
    // preference, and the cast used for indexing would turn a negative step into a huge index.
    if (step < 0) {
        spdlog::warn("tutorial: stored step {} is below the first; starting at the first step", step);
        step = 0;
        PrefKeys::TutorialStep(0);
    }
    CheckControlsStatus();
    if (step >= 1 && panel_tutorial && !panel_tutorial->activeSelf()) panel_tutorial->SetActive(true);
    SetShown(checkmark, false);

    const Tutorial& t = _tutorial[static_cast<std::size_t>(step)];
    if (text_instruction) {
        text_instruction->text = InstructionOf(t);
        engine::Transform* tr = text_instruction->transform();
        engine::tween::KillTweensOf(tr, true);  // a punch cut short would leave the text swollen
        engine::tween::PunchScale(tr, {0.2f, 0.2f, 0.0f}, 0.6f, 0, 0.0f);
    }
    if (t.haveTargetUI && t.panel_targetUI) {
        t.panel_targetUI->SetActive(true);
        // A panel to answer wants the pointer, and the player stands still while it is up.
        if (t.tapToContinue) PanelFocus::SetPanelOpen(*world(), t.panel_targetUI.get(), true);
    }
    // An indicator takes the arrow's place, so a step flagged for one gets no arrow even when
    // arrowPos is set. The view can still turn towards arrowPos below.
    if (t.isIndicatorUI) {
        SetShown(t.indicator, true);
    } else if (t.arrowPos && arrow) {
        arrow->transform()->SetPosition(t.arrowPos->transform()->position());
        arrow->SetActive(true);
    }
    if (t.haveFocalPoint && t.arrowPos && _mouseLook && _controller && _camera)
        _mouseLook->LookAtPosition(_controller->transform(), _camera->transform(), t.arrowPos->transform()->position());
    // Set before the callbacks run. If e_OnEnter completes the step straight away,
    // TutorialStepComplete sets shownStep_ to -1, and an assignment after the call would bring the
    // closed step back.
    shownStep_ = step;
    t.e_OnEnter.Invoke();
}

void TutorialManager::TutorialStepComplete() {
    const int s = PrefKeys::TutorialStep();
    // Past the last step (its delay still running) or done: there is no step to close.
    if (PrefKeys::IsTutorialComplete() != 0 || s < 0 || s >= static_cast<int>(_tutorial.size())) return;
    const Tutorial& t = _tutorial[static_cast<std::size_t>(s)];
    t.e_OnInteraction.Invoke();
    SetShown(arrow, false);
    if (t.haveTargetUI && t.panel_targetUI) {
        t.panel_targetUI->SetActive(false);
        // Made under the same conditions as the open report in ShowTutorialStep; if one changes,
        // the other has to follow.
        if (t.tapToContinue) PanelFocus::SetPanelOpen(*world(), t.panel_targetUI.get(), false);
    }
    SetShown(t.indicator, false);
    if (text_instruction) text_instruction->text.clear();
    SetShown(checkmark, true);
    t.e_OnExit.Invoke();
    // Stored after both callbacks, so code they run still finds this step as the current one.
    // Stored before the delay, so a restart during it goes on with the next step instead of
    // repeating this one.
    PrefKeys::TutorialStep(s + 1);
    shownStep_ = -1;
    // The method is named by a string, so renaming it means changing this text too. After the last
    // step the same delayed call leads to the completion.
    engine::Invoke(this, "ShowTutorialStep", t.delay);
}

void TutorialManager::TapToContinue() {
    TutorialStepComplete();
    PlayClick();
}

void TutorialManager::TutorialCompleteContinueBtnClick() {
    PlayClick();
    if (panel_tutorialComplete) PanelFocus::SetPanelOpen(*world(), panel_tutorialComplete.get(), false);
    SetShown(panel_tutorialComplete, false);
    // TutorialComplete hid these two for as long as its panel waits for an answer; the touch pad
    // was left alone.
    SetShown(joystick, true);
    SetShown(interactionButtons, true);
}

void TutorialManager::ToggleCameraDetection(bool value) { MyHelper::CanDetect = value; }

void TutorialManager::ReopenGates(std::string type) {
    const engine::reflect::TypeInfo* want = engine::reflect::Registry::Get().Find(type);
    if (!want) {
        spdlog::warn("tutorial: no component type \"{}\" to reopen; nothing reopened", type);
        return;
    }
    // Shelves and their tags are made at run time, so the step names the kind, not the objects.
    std::vector<engine::Ref<engine::Behaviour>> gates;
    // Derived types match as well as the named one. Behaviours that are off are passed over, since
    // the switching below would leave them on.
    for (engine::Behaviour* b : world()->FindObjectsOfType<engine::Behaviour>())
        if (const auto* t = engine::reflect::Registry::Get().TypeOf(*b); t && t->IsA(want) && b->enabled())
            gates.emplace_back(b);
    // Switching a behaviour runs its own disable and enable code, which may destroy others in the
    // list or the behaviour itself. That is why the list is made beforehand and the reference is
    // tested again before each call.
    for (auto& g : gates) {
        if (!g) continue;
        g->SetEnabled(false);
        if (g) g->SetEnabled(true);
    }
}

void TutorialManager::FireEvent(std::string event) { CustomAnalytics::logDesignEvent(std::move(event)); }

void TutorialManager::CheckControlsStatus() {
    // A finished tutorial always leaves every control to the player, whatever the stored flags say.
    if (PrefKeys::IsControlsTutorialComplete() != 1 && PrefKeys::IsTutorialComplete() == 0) {
        // Step 0 reveals nothing, 1 the touch pad, 2 the joystick as well. From 3 on the flag is
        // stored and all three are shown, so later calls skip this block. Controls are only
        // switched on here, which makes repeated calls harmless.
        const int step = PrefKeys::TutorialStep();
        if (step == 1) SetShown(touchPad, true);
        if (step == 2) {
            SetShown(touchPad, true);
            SetShown(joystick, true);
        }
        if (step < 3) return;
        PrefKeys::IsControlsTutorialComplete(1);
    }
    SetShown(touchPad, true);
    SetShown(joystick, true);
    SetShown(interactionButtons, true);
}

void TutorialManager::TutorialComplete() {
    PrefKeys::IsTutorialComplete(1);
    // Update uses shownStep_ to index the step list, so it must not go on naming a step whose
    // panel is closed.
    shownStep_ = -1;
    SetShown(panel_tutorial, false);
    SetShown(arrow, false);
    SetShown(joystick, false);
    SetShown(interactionButtons, false);
    SetShown(panel_tutorialComplete, true);
    if (panel_tutorialComplete) PanelFocus::SetPanelOpen(*world(), panel_tutorialComplete.get(), true);
    SetShown(dailyRewardBtn, true);
    if (!a_OnShowGiftBoxes.empty()) a_OnShowGiftBoxes.Raise();
    // Completing at start comes before analytics is usable, which would drop the event: it waits.
    if (CustomAnalytics::IsAnalyticsOkToUse) CustomAnalytics::logDesignEvent("tutorial_complete");
    else completeEventPending_ = true;
}

// Among the object references, dailyRewardBtn is the one not marked Required, because a scene may
// do without it.
PETSHOP_REFLECT(TutorialManager) {
    t.Field("_mouseLook", &TutorialManager::_mouseLook).Required();
    t.Field("touchPad", &TutorialManager::touchPad).Required();
    t.Field("joystick", &TutorialManager::joystick).Required();
    t.Field("interactionButtons", &TutorialManager::interactionButtons).Required();
    t.Field("_controller", &TutorialManager::_controller).Required();
    t.Field("_camera", &TutorialManager::_camera).Required();
    t.Field("_tutorial", &TutorialManager::_tutorial);
    t.Field("panel_tutorial", &TutorialManager::panel_tutorial).Required();
    t.Field("text_instruction", &TutorialManager::text_instruction).Required();
    t.Field("arrow", &TutorialManager::arrow).Required();
    t.Field("checkmark", &TutorialManager::checkmark).Required();
    t.Field("panel_tutorialComplete", &TutorialManager::panel_tutorialComplete).Required();
    t.Field("dailyRewardBtn", &TutorialManager::dailyRewardBtn);
    t.Field("tween_arrow", &TutorialManager::tween_arrow).Required();
    t.Field("topMargin", &TutorialManager::topMargin);
    t.Property("shownStep", [](const TutorialManager& m) { return m.shownStep(); });
    t.Op("ShowTutorialStep", &TutorialManager::ShowTutorialStep);
    t.Op("TutorialStepComplete", &TutorialManager::TutorialStepComplete);
    t.Op("TapToContinue", &TutorialManager::TapToContinue);
    t.Op("TutorialCompleteContinueBtnClick", &TutorialManager::TutorialCompleteContinueBtnClick);
    t.Op("ToggleCameraDetection", &TutorialManager::ToggleCameraDetection);
    t.Op("FireEvent", &TutorialManager::FireEvent);
    t.Op("ReopenGates", &TutorialManager::ReopenGates);
    t.Op("CheckControlsStatus", &TutorialManager::CheckControlsStatus);
    t.StaticOp("RaiseStepComplete", +[] { TutorialManager::RaiseStepComplete(); });
}
