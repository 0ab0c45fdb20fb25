/*
 * Runs one panel for all products: opening copies the chosen product's definition into working
 * values, the controls change those, Update draws them each frame, and SaveValues writes them back
 * and hides the panel. doUpdateStats is raised only after that copying, so moving the sliders to
 * their starting places does not count as input. Booster mode holds the price at the top of the
 * slider and previews the profit times a multiplier. Buying the multiplier marks the definition at
 * once, while the price waits for SaveValues.
 */
#include "game/pricing/ItemPriceHandler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/glm.hpp>
#include <spdlog/spdlog.h>

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "game/audio/AudioManager.h"
#include "game/hud/UIManager.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/player/PanelFocus.h"
#include "game/pricing/PriceFormat.h"
#include "game/pricing/ShelfPrices.h"
#include "game/stock/ShelfSpawner.h"
#include "game/tutorial/TutorialManager.h"

namespace {

constexpr glm::vec4 kLossColor{1.0f, 0.0f, 0.0f, 1.0f};
constexpr glm::vec4 kGainColor{0.0f, 1.0f, 0.0f, 1.0f};

// An unset reference is skipped, so the panel runs without that part.
void Show(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

// Switches the text's whole object, so whatever else sits on or under it goes with it.
void Show(const engine::Ref<engine::ui::Text>& text, bool on) {
    if (text) text->gameObject()->SetActive(on);
}

// Asks for activeInHierarchy, so a button that is on but sits under a hidden parent counts as not
// shown.
bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }

void Write(const engine::Ref<engine::ui::Text>& text, std::string value) {
    if (text) text->text = std::move(value);
}

float Cents(float value) { return PriceFormat::RoundToCents(value); }

// The two tutorial steps that a saved price completes; outside them SaveValues reports nothing to
// the tutorial.
bool IsPriceSet() {
    return TutorialManager::IsWaitingAt(TutorialStep::SaveFirstPrice) ||
           TutorialManager::IsWaitingAt(TutorialStep::SaveDeliveredPrice);
}

// Raises the event only when it has listeners.
template <class E>
void RaiseIfHeard(E& event) {
    if (!event.empty()) event.Raise();
}

}  // namespace

// Read afresh on each call and null when no product is chosen, so callers test it before use.
ItemScriptable* ItemPriceHandler::Product() const { return MyHelper::_itemScriptable.get(); }

void ItemPriceHandler::OnEnable() {
    // Taken before the product check, so an empty panel holds the controls too; focused_ lets
    // OnDisable give back exactly what was taken.
    if (!focused_) {
        PanelFocus::SetPanelOpen(*world(), this, true);
        focused_ = true;
    }
    heldStep_ = 0;
    boughtUnsaved_ = false;
    // Leaving here keeps doUpdateStats false, so Update, the slider callbacks and SaveValues all
    // do nothing.
    if (!Product()) {
        spdlog::warn("pricing: the price panel opened with no product chosen; it shows nothing until a price tag is used");
        return;
    }
    SetItemStats();
    doUpdateStats = true;
}

void ItemPriceHandler::OnDisable() {
    doUpdateStats = false;
    // Delayed calls outlive a disabled behaviour: a held + must not keep stepping a closed panel.
    engine::CancelInvoke(this);
    heldStep_ = 0;
    if (focused_) {
        PanelFocus::SetPanelOpen(*world(), this, false);
        focused_ = false;
    }
}

void ItemPriceHandler::SetItemStats() {
    ItemScriptable* def = Product();
    if (!def || !_slider) return;
    // The range comes first, so the value is set against this product's maximum and not the
    // previous product's.
    _slider->maxValue = def->sliderMaxValue;
    price = def->itemPrice;
    _slider->SetValue(def->itemPrice);
    currentSliderValue = def->itemPrice;
    actualPrice = def->itemCost;
    if (image_item) image_item->sprite = def->sprite_item;
    Write(text_itemName, def->ItemName);
    Write(text_itemCost, "COST: " + PriceFormat::Dollars(def->itemCost));
    Write(text_marketPrice, "MARKET PRICE: " + PriceFormat::Dollars(def->marketPrice));
    // Written after SetValue, so the stored profit and price stand whatever a slider callback
    // worked out.
    profit = def->itemProfit;
    price = def->itemPrice;
    SetBoosterStats();
}

