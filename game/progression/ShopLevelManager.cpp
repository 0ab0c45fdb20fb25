/*
 * Counts served customers, raises the shop level when the count reaches the target, and shows both
 * on the slider, the labels and the level-up panel. The a_OnUpdateShopLevel event leads through
 * UpdateShopLevel, CountServed and UpdateSaleTarget to ShopLevelComplete. Until SetUpShopLevel has
 * run, customers are only tallied in pendingCustomers_, and the set-up then replays them. The
 * working numbers live in the component's own fields; a new level goes to DataHandler::_shopLevel
 * at once, while the counts are handed over in SaveGameData.
 */
#include "game/progression/ShopLevelManager.h"

#include <algorithm>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "engine/core/GameObject.h"
#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "game/audio/AudioManager.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/progression/ModalPanels.h"
#include "game/save/DataHandler.h"
#include "game/save/SaveDataHandler.h"
#include "game/tutorial/TutorialManager.h"

namespace {

void SetShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

void SetText(const engine::Ref<engine::ui::Text>& t, const std::string& s) {
    if (t) t->text = s;
}

}  // namespace

void ShopLevelManager::OnEnable() {
    a_OnUpdateShopLevel.Add(this, &ShopLevelManager::UpdateShopLevel);
    SaveDataHandler::a_OnSaveGameData.Add(this, &ShopLevelManager::SaveGameData);
}

void ShopLevelManager::OnDisable() {
    a_OnUpdateShopLevel.Remove(this, &ShopLevelManager::UpdateShopLevel);
    SaveDataHandler::a_OnSaveGameData.Remove(this, &ShopLevelManager::SaveGameData);
    // A manager disabled with its panel up would otherwise stay in the open set of ModalPanels and
    // keep menu mode on.
    ModalPanels::Show(world(), this, false);
}

void ShopLevelManager::Start() { engine::StartCoroutine(this, StartShopLevel()); }

engine::Routine ShopLevelManager::StartShopLevel() {
    co_await *MyHelper::GetWait(2.0f);  // the level records are loaded by then
    SetUpShopLevel();
}

void ShopLevelManager::Update() {
    if (panel_levelUp && panel_levelUp->activeInHierarchy() && engine::VirtualInput::GetButtonDown("MenuCancel"))
        KeepPlayingBtnClick();
}

void ShopLevelManager::SetUpShopLevel() {
    // Both the start-up routine and SaveGameData come here. The flag lets only the first through,
    // so a later call cannot load the record over progress made since.
    if (levelSetUp_) return;
    levelSetUp_ = true;
    // std::clamp needs an upper bound that is not below the lower one, so a maxShopLevel of 0 or
    // less is taken as 1.
    const int top = std::max(maxShopLevel, 1);
    if (std::shared_ptr<ShopLevel> saved = DataHandler::_shopLevel) {
        // A hand-edited or damaged record must not leave a level without a target (every customer
        // would level the shop up) or outside the levels there are.
        const int level = std::clamp(saved->shopLevel, 1, top);
        if (level != saved->shopLevel)
            spdlog::warn("level: the saved shop level {} is outside 1..{}; it is level {} instead", saved->shopLevel,
                         top, level);
        saved->shopLevel = level;
        if (saved->totalCustomersToDeal < 1) {
            // Rebuilds the target as if each earlier level had raised it once: with the defaults
            // 20 and 5, level 3 counts to 20 + 2 * 5 = 30, the same number ShopLevelComplete
            // reaches step by step. The floor of 1 holds even if the authored numbers are not
            // positive.
            const int target = std::max(totalCustomersToDeal + (level - 1) * customerIncrementValue, 1);
            spdlog::warn("level: the saved sale target is {}; level {} counts to {} instead",
                         saved->totalCustomersToDeal, level, target);
            saved->totalCustomersToDeal = target;
            saved->sliderMaxVal = static_cast<float>(target);
        }
        saved->customersDealt = std::max(saved->customersDealt, 0);
        shopLevel = saved->shopLevel;
    } else {
        DataHandler::_shopLevel = std::make_shared<ShopLevel>(1, static_cast<float>(totalCustomersToDeal), 0,
                                                              totalCustomersToDeal, customersDealt);
    }
    customersToDeal = DataHandler::_shopLevel->totalCustomersToDeal;
    // Has to come before the pending customers are counted: below the maximum level it copies
    // customersDealt from the record, which would wipe out any counted earlier.
    InitShopLevel();
    // Customers paid for before the level was known count now, one by one, each with its level check.
    const int pending = std::exchange(pendingCustomers_, 0);
    // Example: level 1 with target 20, 19 saved and 3 pending. The first makes 20 and levels the
    // shop up, the count restarts at 0, and the other two leave 2 towards the new target of 25.
    if (pending > 0) {
        spdlog::info("level: {} customer(s) served before the shop level was set up; counting them now", pending);
        for (int i = 0; i < pending; ++i) CountServed();
    }
}

