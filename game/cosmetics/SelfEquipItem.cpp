/*
 * Takes a self-equipping entry from its buy button to the worn look. Buy and Equip of each kind
 * find their handler in the scene; for logos that handler passes the entry to BuyEntry or
 * EquipEntry, which call back into it. Owned flag and equipped index live in PrefKeys, and
 * OnEnable rebuilds the controls from them. The look itself follows a second after MarkEquipped,
 * through a static event of the handler.
 */
#include "game/cosmetics/SelfEquipItem.h"

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "game/cosmetics/CashCounterSkinHandler.h"
#include "game/cosmetics/Cosmetics.h"
#include "game/cosmetics/ShopLogoManager.h"
#include "game/audio/AudioManager.h"
#include "game/hud/UIManager.h"
#include "game/model/Money.h"
#include "game/model/PrefKeys.h"

void SelfEquipItem::OnEnable() {
    // Has to come before the IsOwned check below, which would otherwise end the method for a free
    // entry shown for the first time.
    if (IsFree) SetStatus(1);
    if (text_cost) text_cost->text = IsFree ? "Free" : money::Format(static_cast<float>(price));
    if (!IsOwned()) return;
    cosmetics::Show(buyBtn, false);
    // The equipped entry runs all of MarkEquipped again, so its look is reapplied after a second
    // and Remember sets the reference that a later EquipEntry needs to unmark it.
    if (EquippedIndex() == index) MarkEquipped();
    else cosmetics::Show(equipBtn, true);
}

// Buying does not equip: the entry ends up owned, with its equip control showing.
void SelfEquipItem::PurchaseSuccessful() {
    SetStatus(1);
    cosmetics::Show(buyBtn, false);
    cosmetics::Show(equipBtn, true);
}

namespace cosmetics {

void BuyEntry(SelfEquipItem* entry) {
    if (!entry || entry->IsOwned()) return;
    if (!CanAfford(entry->price)) return;
    Charge(entry->price);
    // Raised after Charge, so a listener that reads Cash finds the reduced sum.
    UIManager::a_OnUpdateCashOnScreen.Raise();
    entry->PurchaseSuccessful();
    AudioManager::a_OnPlayButtonClick.Raise();
}

void EquipEntry(SelfEquipItem* entry, SelfEquipItem* current, const char* what) {
    if (!entry) return;
    if (!entry->IsOwned()) {
        spdlog::info("cosmetics: {} '{}' is not owned; it is not equipped", what, entry->gameObject()->name);
        return;
    }
    // Unmarking comes first because current may be the same entry; in the reverse order its
    // selected mark would be hidden again and the equip control shown.
    if (current) current->MarkUnequipped();
    entry->MarkEquipped();
    AudioManager::a_OnPlayButtonClick.Raise();
}

}  // namespace cosmetics

void SelfEquipItem::MarkEquipped() {
    // EquipLogo and EquipTexture get here without passing EquipEntry, so ownership is checked
    // again.
    if (!IsOwned()) return;
    cosmetics::Show(equipBtn, false);
    cosmetics::Show(selected, true);
    StoreEquipped(index);
    Remember();
    // The delayed call is given by name, and that name has to match an op registered at the foot
    // of the file, such as "ApplySprite".
    engine::Invoke(this, ApplyOperation(), 1.0f);
}

void SelfEquipItem::MarkUnequipped() {
    cosmetics::Show(equipBtn, IsOwned());
    cosmetics::Show(selected, false);
}

namespace {
template <class H>
H* Handler(const engine::Behaviour* entry) {
    H* h = entry->world()->FindObjectOfType<H>(true);
    if (!h) spdlog::warn("cosmetics: entry '{}' finds no skin handler in the scene; the button does nothing", entry->gameObject()->name);
    return h;
}
}  // namespace

void ShopLogoItem::ApplySprite() { ShopLogoManager::a_OnApplySprite.Raise(_sprite); }
void ShopLogoItem::Buy() {
    if (auto* h = Handler<ShopLogoManager>(this)) h->BuyLogo(this);
}
void ShopLogoItem::Equip() {
    if (auto* h = Handler<ShopLogoManager>(this)) h->ApplyLogo(this);
}
int ShopLogoItem::GetStatus() const { return PrefKeys::GetShopLogoKey(_KEY); }
void ShopLogoItem::SetStatus(int value) { PrefKeys::SetShopLogoKey(_KEY, value); }
int ShopLogoItem::EquippedIndex() const { return PrefKeys::ShopLogo(); }
void ShopLogoItem::StoreEquipped(int value) { PrefKeys::ShopLogo(value); }
void ShopLogoItem::Remember() { ShopLogoManager::_logoItem.Reset(this); }

// Sends the stored index rather than this entry's own: if entry 2 is equipped within a second of
// entry 1, both delayed calls raise 2.
void CashCounterItem::ApplyTexture() { CashCounterSkinHandler::a_OnApplyTexture.Raise(PrefKeys::CashCounterTexture()); }
void CashCounterItem::Buy() {
    if (auto* h = Handler<CashCounterSkinHandler>(this)) h->BuyCashCounterTexture(this);
}
void CashCounterItem::Equip() {
    if (auto* h = Handler<CashCounterSkinHandler>(this)) h->ApplyCounterTexture(this);
}
int CashCounterItem::GetStatus() const { return PrefKeys::GetCashCounterKey(_KEY); }
void CashCounterItem::SetStatus(int value) { PrefKeys::SetCashCounterKey(_KEY, value); }
int CashCounterItem::EquippedIndex() const { return PrefKeys::CashCounterTexture(); }
void CashCounterItem::StoreEquipped(int value) { PrefKeys::CashCounterTexture(value); }
void CashCounterItem::Remember() { CashCounterSkinHandler::currItem.Reset(this); }

PETSHOP_REFLECT(SelfEquipItem) {
    using S = SelfEquipItem;
    t.Field("selected", &S::selected).Required();
    t.Field("equipBtn", &S::equipBtn).Required();
    t.Field("buyBtn", &S::buyBtn).Required();
    t.Field("price", &S::price);
    t.Field("index", &S::index);
    t.Field("_KEY", &S::_KEY);
    t.Field("IsFree", &S::IsFree);
    t.Field("text_cost", &S::text_cost);
    t.Property("IsOwned", [](const S& s) { return s.IsOwned(); });
    t.Op("PurchaseSuccessful", &S::PurchaseSuccessful);
    t.Op("Buy", &S::Buy);
    t.Op("Equip", &S::Equip);
}

PETSHOP_REFLECT(ShopLogoItem) {
    t.Base<SelfEquipItem>();
    t.Field("_sprite", &ShopLogoItem::_sprite);
    t.Op("EquipLogo", &ShopLogoItem::EquipLogo);
    t.Op("UnequipLogo", &ShopLogoItem::UnequipLogo);
    t.Op("ApplySprite", &ShopLogoItem::ApplySprite);
}

PETSHOP_REFLECT(CashCounterItem) {
    t.Base<SelfEquipItem>();
    t.Op("EquipTexture", &CashCounterItem::EquipTexture);
    t.Op("UnequipTexture", &CashCounterItem::UnequipTexture);
    t.Op("ApplyTexture", &CashCounterItem::ApplyTexture);
}
