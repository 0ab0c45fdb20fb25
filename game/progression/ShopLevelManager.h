#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/routines/Routine.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/model/GlobalClasses.h"

// The shop level and its sale target. Every accepted payment counts one served customer here; when
// the count reaches the level's target the shop goes up a level, the next target grows by
// customerIncrementValue and the level-up panel says what the new level brings. The same counter
// shows the tutorial's sale target of two customers.
class ShopLevelManager : public engine::Behaviour {
public:
    static constexpr int kTutorialSaleTarget = 2;

    engine::Ref<engine::ui::Text> text_shopLvl;
    engine::Ref<engine::ui::Slider> _shopLvlSlider;
    engine::Ref<engine::GameObject> panel_levelUp;
    engine::Ref<engine::ui::Text> text_levelUpShopLevel;
    std::vector<LevelUp> _levels;  // entry k for shop level k + 1
    engine::Ref<engine::GameObject> panel_newLicense;
    engine::Ref<engine::GameObject> panel_newExpansion;
    engine::Ref<engine::GameObject> panel_noRewards;
    engine::Ref<engine::GameObject> panel_saleTarget;
    engine::Ref<engine::ui::Text> text_saleTarget;
    int totalCustomersToDeal = 20;
    int customerIncrementValue = 5;
    int maxShopLevel = 10;
    int shopLevel = 1;
    int customersDealt = 0;
    int customersToDeal = 0;

    static inline engine::Event<> a_OnUpdateShopLevel;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    void UpdateShopLevel();
    void AssignSaleTarget();
    void KeepPlayingBtnClick();
    void SaveGameData();
    void InitShopLevel();
    void UpdateSaleTarget();
    void ShopLevelComplete();

    // Takes the saved level (or starts level 1) and applies any customer served before that; what
    // the start-up routine does after its wait.
    void SetUpShopLevel();
    bool levelSetUp() const { return levelSetUp_; }
    int pendingCustomers() const { return pendingCustomers_; }

private:
    engine::Routine StartShopLevel();
    void AnimateSlider(float to);
    void ShowLevel(const std::string& text);
    void CountServed();

    bool levelSetUp_ = false;
    int pendingCustomers_ = 0;  // served before the level was set up
    engine::tween::TweenHandle sliderTween_;
};
