#pragma once
#include "engine/core/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

class ItemScriptable;

// The price panel for the product whose tag the player used (MyHelper._itemScriptable): its
// picture, name, cost and market price, the price slider with held + and − buttons in cents, the
// profit line, and the booster bought with profit tokens. The working values are rebuilt from the
// product's definition every time the panel opens; Save writes them back, tells the tags and the
// price tables, and stores the definition in "ShelfPrices".
//
// While it is open the panel has the pointer (PanelFocus). Keys: Submit (Enter) saves, Cancel (Esc)
// closes the topmost pop-up or the panel, holding Left / Right (the Horizontal axis) holds − / +.
class ItemPriceHandler : public engine::Behaviour {
public:
    engine::Ref<engine::ui::Image> image_item;
    engine::Ref<engine::ui::Text> text_itemName;
    engine::Ref<engine::ui::Text> text_itemCost;
    engine::Ref<engine::ui::Text> text_profit;
    engine::Ref<engine::ui::Text> text_price;
    engine::Ref<engine::GameObject> setPriceBtn;
    engine::Ref<engine::ui::Slider> _slider;
    engine::Ref<engine::ui::Slider> _sliderBooster;
    engine::Ref<engine::GameObject> btn_increaseProfit;
    engine::Ref<engine::GameObject> btn_decreaseProfit;
    engine::Ref<engine::ui::Text> text_marketPrice;
    engine::Ref<engine::GameObject> panel_booster;
    engine::Ref<engine::GameObject> boosterBtn;
    engine::Ref<engine::GameObject> exitBoosterBtn;
    engine::Ref<engine::GameObject> boosterMultiplyierBtn;
    engine::Ref<engine::ui::Button> btn_boosterMultiplier;
    engine::Ref<engine::ui::Text> text_boosterMultiplyier;
    engine::Ref<engine::ui::Text> text_effectiveItems;
    engine::Ref<engine::ui::Text> text_profitMultiplier;
    engine::Ref<engine::ui::Text> text_priceMultiplier;
    engine::Ref<engine::ui::Text> text_currentBoosterMultiplier;
    engine::Ref<engine::GameObject> panel_notEnoughTokens;

    float profit = 0.0f;
    float price = 0.0f;
    float actualPrice = 0.0f;  // the product's cost
    float currentSliderValue = 0.0f;
    float profitMultiplier = 0.0f;
    float priceMultiplier = 0.0f;
    float currentBoosterMultiplier = 0.0f;
    bool IsProfitBoosted = false;
    bool UseBooster = false;
    bool doUpdateStats = false;  // slider callbacks count only while true

    // Seconds between two steps of a held + or −.
    static constexpr float kRepeatSeconds = 0.01f;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void SetItemStats();
    void SetBoosterStats();
    void EnableBoosterProperties();

    void OnValueChanged(float value);
    void OnValueChangedBooster(float value);
    void ToggleIncreasePrice(bool pressed);
    void ToggleDecreasePrice(bool pressed);
    void IncreasePrice();
    void DecreasePrice();
    void SaveValues();

    void BoostProfitBtnClick();
    void UseBoosterBtnClick();
    void ExitBoosterBtnClick();
    void BoostMultiplierBtnClick();
    void PlayButtonClickEffect();

    // The close control and Esc: the not-enough-tokens pop-up, else the booster offer, else the
    // panel. A multiplier bought in this opening is saved on the way out, so no token is spent
    // for nothing.
    void ClosePanel();

private:
    ItemScriptable* Product() const;
    void SetPrice(float value);
    void ShowBoosterMode(bool on);
    int heldStep_ = 0;        // +1 while Right is held, −1 while Left is held
    bool boughtUnsaved_ = false;
    bool focused_ = false;
};
