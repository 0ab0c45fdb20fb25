/*
 * Puts one entry of _materials on both the counter's and the order desk's renderer. Start applies
 * the saved index, and while the component is enabled a raise of a_OnApplyTexture applies the
 * index it carries. Buying and equipping an entry go through the shared cosmetics helpers.
 */
#include "game/cosmetics/CashCounterSkinHandler.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "game/cosmetics/Cosmetics.h"
#include "game/cosmetics/SelfEquipItem.h"
#include "game/model/PrefKeys.h"

void CashCounterSkinHandler::OnEnable() {
    // ApplyCounterTexture is overloaded, so the cast picks the int version that matches the event.
    // OnDisable must name the same overload to remove it.
    a_OnApplyTexture.Add(this, static_cast<void (CashCounterSkinHandler::*)(int)>(&CashCounterSkinHandler::ApplyCounterTexture));
}
void CashCounterSkinHandler::OnDisable() {
    a_OnApplyTexture.Remove(this, static_cast<void (CashCounterSkinHandler::*)(int)>(&CashCounterSkinHandler::ApplyCounterTexture));
}

void CashCounterSkinHandler::Start() { ApplyCounterTexture(PrefKeys::CashCounterTexture()); }

void CashCounterSkinHandler::BuyCashCounterTexture(CashCounterItem* entry) { cosmetics::BuyEntry(entry); }

void CashCounterSkinHandler::ApplyCounterTexture(CashCounterItem* entry) { cosmetics::EquipEntry(entry, currItem.get(), "counter finish"); }

void CashCounterSkinHandler::ApplyCounterTexture(int index) {
    // With 4 materials, 0 to 3 are accepted; -1 or 4 leaves both renderers as they were.
    if (index < 0 || index >= static_cast<int>(_materials.size())) {
        spdlog::warn("cosmetics: the counter has no finish {}; it keeps its look", index);
        return;
    }
    const auto& m = _materials[static_cast<std::size_t>(index)];
    // Each renderer is tested separately, so one that is unset does not keep the other from
    // changing.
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
