/*
 * Shows a spinning gift box once the tutorial is complete, and takes it away for a while after its
 * reward. The player entering the trigger registers ResetStats for the reward event and opens the
 * offer panel. When that event calls ResetStats, the box is hidden and the countdown starts;
 * Update runs it down and calls ShowGiftBox again.
 */
#include "game/rewards/GiftBox.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/reflect/Reflect.h"
#include "engine/tween/Tween.h"
#include "game/hud/UIManager.h"
#include "game/model/PrefKeys.h"
#include "game/tutorial/TutorialManager.h"

// Covers a tutorial that finishes while the box is enabled; Start covers one that was already
// complete.
void GiftBox::OnEnable() { TutorialManager::a_OnShowGiftBoxes.Add(this, &GiftBox::ShowGiftBox); }

void GiftBox::OnDisable() { TutorialManager::a_OnShowGiftBoxes.Remove(this, &GiftBox::ShowGiftBox); }

void GiftBox::Start() {
    if (PrefKeys::IsTutorialComplete() == 1) ShowGiftBox();
    if (engine::GameObject* spin = tweenTransform.get()) {
        // Linear, so the turn never slows down where one loop meets the next.
        engine::tween::LocalRotate(spin->transform(), {0.0f, 360.0f, 0.0f}, 2.0f, engine::tween::RotateMode::FastBeyond360)
            .SetEase(engine::tween::Ease::Linear)
            .SetLoops(-1, engine::tween::LoopType::Restart);
    }
}

void GiftBox::Update() {
    if (!startTimerFlag) return;
    _timer -= engine::Time::deltaTime;
    // The flag is cleared so that the box is shown once per countdown. With a _delay of 0 it comes
    // back on the next Update.
    if (_timer <= 0.0f) {
        startTimerFlag = false;
        _timer = 0.0f;
        ShowGiftBox();
    }
}

void GiftBox::OnTriggerEnter(engine::Collider* other) {
    if (!other || !other->CompareTag("Player")) return;
    // Registered before the panel opens, so the reward finds this box. Walking in does not hide
    // the box or start the countdown.
    UIManager::a_OnGiftBoxReward.Assign(this, &GiftBox::ResetStats);
    if (!UIManager::a_OnToggleGBRewardPanel.empty()) UIManager::a_OnToggleGBRewardPanel.Raise(true);
    // The offer is to be clicked; the player may still walk on (into another box, or away).
    if (auto* input = world()->FindSystem<engine::InputSystem>()) input->ReleaseMouse();
}

void GiftBox::ShowGiftBox() {
    if (engine::Collider* c = _collider.get()) c->SetEnabled(true);
    if (engine::GameObject* root = _root.get()) root->SetActive(true);
}

void GiftBox::ResetStats() {
    _timer = _delay;
    // The collider goes off along with the visible box, or the player could trigger the offer at
    // an empty spot.
    if (engine::Collider* c = _collider.get()) c->SetEnabled(false);
    if (engine::GameObject* root = _root.get()) root->SetActive(false);
    startTimerFlag = true;
}

PETSHOP_REFLECT(GiftBox) {
    t.Field("_root", &GiftBox::_root).Required();
    t.Field("_collider", &GiftBox::_collider).Required();
    t.Field("tweenTransform", &GiftBox::tweenTransform).Required();
    t.Field("_delay", &GiftBox::_delay);
    t.Field("_timer", &GiftBox::_timer);
    t.Field("startTimerFlag", &GiftBox::startTimerFlag);
    t.Op("ShowGiftBox", &GiftBox::ShowGiftBox);
    t.Op("ResetStats", &GiftBox::ResetStats);
}
