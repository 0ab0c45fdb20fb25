#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/WorldText.h"
#include "game/model/ItemScriptable.h"

// The price tags of one shelf: labels that all show the product's price. When it comes on it
// brings the product's saved price back (or prices it at cost) and enters it in the price tables;
// after that it follows every price update of its product.
class PriceTagManager : public engine::Behaviour {
public:
    std::shared_ptr<ItemScriptable> _item;
    std::vector<engine::Ref<engine::WorldText>> _texts;

    void OnEnable() override;
    void OnDisable() override;

    // Opens the price panel for this product.
    void DoSetItemPrice();
    // Handler of ShelfSpawner.a_OnUpdateItemPrices: only this product's price is taken.
    void UpdateItemPrice(float price, std::string id);

private:
    void LoadPrice();
    void ShowPrice(float price);
};