void ItemPriceHandler::ShowBoosterMode(bool on) {
    Show(boosterBtn, !on);
    Show(boosterMultiplyierBtn, on);
    if (_sliderBooster) _sliderBooster->interactable = on;
}

// Picks one of three states from the definition's two flags: multiplier bought, booster entered
// but nothing bought, or no booster.
void ItemPriceHandler::SetBoosterStats() {
    ItemScriptable* def = Product();
    if (!def || !_sliderBooster) return;
    currentBoosterMultiplier = def->currentBoosterMultiplier;
    Write(text_currentBoosterMultiplier,
          "Current Booster Multiplier : x" + PriceFormat::General(currentBoosterMultiplier));
    _sliderBooster->minValue = def->boosterSliderMinValue;
    // The handle waits at the new minimum while the maximum changes, and takes the product's
    // multiplier once both ends are set.
    _sliderBooster->SetValue(_sliderBooster->minValue);
    _sliderBooster->maxValue = def->boosterSliderMaxValue;
    _sliderBooster->SetValue(currentBoosterMultiplier);
    UseBooster = def->UseBooster;
    IsProfitBoosted = def->IsProfitBoosted;
    // Which of Save and leave-booster is offered is set in every case: the panel is shared by all
    // products, and one left in booster mode must not hide Save for the next.
    if (UseBooster && IsProfitBoosted) {
        ShowBoosterMode(true);
        // An owned multiplier can only be raised, so the button stays off while the slider is not
        // above it.
        if (btn_boosterMultiplier) btn_boosterMultiplier->interactable = _sliderBooster->value() > currentBoosterMultiplier;
        Write(text_effectiveItems, std::to_string(def->effectiveItems));
        Show(setPriceBtn, true);
        Show(exitBoosterBtn, false);
        EnableBoosterProperties();
    } else if (UseBooster) {
        ShowBoosterMode(true);
        if (btn_boosterMultiplier) btn_boosterMultiplier->interactable = true;
        Write(text_boosterMultiplyier, PriceFormat::General(_sliderBooster->value()));
        // Nothing is bought yet, so leaving the booster is offered in place of Save.
        Show(setPriceBtn, false);
        Show(exitBoosterBtn, true);
        // Booster mode prices at the top of the range, as when it was entered.
        EnableBoosterProperties();
    } else {
        // Puts back each control that booster mode changes, since the panel's objects keep their
        // state from one opening to the next.
        ShowBoosterMode(false);
        _sliderBooster->minValue = def->boosterSliderMinValue;
        if (_slider) _slider->interactable = true;
        Show(btn_increaseProfit, true);
        Show(btn_decreaseProfit, true);
        Show(text_profitMultiplier, false);
        Show(text_priceMultiplier, false);
        Write(text_effectiveItems, "0");
        Show(setPriceBtn, true);
        Show(exitBoosterBtn, false);
    }
    // Pop-ups left open at the last close are not carried over to this product.
    Show(panel_booster, false);
    Show(panel_notEnoughTokens, false);
}

// Works the figures out itself, because OnValueChanged and OnValueChangedBooster ignore calls
// while the panel is being filled. With a slider maximum of 5.00, a cost of 2.00 and a multiplier
// of 2, the profit is 3.00, the boosted profit 6.00 and the boosted price 6.00 + 5.00 = 11.00.
void ItemPriceHandler::EnableBoosterProperties() {
    ItemScriptable* def = Product();
    if (!def || !_slider || !_sliderBooster) return;
    _slider->interactable = false;
    _slider->SetValue(_slider->maxValue);
    Show(btn_increaseProfit, false);
    Show(btn_decreaseProfit, false);
    // Read back from the slider, so the price agrees with what the slider shows.
    const float value = Cents(_slider->value());
    currentSliderValue = value;
    profit = Cents(value - actualPrice);
    price = value;
    _sliderBooster->interactable = true;
    const float multiplier = _sliderBooster->value();
    profitMultiplier = Cents(profit * multiplier);
    priceMultiplier = Cents(profit * multiplier + price);
    Show(text_profitMultiplier, true);
    Show(text_priceMultiplier, true);
    Write(text_effectiveItems, std::to_string(def->effectiveItems));
    Write(text_boosterMultiplyier, PriceFormat::General(multiplier));
}

