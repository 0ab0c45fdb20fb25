/*
 * Keeps a shop sign showing the equipped logo. Start paints it from the stored index; after that
 * the sign repaints on a_OnApplySprite, which is static and so reaches each enabled sign at once.
 */
#include "game/cosmetics/ShopLogoManager.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "game/cosmetics/Cosmetics.h"
#include "game/cosmetics/SelfEquipItem.h"
#include "game/model/PrefKeys.h"

void ShopLogoManager::OnEnable() { a_OnApplySprite.Add(this, &ShopLogoManager::ApplySprite); }
void ShopLogoManager::OnDisable() { a_OnApplySprite.Remove(this, &ShopLogoManager::ApplySprite); }

void ShopLogoManager::Start() {
    const int i = PrefKeys::ShopLogo();
    // With three sprites, indexes 0 to 2 are accepted, while -1 or 3 leaves the picture alone.
    if (i < 0 || i >= static_cast<int>(_sprites.size())) {
        spdlog::warn("cosmetics: the sign has no logo {}; it keeps its picture", i);
        return;
    }
    ApplySprite(_sprites[static_cast<std::size_t>(i)]);
}

void ShopLogoManager::BuyLogo(ShopLogoItem* entry) { cosmetics::BuyEntry(entry); }

// Paints nothing itself: the entry raises a_OnApplySprite a second later. The static _logoItem
// tells which entry to unmark.
void ShopLogoManager::ApplyLogo(ShopLogoItem* entry) { cosmetics::EquipEntry(entry, _logoItem.get(), "logo"); }

void ShopLogoManager::ApplySprite(std::string sprite) {
    if (_renderer) _renderer->sprite = std::move(sprite);
}

PETSHOP_REFLECT(ShopLogoManager) {
    t.Field("_renderer", &ShopLogoManager::_renderer).Required();
    t.Field("_sprites", &ShopLogoManager::_sprites);
    t.StaticProperty("_logoItem", [] { return ShopLogoManager::_logoItem; });
    t.Op("BuyLogo", &ShopLogoManager::BuyLogo);
    t.Op("ApplyLogo", &ShopLogoManager::ApplyLogo);
    t.Op("ApplySprite", &ShopLogoManager::ApplySprite);
}
