/*
 * Reads the shop level and Cash for the purchase handlers, which must ask CanAfford before Charge,
 * since Charge subtracts without looking at the balance.
 */
#include "game/progression/Expansions.h"

#include "game/model/Money.h"
#include "game/model/PrefKeys.h"
#include "game/save/DataHandler.h"

namespace expansions {

int CurrentShopLevel() { return DataHandler::_shopLevel ? DataHandler::_shopLevel->shopLevel : 1; }

bool CanAfford(int cost) { return money::ToCents(PrefKeys::Cash()) >= money::ToCents(cost); }

void Charge(int cost) { PrefKeys::Cash(money::FromCents(money::ToCents(PrefKeys::Cash()) - money::ToCents(cost))); }

void ShowBought(const engine::Ref<engine::GameObject>& purchaseBtn, engine::ui::Image* image, const std::string& unlockedSprite) {
    // Either reference may be unset; the other half of the bought look is still applied.
    if (purchaseBtn) purchaseBtn->SetActive(false);
    if (image) image->sprite = unlockedSprite;
}

}  // namespace expansions