void ShopLevelManager::InitShopLevel() {
    const std::shared_ptr<ShopLevel> record = DataHandler::_shopLevel;
    // The stored maximum flag wins over the record's level. The bar is then shown as 1 of 1, full,
    // instead of as a customer count.
    if (PrefKeys::IsShopMax() == 1) {
        shopLevel = maxShopLevel;
        if (auto* s = _shopLvlSlider.get()) {
            s->maxValue = 1.0f;
            s->SetValue(1.0f);
        }
        ShowLevel("SHOP LVL MAX");
        return;
    }
    if (!record) return;
    ShowLevel("SHOP LVL " + std::to_string(record->shopLevel));
    if (auto* s = _shopLvlSlider.get()) {
        s->maxValue = static_cast<float>(record->totalCustomersToDeal);
        s->SetValue(static_cast<float>(record->customersDealt));
    }
    customersDealt = record->customersDealt;
    customersToDeal = record->totalCustomersToDeal;
}

void ShopLevelManager::ShowLevel(const std::string& text) {
    SetText(text_shopLvl, text);
    SetText(text_levelUpShopLevel, text);
}

void ShopLevelManager::AnimateSlider(float to) {
    engine::ui::Slider* s = _shopLvlSlider.get();
    if (!s) return;
    // Stopping the running tween keeps two of them from writing the slider at once. The new one
    // starts from the value shown, so customers in quick succession do not make the bar jump.
    sliderTween_.Kill();
    // The callback outlives this call by up to 0.3 seconds, so it holds a Ref and tests it each
    // time instead of using the raw pointer.
    engine::Ref<engine::ui::Slider> ref(s);
    sliderTween_ = engine::tween::Value(s->value(), to, 0.3f, [ref](float v) {
        if (ref) ref->SetValue(v);
    }, s->gameObject());
}

void ShopLevelManager::UpdateShopLevel() {
    // Counted before the set-up check so that pending customers are included; CountServed leaves
    // this number alone, or the replay would count them twice.
    PrefKeys::CheckoutsPerformed(PrefKeys::CheckoutsPerformed() + 1);
    if (!levelSetUp_) {
        ++pendingCustomers_;
        return;
    }
    CountServed();
}

void ShopLevelManager::CountServed() {
    ++customersDealt;
    AnimateSlider(static_cast<float>(customersDealt));
    // Comes last because a level-up in here resets the count and replaces the slider animation
    // just started.
    UpdateSaleTarget();
}

void ShopLevelManager::UpdateSaleTarget() {
    // At or above, not equal: if the count is already past two when the tutorial reaches this
    // step, the next customer still completes it.
    if (TutorialManager::IsWaitingAt(TutorialStep::ServeTwoCustomers) && customersDealt >= kTutorialSaleTarget)
        TutorialManager::RaiseStepComplete();
    SetText(text_saleTarget, std::to_string(customersDealt) + " / " + std::to_string(kTutorialSaleTarget));
    if (customersDealt >= customersToDeal) ShopLevelComplete();
}

void ShopLevelManager::AssignSaleTarget() {
    SetShown(panel_saleTarget, true);
    SetText(text_saleTarget, std::to_string(customersDealt) + " / " + std::to_string(kTutorialSaleTarget));
}

