#include "game/tutorial/TutorialManager.h"

#include "engine/reflect/Reflect.h"
#include "game/model/PrefKeys.h"

bool TutorialManager::IsWaitingAt(TutorialStep step) {
    return PrefKeys::IsTutorialComplete() == 0 && PrefKeys::TutorialStep() == StepNumber(step);
}

PETSHOP_REFLECT(TutorialManager) {
    t.StaticOp("RaiseStepComplete", +[] { TutorialManager::RaiseStepComplete(); });
}
