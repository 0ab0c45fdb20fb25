#include "game/cosmetics/CashCounterSkinHandler.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "game/audio/AudioManager.h"
#include "game/cosmetics/Cosmetics.h"
#include "game/cosmetics/SelfEquipItem.h"
#include "game/hud/UIManager.h"
#include "game/model/PrefKeys.h"

void CashCounterSkinHandler::OnEnable() {
    a_OnApplyTexture.Add(this, static_cast<void (CashCounterSkinHandler::*)(int)>(&CashCounterSkinHandler::ApplyCounterTexture));
}
void CashCounterSkinHandler::OnDisable() {
    a_OnApplyTexture.Remove(this, static_cast<void (CashCounterSkinHandler::*)(int)>(&CashCounterSkinHandler::ApplyCounterTexture));
}

void CashCounterSkinHandler::Start() { ApplyCounterTexture(PrefKeys::CashCounterTexture()); }

void CashCounterSkinHandler::BuyCashCounterTexture(CashCounterItem* entry) {
    if (!entry || entry->IsOwned()) return;
    if (!cosmetics::CanAfford(entry->price)) return;
    cosmetics::Charge(entry->price);
    UIManager::a_OnUpdateCashOnScreen.Raise();
    entry->PurchaseSuccessful();
    AudioManager::a_OnPlayButtonClick.Raise();
}

void CashCounterSkinHandler::ApplyCounterTexture(CashCounterItem* entry) {
    if (!entry) return;
    if (!entry->IsOwned()) {
        spdlog::info("cosmetics: counter finish '{}' is not owned; it is not equipped", entry->gameObject()->name);
        return;
    }
    if (currItem) currItem->UnequipTexture();
    entry->EquipTexture();
    AudioManager::a_OnPlayButtonClick.Raise();
}

void CashCounterSkinHandler::ApplyCounterTexture(int index) {
    if (index < 0 || index >= static_cast<int>(_materials.size())) {
        spdlog::warn("cosmetics: the counter has no finish {}; it keeps its look", index);
        return;
    }
    const auto& m = _materials[static_cast<std::size_t>(index)];
    if (_counterRenderer) _counterRenderer->material = m;
    if (_orderRenderer) _orderRenderer->material = m;
}

PETSHOP_REFLECT(CashCounterSkinHandler) {
    using C = CashCounterSkinHandler;
    t.Field("_counterRenderer", &C::_counterRenderer).Required();
    t.Field("_orderRenderer", &C::_orderRenderer).Required();
    t.Field("_materials", &C::_materials);
    t.StaticProperty("currItem", [] { return CashCounterSkinHandler::currItem; });
    t.Op("BuyCashCounterTexture", &C::BuyCashCounterTexture);
    t.Op("ApplyCounterTexture", static_cast<void (C::*)(CashCounterItem*)>(&C::ApplyCounterTexture));
    t.Op("ApplyCounterTextureIndex", static_cast<void (C::*)(int)>(&C::ApplyCounterTexture));
}
