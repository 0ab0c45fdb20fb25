#pragma once
#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "game/tutorial/TutorialStep.h"

// Leads a new player through the first loop of the game. For now only its step-complete event,
// which the gameplay code raises when a step's action is done; the steps, panels and their
// handling come with the tutorial itself.
class TutorialManager : public engine::Behaviour {
public:
    static inline engine::Event<> a_OnTutorialStepComplete;
    // Raised once when the tutorial completes; every gift box shows itself.
    static inline engine::Event<> a_OnShowGiftBoxes;

    // The tutorial is running and waits at this step (both read from the preferences each time).
    static bool IsWaitingAt(TutorialStep step);
    static void RaiseStepComplete() {
        if (!a_OnTutorialStepComplete.empty()) a_OnTutorialStepComplete.Raise();
    }
};