void ItemPriceHandler::Update() {
    if (!doUpdateStats) return;
    if (text_profit) {
        text_profit->text = "PROFIT: " + PriceFormat::Dollars(profit);
        // Selling at cost loses nothing: only a loss is red.
        text_profit->color = profit < 0.0f ? kLossColor : kGainColor;
    }
    Write(text_price, "PRICE: " + PriceFormat::Dollars(currentSliderValue));
    // This is the slider's multiplier, bought or not, so the two lines below are a preview while
    // the player drags.
    const float multiplier = _sliderBooster ? _sliderBooster->value() : 0.0f;
    Write(text_profitMultiplier,
          "x " + PriceFormat::General(multiplier) + " = " + PriceFormat::Dollars(profitMultiplier));
    Write(text_priceMultiplier, "+ " + PriceFormat::Fixed2(profitMultiplier) + " = " + PriceFormat::Dollars(priceMultiplier));

    using engine::VirtualInput;
    // Cancel is tested first and ends the frame's work, since the panel may be hidden by now.
    if (VirtualInput::GetButtonDown("Cancel")) {
        ClosePanel();
        return;
    }
    const bool popUp = Shown(panel_booster) || Shown(panel_notEnoughTokens);
    // Enter works only while Save is on offer: not under a pop-up, and not in booster mode before
    // a multiplier is bought.
    if (!popUp && VirtualInput::GetButtonDown("Submit") && Shown(setPriceBtn)) {
        SaveValues();
        return;
    }
    // Left and Right hold − and + like the on-screen buttons, while those are offered.
    int want = 0;
    // Past 0.5 counts as held: 0.6 gives 1, −0.6 gives −1 and 0.5 gives 0. Under a pop-up, or with
    // the buttons hidden, want stays 0 and a step already held is released below.
    if (!popUp && Shown(btn_increaseProfit)) {
        const float h = VirtualInput::GetAxis("Horizontal");
        want = h > 0.5f ? 1 : h < -0.5f ? -1 : 0;
    }
    // Acts on a change only, so a held key does not restart its repeat every frame. Going straight
    // from Right to Left stops + before − starts.
    if (want != heldStep_) {
        if (heldStep_ > 0) ToggleIncreasePrice(false);
        if (heldStep_ < 0) ToggleDecreasePrice(false);
        heldStep_ = want;
        if (want > 0) ToggleIncreasePrice(true);
        if (want < 0) ToggleDecreasePrice(true);
    }
}

void ItemPriceHandler::OnValueChanged(float value) {
    if (!doUpdateStats) return;
    // Dragging lands between cents; prices are kept in whole cents.
    value = Cents(value);
    // With a cost of 3.00, a drag to 4.567 gives a price of 4.57 and a profit of 1.57.
    currentSliderValue = value;
    profit = Cents(value - actualPrice);
    price = value;
}

void ItemPriceHandler::OnValueChangedBooster(float value) {
    if (!doUpdateStats || !UseBooster) return;
    // With no multiplier owned (0) the button is on. With 2 owned it is off at 2 or below and on
    // again at 2.5.
    if (btn_boosterMultiplier)
        btn_boosterMultiplier->interactable = !(currentBoosterMultiplier > 0.0f && value <= currentBoosterMultiplier);
    Write(text_boosterMultiplyier, PriceFormat::General(value));
    // Changes the preview only; profit and price keep their unboosted values, which SaveValues
    // starts from.
    profitMultiplier = Cents(profit * value);
    priceMultiplier = Cents(profit * value + price);
}

void ItemPriceHandler::ToggleIncreasePrice(bool pressed) {
    // Cancelled on a press as well as on a release, so two presses in a row cannot leave two
    // repeats running.
    engine::CancelInvoke(this, "IncreasePrice");
    if (!pressed || !doUpdateStats) return;
    // The first step is taken at once, so a short tap moves the price by one cent; the repeat then
    // starts after kRepeatSeconds.
    IncreasePrice();
    engine::InvokeRepeating(this, "IncreasePrice", kRepeatSeconds, kRepeatSeconds);
}

