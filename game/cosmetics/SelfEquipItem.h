#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"

// A skin that puts itself on a second after it is equipped: a counter material or a shop logo.
// Owned is kept under _KEY, the equipped choice per kind under its own key. Equip is offered only
// for an owned entry.
class SelfEquipItem : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> selected;
    engine::Ref<engine::GameObject> equipBtn;
    engine::Ref<engine::GameObject> buyBtn;
    int price = 0;
    int index = 0;
    std::string _KEY;
    bool IsFree = false;
    engine::Ref<engine::ui::Text> text_cost;

    // Every time the panel shows the entry.
    void OnEnable() override;

    bool IsOwned() const { return GetStatus() == 1; }
    void PurchaseSuccessful();
    // Marks this entry equipped, stores its index, remembers it and puts the look on after 1 s;
    // nothing for an entry that is not owned.
    void MarkEquipped();
    void MarkUnequipped();
    // The delayed second half of MarkEquipped.
    virtual void Apply() = 0;

    // The buy and equip controls: hand this entry to the kind's handler.
    virtual void Buy() = 0;
    virtual void Equip() = 0;

    virtual int GetStatus() const = 0;
    virtual void SetStatus(int value) = 0;
    virtual int EquippedIndex() const = 0;
    virtual void StoreEquipped(int value) = 0;
    virtual void Remember() = 0;
    virtual const char* ApplyOperation() const = 0;
};

namespace cosmetics {
// What the handlers of every self-equipping kind do with an entry's buy and equip controls.
// Charges the price and marks the entry owned; nothing for an owned entry or one cash does not cover.
void BuyEntry(SelfEquipItem* entry);
// Takes the entry now equipped off and puts this one on; an entry not owned is logged and left off.
void EquipEntry(SelfEquipItem* entry, SelfEquipItem* current, const char* what);
}  // namespace cosmetics

class ShopLogoItem : public SelfEquipItem {
public:
    std::string _sprite;  // the logo picture: a texture recipe or an image file

    void EquipLogo() { MarkEquipped(); }
    void UnequipLogo() { MarkUnequipped(); }
    void ApplySprite();
    void Apply() override { ApplySprite(); }
    void Buy() override;
    void Equip() override;
    int GetStatus() const override;
    void SetStatus(int value) override;
    int EquippedIndex() const override;
    void StoreEquipped(int value) override;
    void Remember() override;
    const char* ApplyOperation() const override { return "ApplySprite"; }
};

class CashCounterItem : public SelfEquipItem {
public:
    void EquipTexture() { MarkEquipped(); }
    void UnequipTexture() { MarkUnequipped(); }
    void ApplyTexture();
    void Apply() override { ApplyTexture(); }
    void Buy() override;
    void Equip() override;
    int GetStatus() const override;
    void SetStatus(int value) override;
    int EquippedIndex() const override;
    void StoreEquipped(int value) override;
    void Remember() override;
    const char* ApplyOperation() const override { return "ApplyTexture"; }
};