void ShopLevelManager::ShopLevelComplete() {
    // The count is not reset on reaching the top level, so UpdateSaleTarget can call this again
    // for later customers. Without the return the level would pass maxShopLevel and the panel
    // would open again.
    if (shopLevel >= maxShopLevel) return;
    ++shopLevel;
    if (DataHandler::_shopLevel) DataHandler::_shopLevel->shopLevel = shopLevel;
    if (shopLevel < maxShopLevel) {
        customersDealt = 0;
        customersToDeal += customerIncrementValue;
        SetText(text_saleTarget, "0 / " + std::to_string(customersToDeal));
        AnimateSlider(0.0f);
        if (_shopLvlSlider) _shopLvlSlider->maxValue = static_cast<float>(customersToDeal);
        ShowLevel("LEVEL " + std::to_string(shopLevel));
    } else {
        PrefKeys::IsShopMax(1);
        shopLevel = maxShopLevel;
        // CountServed has just started an animation towards the customer count; left running, it
        // would go on writing over the full bar.
        sliderTween_.Kill();
        if (auto* s = _shopLvlSlider.get()) {
            s->maxValue = 1.0f;
            s->SetValue(1.0f);
        }
        ShowLevel("SHOP LVL MAX");
    }
    // Rows count from 0, so reaching level 2 reads entry 1. A row without rewards and a missing
    // row both end at panel_noRewards, but only the missing one is logged.
    const int index = shopLevel - 1;
    if (index >= 0 && index < static_cast<int>(_levels.size()) && _levels[static_cast<std::size_t>(index)].haveRewards) {
        const LevelUp& row = _levels[static_cast<std::size_t>(index)];
        if (row.haveNewLicense) SetShown(panel_newLicense, true);
        if (row.haveNewExpansion) SetShown(panel_newExpansion, true);
    } else {
        if (index >= static_cast<int>(_levels.size()))
            spdlog::warn("level: no level-up row for shop level {}; the panel shows no rewards", shopLevel);
        SetShown(panel_noRewards, true);
    }
    SetShown(panel_levelUp, true);
    SetShown(panel_saleTarget, false);
    // The key is this component, as in KeepPlayingBtnClick and OnDisable; closing under another
    // key would leave the panel counted as open.
    ModalPanels::Show(world(), this, true);
}

void ShopLevelManager::KeepPlayingBtnClick() {
    SetShown(panel_levelUp, false);
    // ShopLevelComplete only switches reward panels on, so all three are hidden here whichever was
    // shown; one left on would turn up again at the next level-up.
    SetShown(panel_newLicense, false);
    SetShown(panel_newExpansion, false);
    SetShown(panel_noRewards, false);
    ModalPanels::Show(world(), this, false);
    if (!AudioManager::a_OnPlayButtonClick.empty()) AudioManager::a_OnPlayButtonClick.Raise();
}

void ShopLevelManager::SaveGameData() {
    // A pause before the start-up wait is over saves the real level, not the unset one.
    SetUpShopLevel();
    // Built from the working fields, not from DataHandler::_shopLevel, whose counts fall behind as
    // customers are served.
    DataHandler::SaveStoreLevelToJSON(ShopLevel(shopLevel, static_cast<float>(customersToDeal), customersDealt,
                                                customersToDeal, customersDealt));
}

PETSHOP_REFLECT(ShopLevelManager) {
    t.Field("text_shopLvl", &ShopLevelManager::text_shopLvl).Required();
    t.Field("_shopLvlSlider", &ShopLevelManager::_shopLvlSlider).Required();
    t.Field("panel_levelUp", &ShopLevelManager::panel_levelUp).Required();
    t.Field("text_levelUpShopLevel", &ShopLevelManager::text_levelUpShopLevel).Required();
    t.Field("_levels", &ShopLevelManager::_levels);
    t.Field("panel_newLicense", &ShopLevelManager::panel_newLicense).Required();
    t.Field("panel_newExpansion", &ShopLevelManager::panel_newExpansion).Required();
    t.Field("panel_noRewards", &ShopLevelManager::panel_noRewards).Required();
    t.Field("panel_saleTarget", &ShopLevelManager::panel_saleTarget).Required();
    t.Field("text_saleTarget", &ShopLevelManager::text_saleTarget).Required();
    t.Field("totalCustomersToDeal", &ShopLevelManager::totalCustomersToDeal);
    t.Field("customerIncrementValue", &ShopLevelManager::customerIncrementValue);
    t.Field("maxShopLevel", &ShopLevelManager::maxShopLevel);
    t.Field("shopLevel", &ShopLevelManager::shopLevel);
    t.Field("customersDealt", &ShopLevelManager::customersDealt);
    t.Field("customersToDeal", &ShopLevelManager::customersToDeal);
    t.Property("levelSetUp", [](const ShopLevelManager& m) { return m.levelSetUp(); });
    t.Property("pendingCustomers", [](const ShopLevelManager& m) { return m.pendingCustomers(); });
    t.Op("UpdateShopLevel", &ShopLevelManager::UpdateShopLevel);
    t.Op("AssignSaleTarget", &ShopLevelManager::AssignSaleTarget);
    t.Op("KeepPlayingBtnClick", &ShopLevelManager::KeepPlayingBtnClick);
    t.Op("SaveGameData", &ShopLevelManager::SaveGameData);
    // Goes through the event instead of calling the method, so it reaches a manager only while
    // that manager is enabled and subscribed.
    t.StaticOp("RaiseUpdateShopLevel", +[] { ShopLevelManager::a_OnUpdateShopLevel.Raise(); });
}