void ItemPriceHandler::ToggleDecreasePrice(bool pressed) {
    engine::CancelInvoke(this, "DecreasePrice");
    if (!pressed || !doUpdateStats) return;
    DecreasePrice();
    engine::InvokeRepeating(this, "DecreasePrice", kRepeatSeconds, kRepeatSeconds);
}

// The slider follows the price here, the reverse of OnValueChanged. currentSliderValue is written
// last, so the price line shows the price asked for even if SetValue calls back.
void ItemPriceHandler::SetPrice(float value) {
    price = value;
    profit = Cents(price - actualPrice);
    if (_slider) _slider->SetValue(price);
    currentSliderValue = price;
}

void ItemPriceHandler::IncreasePrice() {
    if (!doUpdateStats || !_slider) return;
    const float top = _slider->maxValue;
    // Rounding at every step keeps float error from building up over a long hold. With a top of
    // 5.00, 4.99 goes to 5.00 and stays there.
    SetPrice(_slider->value() >= top ? top : std::min(top, Cents(price + 0.01f)));
}

void ItemPriceHandler::DecreasePrice() {
    if (!doUpdateStats || !_slider) return;
    // The same at the lower end: 0.01 goes to 0.00 and stays there. The floor is zero, not the
    // cost, so a price at a loss can be set.
    SetPrice(_slider->value() <= 0.0f ? 0.0f : std::max(0.0f, Cents(price - 0.01f)));
}

void ItemPriceHandler::SaveValues() {
    ItemScriptable* def = Product();
    if (!def || !doUpdateStats) return;
    // Uses the multiplier that was bought, not the one the slider shows now. A profit of 3.00 at a
    // price of 5.00 with multiplier 2 is saved as profit 6.00 and price 11.00; the profit must be
    // multiplied first, as the price adds the result.
    if (IsProfitBoosted) {
        profit = Cents(profit * currentBoosterMultiplier);
        price = Cents(profit + price);
    }
    def->itemPrice = price;
    def->itemProfit = profit;
    MyHelper::SetItemProfit(def->itemID, profit);
    // The tags enter the price too; a product with none on the floor still sells at this price.
    MyHelper::SetItemPrice(def->itemID, price);
    // The definition already holds the new price when the tags are told and when it is stored
    // below.
    if (!ShelfSpawner::a_OnUpdateItemPrices.empty()) ShelfSpawner::a_OnUpdateItemPrices.Raise(price, def->itemID);
    ShelfPrices::Save(*def);
    boughtUnsaved_ = false;
    if (IsPriceSet()) TutorialManager::RaiseStepComplete();
    RaiseIfHeard(AudioManager::a_OnPlayButtonClick);
    // Comes last, because hiding the panel ends this opening.
    gameObject()->SetActive(false);
}

// Only shows the offer; the product is unchanged until UseBoosterBtnClick accepts it.
void ItemPriceHandler::BoostProfitBtnClick() {
    RaiseIfHeard(AudioManager::a_OnPlayUI);
    Show(panel_booster, true);
}

void ItemPriceHandler::UseBoosterBtnClick() {
    ItemScriptable* def = Product();
    if (!def) return;
    EnableBoosterProperties();
    // Goes on the definition at once, so a panel closed now opens in booster mode the next time
    // this product is chosen.
    def->UseBooster = true;
    UseBooster = true;
    // Hiding Save also turns off the Enter key until a multiplier is bought.
    Show(setPriceBtn, false);
    Show(boosterBtn, false);
    Show(exitBoosterBtn, true);
    Show(boosterMultiplyierBtn, true);
    if (btn_boosterMultiplier) btn_boosterMultiplier->interactable = true;
    Show(panel_booster, false);
}

