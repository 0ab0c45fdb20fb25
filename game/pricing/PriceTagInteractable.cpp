/*
 * Passes a use of a price tag on to its PriceTagManager, then completes the tutorial step if the
 * tutorial is waiting at one of the two price-tag steps.
 */
#include "game/pricing/PriceTagInteractable.h"

#include "engine/reflect/Reflect.h"
#include "game/tutorial/TutorialManager.h"

bool PriceTagInteractable::IsSettingPrice() {
    return TutorialManager::IsWaitingAt(TutorialStep::TapFirstPriceTag) ||
           TutorialManager::IsWaitingAt(TutorialStep::TapDeliveredPriceTag);
}

void PriceTagInteractable::Interact() {
    if (_priceManager) _priceManager->DoSetItemPrice();
    if (IsSettingPrice()) TutorialManager::RaiseStepComplete();
}

PETSHOP_REFLECT(PriceTagInteractable) {
    t.Base<Interactable>();
    t.Field("_priceManager", &PriceTagInteractable::_priceManager).Required();
}
