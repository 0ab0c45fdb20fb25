#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/ui/RectTransform.h"

// Flies a row of cash (or token) icons into the money counter whenever money is gained: each
// icon pops up, is pulled into the counter and shrinks away, 0.1 s after the one before it.
class CurrencyTweener : public engine::Behaviour {
public:
    static constexpr int kMaxIcons = 6;

    std::vector<engine::Ref<engine::ui::RectTransform>> rect_cash;
    std::vector<engine::Ref<engine::ui::RectTransform>> rect_profitToken;
    engine::Ref<engine::ui::RectTransform> cashRefPos;
    engine::Ref<engine::ui::RectTransform> profitTokenRefPos;
    float delay = 0.2f;
    // Resting places of the icons, under their parents (see Record).
    std::vector<glm::vec3> cashInitialPos = std::vector<glm::vec3>(kMaxIcons);
    std::vector<glm::vec3> profitTokenInitialPos = std::vector<glm::vec3>(kMaxIcons);
    float _delay = 0.2f;

    static inline engine::Event<> a_OnTweenCash;
    static inline engine::Event<> a_OnTweenProfitToken;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void SetCash();
    void SetProfitToken();
    void TweenCash();
    void TweenProfitToken();

private:
    void Record(const std::vector<engine::Ref<engine::ui::RectTransform>>& icons, std::vector<glm::vec3>& at);
    void Run(const std::vector<engine::Ref<engine::ui::RectTransform>>& icons, const std::vector<glm::vec3>& at,
             const engine::Ref<engine::ui::RectTransform>& target);
};
