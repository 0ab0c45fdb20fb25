#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/render/SpriteRenderer.h"

class ShopLogoItem;

// The logo on one shop sign; every sign with one shows the same equipped logo.
class ShopLogoManager : public engine::Behaviour {
public:
    engine::Ref<engine::SpriteRenderer> _renderer;
    std::vector<std::string> _sprites;  // logo pictures by entry index

    static inline engine::Ref<ShopLogoItem> _logoItem;  // the entry now equipped
    static inline engine::Event<std::string> a_OnApplySprite;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void BuyLogo(ShopLogoItem* entry);
    // Refused (logged) for an entry that is not owned.
    void ApplyLogo(ShopLogoItem* entry);
    void ApplySprite(std::string sprite);
};
