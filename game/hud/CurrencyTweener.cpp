/*
 * Plays the flight of cash and token icons into their counters when one of two static events is
 * raised. Start records where the icons rest, and each later Run puts them back there before
 * queuing a pop, a move and a shrink per icon. Cash and tokens share the same code and the running
 * _delay, but have their own icons, resting places and target. Enabling and disabling subscribe
 * and unsubscribe the two handlers.
 */
#include "game/hud/CurrencyTweener.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/reflect/Reflect.h"
#include "engine/tween/Tween.h"
#include "game/audio/AudioManager.h"

void CurrencyTweener::OnEnable() {
    a_OnTweenCash.Add(this, &CurrencyTweener::TweenCash);
    a_OnTweenProfitToken.Add(this, &CurrencyTweener::TweenProfitToken);
}

void CurrencyTweener::OnDisable() {
    a_OnTweenCash.Remove(this, &CurrencyTweener::TweenCash);
    a_OnTweenProfitToken.Remove(this, &CurrencyTweener::TweenProfitToken);
}

void CurrencyTweener::Start() {
    SetCash();
    SetProfitToken();
}

void CurrencyTweener::Record(const std::vector<engine::Ref<engine::ui::RectTransform>>& icons, std::vector<glm::vec3>& at) {
    if (icons.size() > kMaxIcons)
        spdlog::warn("currency tweener: {} icons are set; only the first {} fly", icons.size(), kMaxIcons);
    // Sized to the limit and not to the icon count, so Run can index it for each icon it flies. An
    // unset icon leaves its entry as it was.
    at.resize(kMaxIcons);
    for (std::size_t i = 0; i < icons.size() && i < kMaxIcons; ++i) {
        engine::ui::RectTransform* icon = icons[i].get();
        if (!icon) continue;
        icon->ForceUpdate();  // its resting place is where the layout puts it, not where it was made
        // Kept under the icon's parent: the HUD rides on the player, so a world position goes stale
        // as soon as the player walks or turns.
        at[i] = icon->transform()->localPosition();
    }
}

void CurrencyTweener::SetCash() { Record(rect_cash, cashInitialPos); }
void CurrencyTweener::SetProfitToken() { Record(rect_profitToken, profitTokenInitialPos); }

void CurrencyTweener::Run(const std::vector<engine::Ref<engine::ui::RectTransform>>& icons,
                          const std::vector<glm::vec3>& at, const engine::Ref<engine::ui::RectTransform>& target) {
    namespace tw = engine::tween;
    const std::size_t n = std::min<std::size_t>(icons.size(), kMaxIcons);
    // The last flight left the icons at the counter, so they go back to their places first. This
    // happens even when no target is set.
    for (std::size_t i = 0; i < n; ++i)
        if (engine::ui::RectTransform* icon = icons[i].get()) icon->transform()->SetLocalPosition(at[i]);
    // The public delay is the fixed start; _delay is the running copy that grows from icon to
    // icon.
    _delay = delay;
    if (!target) return;
    target->ForceUpdate();
    const glm::vec3 toWorld = target->transform()->position();
    for (std::size_t i = 0; i < n; ++i) {
        engine::ui::RectTransform* icon = icons[i].get();
        if (!icon) continue;
        engine::Transform* tr = icon->transform();
        icon->gameObject()->SetActive(true);
        // With a delay of 0.2 the first icon pops from 0.2 to 0.5 s, flies from 0.5 to 0.9 s and
        // shrinks from 1.0 to 1.3 s. The sixth starts at 0.7 s and is gone at 1.8 s.
        tw::Scale(tr, 1.0f, 0.3f).SetDelay(_delay).SetEase(engine::tween::Ease::OutBack);
        const engine::Transform* parent = tr->parent();
        // LocalMove works in the parent's space, so the counter's world position is converted for
        // each icon, whose parents may differ.
        const glm::vec3 to = parent ? parent->InverseTransformPoint(toWorld) : toWorld;
        // The collect event is raised once per icon, as that icon arrives.
        tw::LocalMove(tr, to, 0.4f).SetDelay(_delay + 0.3f).SetEase(engine::tween::Ease::InBack).OnComplete([] {
            if (!AudioManager::a_OnCashCollect.empty()) AudioManager::a_OnCashCollect.Raise();
        });
        tw::Scale(tr, 0.0f, 0.3f).SetDelay(_delay + 0.8f).SetEase(engine::tween::Ease::InBack);
        // Reached only for icons that are set, so a gap in the list leaves no pause in the row.
        _delay += 0.1f;
    }
}

void CurrencyTweener::TweenCash() { Run(rect_cash, cashInitialPos, cashRefPos); }
void CurrencyTweener::TweenProfitToken() { Run(rect_profitToken, profitTokenInitialPos, profitTokenRefPos); }

PETSHOP_REFLECT(CurrencyTweener) {
    t.Field("rect_cash", &CurrencyTweener::rect_cash);
    t.Field("rect_profitToken", &CurrencyTweener::rect_profitToken);
    t.Field("cashRefPos", &CurrencyTweener::cashRefPos).Required();
    t.Field("profitTokenRefPos", &CurrencyTweener::profitTokenRefPos).Required();
    t.Field("delay", &CurrencyTweener::delay);
    t.Field("cashInitialPos", &CurrencyTweener::cashInitialPos);
    t.Field("profitTokenInitialPos", &CurrencyTweener::profitTokenInitialPos);
    t.Field("_delay", &CurrencyTweener::_delay);
    t.Op("TweenCash", &CurrencyTweener::TweenCash);
    t.Op("TweenProfitToken", &CurrencyTweener::TweenProfitToken);
}
