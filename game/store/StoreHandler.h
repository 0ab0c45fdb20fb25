#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/scene/Prefab.h"
#include "engine/ui/Text.h"
#include "game/store/CartItem.h"
#include "game/store/CartItemSpawner.h"
#include "game/store/StoreCatalogue.h"
#include "game/store/StoreItem.h"

// The order computer's full-screen panel: four sections (store, manage, skins, bank) with their
// category tabs, the catalogue's offer cards, the cart and the purchase.
//
// The cart total is kept in whole cents and totalCartPrice is derived from it, so after any run of
// adds and removes the total shown, the out-of-cash test and the amount charged are the same
// number, and an emptied cart is exactly 0.
class StoreHandler : public engine::Behaviour {
public:
    engine::Ref<CartItemSpawner> _cartItemSpawner;
    engine::Ref<engine::GameObject> panel_store, panel_manage, panel_skins, panel_bank;
    engine::Ref<engine::GameObject> panel_products, panel_furniture, panel_pets;
    engine::Ref<engine::GameObject> panel_licenses, panel_growth, panel_aquarium;
    engine::Ref<engine::GameObject> panel_shopLogo, panel_interior, panel_cashCounter, panel_aquariumSkin;
    engine::Ref<engine::GameObject> panel_outOfCash;
    engine::Ref<engine::GameObject> selector_store, selector_manage, selector_skins, selector_bank;
    engine::Ref<engine::GameObject> selector_product, selector_furniture, selector_pets;
    engine::Ref<engine::GameObject> selector_license, selector_growth, selector_aquarium;
    engine::Ref<engine::GameObject> selector_shopLogo, selector_interior, selector_cashCounter, selector_aquariumSkin;
    engine::Ref<engine::ui::Text> text_addToCartAmt;
    engine::Ref<engine::ui::Text> text_totalBill;
    engine::Ref<engine::ui::Text> text_cash;
    std::shared_ptr<engine::Prefab> _itemSlot;  // one cart line
    engine::Ref<engine::GameObject> content;    // the cart list
    std::shared_ptr<engine::AudioClip> buyItemsClip;

    // The catalogue and where its cards go.
    std::shared_ptr<StoreCatalogue> catalogue;
    std::shared_ptr<engine::Prefab> _offerSlot;
    engine::Ref<engine::GameObject> content_products, content_furniture, content_pets;
    engine::Ref<engine::GameObject> panel_cartEmpty;  // shown while the cart has no line

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void AddItemToCart(StoreItem* item);
    void RemoveItemFromCart(StoreItem* item);
    void BuyItemsInCart();
    void UpdateCartItemAmt(StoreItem* item);
    void ToggleOutOfCashPanel(bool value);
    void OpenBankBtnClick();
    void OpenAreaUpgradeSection();
    void RefreshCash();
    // Esc: the out-of-cash notice first, then the panel itself.
    void CloseTopPanel();

    void StoreButtonClick();
    void ManageButtonClick();
    void SkinButtonClick();
    void BankButtonClick();
    void ProductButtonClick();
    void FurnitureButtonClick();
    void PetsButtonClick();
    void LicenseButtonClick();
    void GrowthButtonClick();
    void AquariumButtonClick();
    void ShopLogoButtonClick();
    void ShopInteriorButtonClick();
    void CashCounterButtonClick();
    void AquariumSkinButtonClick();

    void ToggleSectionPanels(bool store, bool manage, bool skins, bool bank);
    void ToggleCategoryPanels(bool product, bool furniture, bool pets);
    void ToggleManageCategory(bool license, bool growth, bool aquarium);
    void ToggleSkinsCategory(bool logo, bool interior, bool cashCounter, bool aquariumSkin);

    float totalCartPrice() const { return totalCartPrice_; }
    std::int64_t totalCartCents() const { return totalCartCents_; }
    const std::vector<engine::Ref<CartItem>>& cartItemList() const { return _cartItemList; }
    const std::vector<engine::Ref<StoreItem>>& storeItems() const { return storeItems_; }

    // Builds a card per usable offer of the catalogue (once; Awake does it).
    void BuildCatalogue();

private:
    void SetTotal(std::int64_t cents);
    CartItem* FindLine(const StoreItem* item) const;
    void RemoveLine(CartItem* line);

    float totalCartPrice_ = 0.0f;
    std::int64_t totalCartCents_ = 0;
    std::vector<engine::Ref<CartItem>> _cartItemList;
    std::vector<engine::Ref<StoreItem>> storeItems_;  // every card built from the catalogue
    bool built_ = false;
};
