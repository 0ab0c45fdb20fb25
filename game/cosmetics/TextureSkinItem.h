#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"

// One texture skin of the store's skins section: a wall, floor or aquarium look. Owned is kept
// under _KEY, the equipped choice per kind under its own key. Equip is offered only for an owned
// entry, so the shop never wears a look that was not paid for.
class TextureSkinItem : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> purchaseBtn;
    engine::Ref<engine::GameObject> equipBtn;
    int skinIndex = 0;
    float cost = 0.0f;
    std::string _KEY;
    engine::Ref<engine::GameObject> selector;
    bool IsFree = false;
    engine::Ref<engine::ui::Text> text_cost;  // shows the price (or "Free"), so the price shown is the price charged

    void Start() override;

    bool IsOwned() const { return GetStatus() == 1; }
    bool IsEquipped() const { return EquippedIndex() == skinIndex; }
    // Bought: no buy control, the equip control in its place.
    void PurchaseSuccess();
    // The marks of an entry that is (or is not) the equipped one.
    void ShowEquipped(bool equipped);

    // The buy and equip controls: hand this entry to the kind's handler.
    virtual void Buy() = 0;
    virtual void Equip() = 0;

    // The kind's owned flag (under _KEY) and equipped choice.
    virtual int GetStatus() const = 0;
    virtual void SetStatus(int value) = 0;
    virtual int EquippedIndex() const = 0;
};

class WallTextureItem : public TextureSkinItem {
public:
    void Buy() override;
    void Equip() override;
    int GetStatus() const override;
    void SetStatus(int value) override;
    int EquippedIndex() const override;
};

class FloorTextureItem : public TextureSkinItem {
public:
    void Buy() override;
    void Equip() override;
    int GetStatus() const override;
    void SetStatus(int value) override;
    int EquippedIndex() const override;
};

class AquariumTextureItem : public TextureSkinItem {
public:
    void Buy() override;
    void Equip() override;
    int GetStatus() const override;
    void SetStatus(int value) override;
    int EquippedIndex() const override;
};
