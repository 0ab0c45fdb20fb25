#pragma once
#include <string>
#include <vector>

#include "engine/reflect/Reflect.h"
#include "game/model/GlobalClasses.h"

// Which tab of the store section an offer is listed under.
enum class StoreCategory : int { Products = 0, Furniture = 1, Pets = 2 };

// One offer as authored in the catalogue; the store panel turns each into a StoreItem card.
class StoreOffer {
public:
    InteractableType _interactableType = InteractableType::Crate;  // Crate: a crate; Shelf: a shelf box
    ItemType _type = ItemType::Cat_Food;
    StoreCategory category = StoreCategory::Products;
    std::string itemName;
    float price = 0.0f;           // one unit (a crate or a shelf box)
    int requireLicenseLevel = 0;  // 0: sold from the start
    std::string sprite;           // the card's picture ("thumb:items/Cat_Food")
};

// The order computer's catalogue (content/assets/store/Catalogue.json).
class StoreCatalogue : public engine::Asset {
public:
    std::vector<StoreOffer> offers;

    // The offers that can be sold, in authored order. An offer with a price that is negative or not
    // a finite number, a negative licence level, a type that delivers nothing or a (kind, type) pair
    // already offered is logged and left out: cart lines are found again by that pair.
    std::vector<StoreOffer> UsableOffers(const std::string& where) const;
};

PETSHOP_ENUM(StoreCategory, {0, "Products"}, {1, "Furniture"}, {2, "Pets"});