// Leaves booster mode, but the price stays at the top of the range, where the mode put it, until
// the player moves it.
void ItemPriceHandler::ExitBoosterBtnClick() {
    ItemScriptable* def = Product();
    if (!def) return;
    def->UseBooster = false;
    IsProfitBoosted = false;
    // Cleared before the booster slider is moved below, so OnValueChangedBooster ignores that
    // move.
    UseBooster = false;
    currentBoosterMultiplier = 0.0f;
    Show(exitBoosterBtn, false);
    Show(boosterMultiplyierBtn, false);
    Show(setPriceBtn, true);
    Show(boosterBtn, true);
    if (_sliderBooster) {
        _sliderBooster->interactable = false;
        _sliderBooster->minValue = def->boosterSliderMinValue;
        _sliderBooster->SetValue(0.0f);
    }
    if (_slider) _slider->interactable = true;
    Show(btn_increaseProfit, true);
    Show(btn_decreaseProfit, true);
    Show(text_profitMultiplier, false);
    Show(text_priceMultiplier, false);
    Write(text_effectiveItems, "0");
}

void ItemPriceHandler::BoostMultiplierBtnClick() {
    ItemScriptable* def = Product();
    if (!def || !UseBooster || !_sliderBooster) return;
    const float value = _sliderBooster->value();
    const int tokens = PrefKeys::ProfitToken();
    // A multiplier equal to the tokens held is allowed and leaves none. Too few tokens opens the
    // pop-up and changes nothing else.
    if (value > static_cast<float>(tokens)) {
        RaiseIfHeard(AudioManager::a_OnPlayUI);
        Show(panel_notEnoughTokens, true);
        return;
    }
    // The whole part of the multiplier is the charge: with 5 tokens, 3 leaves 2, and 2.5 takes 2.
    // Raising an owned multiplier is charged in full, not by the difference.
    PrefKeys::ProfitToken(tokens - static_cast<int>(std::trunc(value)));
    RaiseIfHeard(UIManager::a_OnUpdateProfitTokenOnScreen);
    // Kept on both the definition and the panel: the first serves the next opening, the second
    // SaveValues and the button's test in this one.
    def->currentBoosterMultiplier = value;
    currentBoosterMultiplier = value;
    if (btn_boosterMultiplier) btn_boosterMultiplier->interactable = false;
    Show(exitBoosterBtn, false);
    Show(setPriceBtn, true);
    def->IsProfitBoosted = true;
    IsProfitBoosted = true;
    Write(text_currentBoosterMultiplier, "Current Booster Multiplier : x" + PriceFormat::General(value));
    // Set, not added to, so buying a higher multiplier starts the count again at kBoostedUnits.
    def->effectiveItems = ShelfPrices::kBoostedUnits;
    Write(text_effectiveItems, std::to_string(def->effectiveItems));
    // The tokens are gone but the price is not saved yet; this makes ClosePanel save instead of
    // just closing.
    boughtUnsaved_ = true;
}

void ItemPriceHandler::PlayButtonClickEffect() { RaiseIfHeard(AudioManager::a_OnPlayButtonClick); }

// Each call closes one layer, so with a pop-up open over the panel it takes a second call to close
// the panel.
void ItemPriceHandler::ClosePanel() {
    if (Shown(panel_notEnoughTokens)) {
        Show(panel_notEnoughTokens, false);
        return;
    }
    if (Shown(panel_booster)) {
        Show(panel_booster, false);
        return;
    }
    // SaveValues plays the click and hides the panel itself, so nothing is left to do here.
    if (boughtUnsaved_ && doUpdateStats) {
        SaveValues();
        return;
    }
    PlayButtonClickEffect();
    gameObject()->SetActive(false);
}

