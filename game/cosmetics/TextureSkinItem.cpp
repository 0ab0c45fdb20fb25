/*
 * Holds the buy and equip state of a texture entry for walls, floors and aquariums. The base class
 * sets the controls from GetStatus and EquippedIndex, and each kind ties those to its own PrefKeys
 * entries. Buy and Equip go to the kind's handler in the scene, and the result comes back through
 * PurchaseSuccess and ShowEquipped.
 */
#include "game/cosmetics/TextureSkinItem.h"

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "game/cosmetics/AquariumSkinHandler.h"
#include "game/cosmetics/Cosmetics.h"
#include "game/cosmetics/StoreSkinSelection.h"
#include "game/model/Money.h"
#include "game/model/PrefKeys.h"

void TextureSkinItem::Start() {
    // Stored first, since the IsOwned test and ShowEquipped below both read this status.
    if (IsFree) SetStatus(1);
    if (text_cost) text_cost->text = IsFree ? "Free" : money::Format(cost);
    if (IsOwned()) cosmetics::Show(purchaseBtn, false);
    ShowEquipped(IsEquipped());
}

// The status is written before ShowEquipped, which offers the equip control only to an owned
// entry.
void TextureSkinItem::PurchaseSuccess() {
    SetStatus(1);
    cosmetics::Show(purchaseBtn, false);
    ShowEquipped(IsEquipped());
}

// Sets both controls together: equipped shows the selector alone, owned but not equipped shows the
// equip control alone, and neither owned nor equipped shows none of the two.
void TextureSkinItem::ShowEquipped(bool equipped) {
    cosmetics::Show(selector, equipped);
    cosmetics::Show(equipBtn, !equipped && IsOwned());
}

namespace {
// Logs and returns null when the scene has no handler of type H, so callers test the result before
// using it.
template <class H>
H* Handler(const engine::Behaviour* entry) {
    H* h = entry->world()->FindObjectOfType<H>(true);
    if (!h) spdlog::warn("cosmetics: entry '{}' finds no skin handler in the scene; the button does nothing", entry->gameObject()->name);
    return h;
}
}  // namespace

void WallTextureItem::Buy() {
    if (auto* h = Handler<StoreSkinSelection>(this)) h->BuyWallTexture(this);
}
void WallTextureItem::Equip() {
    if (auto* h = Handler<StoreSkinSelection>(this)) h->EquipWallTexture(this);
}
int WallTextureItem::GetStatus() const { return PrefKeys::GetWallSkinStatus(_KEY); }
void WallTextureItem::SetStatus(int value) { PrefKeys::SetWallSkinStatus(_KEY, value); }
// One stored index serves all wall entries, so storing a new one makes IsEquipped false for the
// previous entry without writing to it.
int WallTextureItem::EquippedIndex() const { return PrefKeys::WallSkinIndex(); }

void FloorTextureItem::Buy() {
    if (auto* h = Handler<StoreSkinSelection>(this)) h->BuyFloorTexture(this);
}
void FloorTextureItem::Equip() {
    if (auto* h = Handler<StoreSkinSelection>(this)) h->EquipFloorTexture(this);
}
int FloorTextureItem::GetStatus() const { return PrefKeys::GetFloorSkinStatus(_KEY); }
void FloorTextureItem::SetStatus(int value) { PrefKeys::SetFloorSkinStatus(_KEY, value); }
int FloorTextureItem::EquippedIndex() const { return PrefKeys::FloorSkinIndex(); }

// Aquarium looks have a handler of their own; wall and floor entries share StoreSkinSelection.
void AquariumTextureItem::Buy() {
    if (auto* h = Handler<AquariumSkinHandler>(this)) h->BuyAquariumTexture(this);
}
void AquariumTextureItem::Equip() {
    if (auto* h = Handler<AquariumSkinHandler>(this)) h->EquipAquariumTexture(this);
}
int AquariumTextureItem::GetStatus() const { return PrefKeys::GetAquariumSkinStatus(_KEY); }
void AquariumTextureItem::SetStatus(int value) { PrefKeys::SetAquariumSkinStatus(_KEY, value); }
int AquariumTextureItem::EquippedIndex() const { return PrefKeys::AquariumTextureIndex(); }

PETSHOP_REFLECT(TextureSkinItem) {
    using T = TextureSkinItem;
    t.Field("purchaseBtn", &T::purchaseBtn).Required();
    t.Field("equipBtn", &T::equipBtn).Required();
    t.Field("skinIndex", &T::skinIndex);
    t.Field("cost", &T::cost);
    t.Field("_KEY", &T::_KEY);
    t.Field("selector", &T::selector).Required();
    t.Field("IsFree", &T::IsFree);
    t.Field("text_cost", &T::text_cost);
    t.Property("IsOwned", [](const T& s) { return s.IsOwned(); });
    t.Property("IsEquipped", [](const T& s) { return s.IsEquipped(); });
    t.Op("PurchaseSuccess", &T::PurchaseSuccess);
    t.Op("Buy", &T::Buy);
    t.Op("Equip", &T::Equip);
}
// The three kinds add no fields, so registering the base is enough for each.
PETSHOP_REFLECT(WallTextureItem) { t.Base<TextureSkinItem>(); }
PETSHOP_REFLECT(FloorTextureItem) { t.Base<TextureSkinItem>(); }
PETSHOP_REFLECT(AquariumTextureItem) { t.Base<TextureSkinItem>(); }
