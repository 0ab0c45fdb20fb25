/*
 * Runs the store panel: builds a card per catalogue offer, keeps the cart, takes the payment and
 * switches tabs. The cart lives in three places that must agree: itemAmt on each StoreItem, the
 * spawner's _storeItems with one entry per unit, and _cartItemList with one line per kind and
 * type. Adding and removing change all three and then the total in cents. BuyItemsInCart charges
 * the cash, resets the amounts, hands the units to the spawner and clears the lines, in that
 * order.
 */
#include "game/store/StoreHandler.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "engine/scene/SceneManager.h"
#include "game/audio/AudioManager.h"
#include "game/hud/UIManager.h"
#include "game/model/Money.h"
#include "game/model/PrefKeys.h"
#include "game/tutorial/TutorialManager.h"

namespace {
// Skips an unset reference, which lets the selectors and the empty-cart notice stay optional.
void Show(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
void ButtonClick() {
    if (!AudioManager::a_OnPlayButtonClick.empty()) AudioManager::a_OnPlayButtonClick.Raise();
}
}  // namespace

void StoreHandler::Awake() { BuildCatalogue(); }

// Cash changes raised while this object was off were not heard, so the label is read afresh before
// subscribing.
void StoreHandler::OnEnable() {
    RefreshCash();
    UIManager::a_OnUpdateCashOnScreen.Add(this, &StoreHandler::RefreshCash);
}

void StoreHandler::OnDisable() { UIManager::a_OnUpdateCashOnScreen.Remove(this, &StoreHandler::RefreshCash); }

void StoreHandler::Update() {
    // Esc and Enter press these two (see the window's key hook); the panel's own close and buy
    // controls press them too.
    if (engine::VirtualInput::GetButtonDown("Cancel")) CloseTopPanel();
    else if (engine::VirtualInput::GetButtonDown("Submit")) {
        // The notice takes Enter first, so a press that dismisses it cannot also buy. Beyond that,
        // Enter buys only while the store section is showing, not from the manage, skins or bank
        // sections.
        if (panel_outOfCash && panel_outOfCash->activeSelf()) ToggleOutOfCashPanel(false);
        else if (panel_store && panel_store->activeSelf()) BuyItemsInCart();
    }
}

// One press closes one layer: the out-of-cash notice if it is up, otherwise the whole store panel.
// The panel is closed through the UIManager event, the same one the order computer raises with
// true to open it.
void StoreHandler::CloseTopPanel() {
    if (panel_outOfCash && panel_outOfCash->activeSelf()) {
        ToggleOutOfCashPanel(false);
        return;
    }
    if (!UIManager::a_OnToggleStorePanel.empty()) UIManager::a_OnToggleStorePanel.Raise(false);
}

// Reads the stored cash itself, so the event that triggers it needs no amount, but the new value
// must be stored before that event is raised.
void StoreHandler::RefreshCash() {
    if (text_cash) text_cash->text = money::Format(PrefKeys::Cash());
}

void StoreHandler::BuildCatalogue() {
    if (built_) return;
    // Set before the checks, so a missing catalogue or template is warned about once and not tried
    // again.
    built_ = true;
    if (!catalogue || !_offerSlot) {
        spdlog::warn("store: no catalogue or offer card template is set; the store shows no offers");
        return;
    }
    auto& scenes = world()->GetSystem<engine::scene::SceneManager>();
    for (const StoreOffer& offer : catalogue->UsableOffers("the store catalogue")) {
        // Any category other than Furniture or Pets lands under products.
        const engine::Ref<engine::GameObject>& parent = offer.category == StoreCategory::Furniture ? content_furniture
                                                        : offer.category == StoreCategory::Pets   ? content_pets
                                                                                                  : content_products;
        // A tab without a container drops its offers without a warning; the other tabs are still
        // filled.
        if (!parent) continue;
        engine::GameObject* card = scenes.Instantiate(_offerSlot, parent->transform());
        if (!card) continue;
        auto* item = card->GetComponent<StoreItem>();
        if (!item) {
            // All cards come from the same template, so one without a StoreItem means the rest
            // would fail too. The stray card is destroyed and the build ends.
            spdlog::warn("store: the offer card template has no StoreItem; the offers are left out");
            world()->Destroy(card);
            return;
        }
        const char* type = engine::reflect::EnumName(offer._type);
        // The object's name joins kind and type, with a question mark for a type that has no enum
        // name, as in "Shelf ?".
        card->name = (std::string(offer._interactableType == InteractableType::Shelf ? "Shelf " : "Crate ") +
                      (type ? type : "?"));
        item->Setup(offer, this);
        // Kept so that a purchase can set every card's amount back to zero.
        storeItems_.emplace_back(item);
    }
}

// The integer cents are the figure that counts; the float is derived from them for display, so
// repeated adding and removing builds up no rounding drift. Callers must update _cartItemList
// first, because the empty-cart notice is decided by that list and not by the amount.
void StoreHandler::SetTotal(std::int64_t cents) {
    totalCartCents_ = cents;
    totalCartPrice_ = money::FromCents(cents);
    const std::string shown = money::Format(totalCartPrice_);
    if (text_addToCartAmt) text_addToCartAmt->text = shown;
    if (text_totalBill) text_totalBill->text = shown;
    Show(panel_cartEmpty, _cartItemList.empty());
}

// Matches on kind and type, not on the StoreItem itself, so a crate and a shelf box with the same
// type number keep separate lines. Returns null when the item has no line.
CartItem* StoreHandler::FindLine(const StoreItem* item) const {
    for (const engine::Ref<CartItem>& line : _cartItemList)
        if (CartItem* l = line.get(); l && l->_type == item->_type && l->_iType == item->_interactableType) return l;
    return nullptr;
}

// Also sweeps out references whose line has already gone. The line must not be null, since its
// object is destroyed after the list is cleaned.
void StoreHandler::RemoveLine(CartItem* line) {
    std::erase_if(_cartItemList, [line](const engine::Ref<CartItem>& r) { return !r || r.get() == line; });
    world()->Destroy(line->gameObject());
}

// Adds one unit. The amount goes up first because the cart line copies it, and the unit joins the
// spawner's list last because the check for an existing line looks for earlier units there. A
// second unit of a 12.50 offer takes the amount from 1 to 2, the line's text to "2" and the total
// from 1250 to 2500 cents.
void StoreHandler::AddItemToCart(StoreItem* item) {
    if (!item || item->IsLocked()) return;  // a locked offer's controls are hidden; nothing else may add it
    item->itemAmt += 1;
    if (item->text_amount) item->text_amount->text = std::to_string(item->itemAmt);

    const bool inCart = _cartItemSpawner && std::any_of(_cartItemSpawner->_storeItems.begin(),
                                                        _cartItemSpawner->_storeItems.end(),
                                                        [item](const engine::Ref<StoreItem>& s) { return s.get() == item; });
    // The existing line is reused only when both the unit list and the line list know the item;
    // otherwise a new line is created.
    if (inCart && FindLine(item)) {
        UpdateCartItemAmt(item);
    } else if (_itemSlot && content) {
        if (engine::GameObject* go = world()->GetSystem<engine::scene::SceneManager>().Instantiate(_itemSlot, content->transform())) {
            if (auto* line = go->GetComponent<CartItem>()) {
                line->_iType = item->_interactableType;
                line->_type = item->_type;
                if (line->itemName_text) line->itemName_text->text = item->itemName;
                // This is the price of one unit and stays the same as the amount grows; only the
                // total adds units up.
                if (line->price_text) line->price_text->text = money::Format(item->price);
                if (line->amount_text) line->amount_text->text = std::to_string(item->itemAmt);
                if (line->image_item && item->image_item) line->image_item->sprite = item->image_item->sprite;
                _cartItemList.emplace_back(line);
            }
        }
    }
    // Comes after the line is listed, so the first unit hides the empty-cart notice.
    SetTotal(totalCartCents_ + money::ToCents(item->price));
    // One entry per unit: three of the same offer stand here three times, and each becomes one
    // delivery.
    if (_cartItemSpawner) _cartItemSpawner->_storeItems.emplace_back(item);

    if (TutorialManager::IsWaitingAt(TutorialStep::AddToCart)) TutorialManager::RaiseStepComplete();
    ButtonClick();
}

void StoreHandler::RemoveItemFromCart(StoreItem* item) {
    // An amount of zero stops here, so it cannot go negative and the total is not reduced for a
    // unit that was never added.
    if (!item || item->itemAmt <= 0) return;
    item->itemAmt -= 1;
    if (item->text_amount) item->text_amount->text = std::to_string(item->itemAmt);
    UpdateCartItemAmt(item);
    // The line was updated just before, so removing the last unit also brings the empty-cart
    // notice back. The floor keeps the total from dropping below zero.
    SetTotal(std::max<std::int64_t>(0, totalCartCents_ - money::ToCents(item->price)));
    if (_cartItemSpawner) {
        auto& units = _cartItemSpawner->_storeItems;
        // Takes out only the earliest of this item's units; the others keep their place in the
        // delivery order.
        if (auto it = std::find_if(units.begin(), units.end(), [item](const engine::Ref<StoreItem>& s) { return s.get() == item; });
            it != units.end())
            units.erase(it);
    }
    ButtonClick();
}

// Brings the line in step with itemAmt, which the caller must have changed already. Without a line
// it does nothing.
void StoreHandler::UpdateCartItemAmt(StoreItem* item) {
    CartItem* line = FindLine(item);
    if (!line) return;
    if (line->amount_text) line->amount_text->text = std::to_string(item->itemAmt);
    // The line is destroyed here, so nothing may use the pointer afterwards.
    if (item->itemAmt == 0) RemoveLine(line);
}

void StoreHandler::BuyItemsInCart() {
    const std::int64_t cashCents = money::ToCents(PrefKeys::Cash());
    // Compared in whole cents: with 50.00 in cash a 62.50 cart gives 6250 > 5000, so the notice
    // opens and the cart stays as it was. A total equal to the cash passes and leaves zero.
    if (totalCartCents_ > cashCents) {
        ToggleOutOfCashPanel(true);
        return;
    }
    // Stored before the event below, because listeners such as RefreshCash read the cash from
    // PrefKeys.
    PrefKeys::Cash(money::FromCents(cashCents - totalCartCents_));
    RefreshCash();
    if (!UIManager::a_OnUpdateCashOnScreen.empty()) UIManager::a_OnUpdateCashOnScreen.Raise();

    if (text_addToCartAmt) text_addToCartAmt->text = "$0.00";
    if (text_totalBill) text_totalBill->text = "$0.00";
    for (const engine::Ref<StoreItem>& card : storeItems_) {
        // Only the amounts are reset here; the spawner's unit list must stay filled for the loop
        // that follows.
        if (StoreItem* s = card.get(); s && s->itemAmt != 0) {
            s->itemAmt = 0;
            if (s->text_amount) s->text_amount->text = "0";
        }
    }
    // Units added from offers that are not catalogue cards (tests, scripts) are reset too.
    if (_cartItemSpawner)
        for (const engine::Ref<StoreItem>& unit : _cartItemSpawner->_storeItems)
            if (StoreItem* s = unit.get()) {
                s->itemAmt = 0;
                if (s->text_amount) s->text_amount->text = "0";
            }

    // Set directly: SetTotal would hide the empty-cart notice at this point, as the lines are
    // still listed.
    totalCartCents_ = 0;
    totalCartPrice_ = 0.0f;
    // Must follow the reset of the amounts, since it moves the units into the delivery queue and
    // leaves _storeItems empty.
    if (_cartItemSpawner) _cartItemSpawner->DeliverBoughtUnits();

    for (const engine::Ref<CartItem>& line : _cartItemList)
        if (CartItem* l = line.get()) world()->Destroy(l->gameObject());
    _cartItemList.clear();
    Show(panel_cartEmpty, true);

    if (TutorialManager::IsWaitingAt(TutorialStep::BuyCart)) TutorialManager::RaiseStepComplete();
    // Raised once the order is handed over, not when the goods have arrived: the spawner releases
    // the units one by one, 0.25 s apart.
    if (!UIManager::a_OnOrderDelivered.empty()) UIManager::a_OnOrderDelivered.Raise();
    if (!AudioManager::a_OnPlayClip.empty()) AudioManager::a_OnPlayClip.Raise(buyItemsClip);
}

void StoreHandler::ToggleOutOfCashPanel(bool value) { Show(panel_outOfCash, value); }

// The notice goes first, so it does not stay up over the bank section.
void StoreHandler::OpenBankBtnClick() {
    ToggleOutOfCashPanel(false);
    BankButtonClick();
}

// Growth is a tab inside the manage section, so both levels are switched; changing the section
// alone would leave whichever manage tab was last chosen.
void StoreHandler::OpenAreaUpgradeSection() {
    ManageButtonClick();
    GrowthButtonClick();
}

// Sets each panel together with its selector mark. Nothing here enforces that a single flag is
// true; the click handlers see to that, and four false flags would hide every section.
void StoreHandler::ToggleSectionPanels(bool store, bool manage, bool skins, bool bank) {
    Show(panel_store, store), Show(selector_store, store);
    Show(panel_manage, manage), Show(selector_manage, manage);
    Show(panel_skins, skins), Show(selector_skins, skins);
    Show(panel_bank, bank), Show(selector_bank, bank);
}

// Switches the tabs inside the store section only; it does not bring that section to the front.
void StoreHandler::ToggleCategoryPanels(bool product, bool furniture, bool pets) {
    Show(panel_products, product), Show(selector_product, product);
    Show(panel_furniture, furniture), Show(selector_furniture, furniture);
    Show(panel_pets, pets), Show(selector_pets, pets);
}

// The same pairing for the tabs of the manage section.
void StoreHandler::ToggleManageCategory(bool license, bool growth, bool aquarium) {
    Show(panel_licenses, license), Show(selector_license, license);
    Show(panel_growth, growth), Show(selector_growth, growth);
    Show(panel_aquarium, aquarium), Show(selector_aquarium, aquarium);
}

void StoreHandler::ToggleSkinsCategory(bool logo, bool interior, bool cashCounter, bool aquariumSkin) {
    Show(panel_shopLogo, logo), Show(selector_shopLogo, logo);
    Show(panel_interior, interior), Show(selector_interior, interior);
    Show(panel_cashCounter, cashCounter), Show(selector_cashCounter, cashCounter);
    Show(panel_aquariumSkin, aquariumSkin), Show(selector_aquariumSkin, aquariumSkin);
}

// Section buttons leave the inner tabs alone, so coming back to a section shows the tab last
// chosen there.
void StoreHandler::StoreButtonClick() { ToggleSectionPanels(true, false, false, false), ButtonClick(); }
void StoreHandler::ManageButtonClick() { ToggleSectionPanels(false, true, false, false), ButtonClick(); }
void StoreHandler::SkinButtonClick() { ToggleSectionPanels(false, false, true, false), ButtonClick(); }
void StoreHandler::BankButtonClick() { ToggleSectionPanels(false, false, false, true), ButtonClick(); }
void StoreHandler::ProductButtonClick() { ToggleCategoryPanels(true, false, false), ButtonClick(); }
void StoreHandler::FurnitureButtonClick() { ToggleCategoryPanels(false, true, false), ButtonClick(); }
void StoreHandler::PetsButtonClick() { ToggleCategoryPanels(false, false, true), ButtonClick(); }
void StoreHandler::LicenseButtonClick() { ToggleManageCategory(true, false, false), ButtonClick(); }
void StoreHandler::GrowthButtonClick() { ToggleManageCategory(false, true, false), ButtonClick(); }
void StoreHandler::AquariumButtonClick() { ToggleManageCategory(false, false, true), ButtonClick(); }
// The skins tabs switch without a sound.
void StoreHandler::ShopLogoButtonClick() { ToggleSkinsCategory(true, false, false, false); }
void StoreHandler::ShopInteriorButtonClick() { ToggleSkinsCategory(false, true, false, false); }
void StoreHandler::CashCounterButtonClick() { ToggleSkinsCategory(false, false, true, false); }
void StoreHandler::AquariumSkinButtonClick() { ToggleSkinsCategory(false, false, false, true); }

// Registers the panel's references, three read-only figures and the callable operations.
// References not marked Required may be unset, and the code above checks them before use.
PETSHOP_REFLECT(StoreHandler) {
    t.Field("_cartItemSpawner", &StoreHandler::_cartItemSpawner).Required();
    t.Field("panel_store", &StoreHandler::panel_store).Required();
    t.Field("panel_manage", &StoreHandler::panel_manage).Required();
    t.Field("panel_skins", &StoreHandler::panel_skins).Required();
    t.Field("panel_bank", &StoreHandler::panel_bank).Required();
    t.Field("panel_products", &StoreHandler::panel_products).Required();
    t.Field("panel_furniture", &StoreHandler::panel_furniture).Required();
    t.Field("panel_pets", &StoreHandler::panel_pets).Required();
    t.Field("panel_licenses", &StoreHandler::panel_licenses).Required();
    t.Field("panel_growth", &StoreHandler::panel_growth).Required();
    t.Field("panel_aquarium", &StoreHandler::panel_aquarium).Required();
    t.Field("panel_shopLogo", &StoreHandler::panel_shopLogo).Required();
    t.Field("panel_interior", &StoreHandler::panel_interior).Required();
    t.Field("panel_cashCounter", &StoreHandler::panel_cashCounter).Required();
    t.Field("panel_aquariumSkin", &StoreHandler::panel_aquariumSkin).Required();
    t.Field("panel_outOfCash", &StoreHandler::panel_outOfCash).Required();
    // Selector marks are optional; Show passes over those that are not set.
    t.Field("selector_store", &StoreHandler::selector_store);
    t.Field("selector_manage", &StoreHandler::selector_manage);
    t.Field("selector_skins", &StoreHandler::selector_skins);
    t.Field("selector_bank", &StoreHandler::selector_bank);
    t.Field("selector_product", &StoreHandler::selector_product);
    t.Field("selector_furniture", &StoreHandler::selector_furniture);
    t.Field("selector_pets", &StoreHandler::selector_pets);
    t.Field("selector_license", &StoreHandler::selector_license);
    t.Field("selector_growth", &StoreHandler::selector_growth);
    t.Field("selector_aquarium", &StoreHandler::selector_aquarium);
    t.Field("selector_shopLogo", &StoreHandler::selector_shopLogo);
    t.Field("selector_interior", &StoreHandler::selector_interior);
    t.Field("selector_cashCounter", &StoreHandler::selector_cashCounter);
    t.Field("selector_aquariumSkin", &StoreHandler::selector_aquariumSkin);
    t.Field("text_addToCartAmt", &StoreHandler::text_addToCartAmt).Required();
    t.Field("text_totalBill", &StoreHandler::text_totalBill).Required();
    t.Field("text_cash", &StoreHandler::text_cash).Required();
    t.Field("_itemSlot", &StoreHandler::_itemSlot);
    t.Field("content", &StoreHandler::content).Required();
    t.Field("buyItemsClip", &StoreHandler::buyItemsClip);
    t.Field("catalogue", &StoreHandler::catalogue);
    t.Field("_offerSlot", &StoreHandler::_offerSlot);
    t.Field("content_products", &StoreHandler::content_products);
    t.Field("content_furniture", &StoreHandler::content_furniture);
    t.Field("content_pets", &StoreHandler::content_pets);
    t.Field("panel_cartEmpty", &StoreHandler::panel_cartEmpty);
    t.Property("totalCartPrice", [](const StoreHandler& s) { return s.totalCartPrice(); });
    // Counts lines, not units: three of one offer and one of another give 2.
    t.Property("cartLines", [](const StoreHandler& s) { return static_cast<int>(s.cartItemList().size()); });
    t.Property("offers", [](const StoreHandler& s) { return static_cast<int>(s.storeItems().size()); });
    t.Op("AddItemToCart", &StoreHandler::AddItemToCart);
    t.Op("RemoveItemFromCart", &StoreHandler::RemoveItemFromCart);
    t.Op("BuyItemsInCart", &StoreHandler::BuyItemsInCart);
    t.Op("UpdateCartItemAmt", &StoreHandler::UpdateCartItemAmt);
    t.Op("ToggleOutOfCashPanel", &StoreHandler::ToggleOutOfCashPanel);
    t.Op("OpenBankBtnClick", &StoreHandler::OpenBankBtnClick);
    t.Op("OpenAreaUpgradeSection", &StoreHandler::OpenAreaUpgradeSection);
    t.Op("CloseTopPanel", &StoreHandler::CloseTopPanel);
    t.Op("StoreButtonClick", &StoreHandler::StoreButtonClick);
    t.Op("ManageButtonClick", &StoreHandler::ManageButtonClick);
    t.Op("SkinButtonClick", &StoreHandler::SkinButtonClick);
    t.Op("BankButtonClick", &StoreHandler::BankButtonClick);
    t.Op("ProductButtonClick", &StoreHandler::ProductButtonClick);
    t.Op("FurnitureButtonClick", &StoreHandler::FurnitureButtonClick);
    t.Op("PetsButtonClick", &StoreHandler::PetsButtonClick);
    t.Op("LicenseButtonClick", &StoreHandler::LicenseButtonClick);
    t.Op("GrowthButtonClick", &StoreHandler::GrowthButtonClick);
    t.Op("AquariumButtonClick", &StoreHandler::AquariumButtonClick);
    t.Op("ShopLogoButtonClick", &StoreHandler::ShopLogoButtonClick);
    t.Op("ShopInteriorButtonClick", &StoreHandler::ShopInteriorButtonClick);
    t.Op("CashCounterButtonClick", &StoreHandler::CashCounterButtonClick);
    t.Op("AquariumSkinButtonClick", &StoreHandler::AquariumSkinButtonClick);
    // Called directly, these four accept any mix of flags and play no click, unlike most of the
    // buttons.
    t.Op("ToggleSectionPanels", &StoreHandler::ToggleSectionPanels);
    t.Op("ToggleCategoryPanels", &StoreHandler::ToggleCategoryPanels);
    t.Op("ToggleManageCategory", &StoreHandler::ToggleManageCategory);
    t.Op("ToggleSkinsCategory", &StoreHandler::ToggleSkinsCategory);
}