// The references are registered as Required, yet the methods still test them before use.
PETSHOP_REFLECT(ItemPriceHandler) {
    t.Field("image_item", &ItemPriceHandler::image_item).Required();
    t.Field("text_itemName", &ItemPriceHandler::text_itemName).Required();
    t.Field("text_itemCost", &ItemPriceHandler::text_itemCost).Required();
    t.Field("text_profit", &ItemPriceHandler::text_profit).Required();
    t.Field("text_price", &ItemPriceHandler::text_price).Required();
    t.Field("setPriceBtn", &ItemPriceHandler::setPriceBtn).Required();
    t.Field("_slider", &ItemPriceHandler::_slider).Required();
    t.Field("_sliderBooster", &ItemPriceHandler::_sliderBooster).Required();
    t.Field("btn_increaseProfit", &ItemPriceHandler::btn_increaseProfit).Required();
    t.Field("btn_decreaseProfit", &ItemPriceHandler::btn_decreaseProfit).Required();
    t.Field("text_marketPrice", &ItemPriceHandler::text_marketPrice).Required();
    t.Field("panel_booster", &ItemPriceHandler::panel_booster).Required();
    t.Field("boosterBtn", &ItemPriceHandler::boosterBtn).Required();
    t.Field("exitBoosterBtn", &ItemPriceHandler::exitBoosterBtn).Required();
    t.Field("boosterMultiplyierBtn", &ItemPriceHandler::boosterMultiplyierBtn).Required();
    t.Field("btn_boosterMultiplier", &ItemPriceHandler::btn_boosterMultiplier).Required();
    t.Field("text_boosterMultiplyier", &ItemPriceHandler::text_boosterMultiplyier).Required();
    t.Field("text_effectiveItems", &ItemPriceHandler::text_effectiveItems).Required();
    t.Field("text_profitMultiplier", &ItemPriceHandler::text_profitMultiplier).Required();
    t.Field("text_priceMultiplier", &ItemPriceHandler::text_priceMultiplier).Required();
    t.Field("text_currentBoosterMultiplier", &ItemPriceHandler::text_currentBoosterMultiplier).Required();
    t.Field("panel_notEnoughTokens", &ItemPriceHandler::panel_notEnoughTokens).Required();
    // The working values are registered too, but an opening with a product overwrites them from
    // its definition.
    t.Field("profit", &ItemPriceHandler::profit);
    t.Field("price", &ItemPriceHandler::price);
    t.Field("actualPrice", &ItemPriceHandler::actualPrice);
    t.Field("currentSliderValue", &ItemPriceHandler::currentSliderValue);
    t.Field("profitMultiplier", &ItemPriceHandler::profitMultiplier);
    t.Field("priceMultiplier", &ItemPriceHandler::priceMultiplier);
    t.Field("currentBoosterMultiplier", &ItemPriceHandler::currentBoosterMultiplier);
    t.Field("IsProfitBoosted", &ItemPriceHandler::IsProfitBoosted);
    t.Field("UseBooster", &ItemPriceHandler::UseBooster);
    t.Field("doUpdateStats", &ItemPriceHandler::doUpdateStats);
    t.Op("SetItemStats", &ItemPriceHandler::SetItemStats);
    t.Op("SetBoosterStats", &ItemPriceHandler::SetBoosterStats);
    t.Op("EnableBoosterProperties", &ItemPriceHandler::EnableBoosterProperties);
    t.Op("OnValueChanged", &ItemPriceHandler::OnValueChanged);
    t.Op("OnValueChangedBooster", &ItemPriceHandler::OnValueChangedBooster);
    t.Op("ToggleIncreasePrice", &ItemPriceHandler::ToggleIncreasePrice);
    t.Op("ToggleDecreasePrice", &ItemPriceHandler::ToggleDecreasePrice);
    // The held buttons pass these same two names to InvokeRepeating and CancelInvoke as strings,
    // so a rename has to cover both places.
    t.Op("IncreasePrice", &ItemPriceHandler::IncreasePrice);
    t.Op("DecreasePrice", &ItemPriceHandler::DecreasePrice);
    t.Op("SaveValues", &ItemPriceHandler::SaveValues);
    t.Op("BoostProfitBtnClick", &ItemPriceHandler::BoostProfitBtnClick);
    t.Op("UseBoosterBtnClick", &ItemPriceHandler::UseBoosterBtnClick);
    t.Op("ExitBoosterBtnClick", &ItemPriceHandler::ExitBoosterBtnClick);
    t.Op("BoostMultiplierBtnClick", &ItemPriceHandler::BoostMultiplierBtnClick);
    t.Op("PlayButtonClickEffect", &ItemPriceHandler::PlayButtonClickEffect);
    t.Op("ClosePanel", &ItemPriceHandler::ClosePanel);
}
