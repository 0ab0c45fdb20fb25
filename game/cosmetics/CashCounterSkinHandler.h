#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

class CashCounterItem;

// The checkout counter's and the order desk's finish.
class CashCounterSkinHandler : public engine::Behaviour {
public:
    engine::Ref<engine::MeshRenderer> _counterRenderer;
    engine::Ref<engine::MeshRenderer> _orderRenderer;
    std::vector<engine::render::Material> _materials;

    static inline engine::Ref<CashCounterItem> currItem;  // the entry now equipped
    static inline engine::Event<int> a_OnApplyTexture;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void BuyCashCounterTexture(CashCounterItem* entry);
    // The equip control's operation; refused (logged) for an entry that is not owned.
    void ApplyCounterTexture(CashCounterItem* entry);
    // The material at the index onto both renderers.
    void ApplyCounterTexture(int index);
};
