/*
 * Filters the authored offers down to those the store can sell and registers both catalogue types
 * for reflection. UsableOffers tests price, licence level, kind and duplicates in that order, and
 * the first failed test logs the offer's index and skips it.
 */
#include "game/store/StoreCatalogue.h"

#include <cmath>
#include <set>
#include <utility>

#include <spdlog/spdlog.h>

std::vector<StoreOffer> StoreCatalogue::UsableOffers(const std::string& where) const {
    std::vector<StoreOffer> out;
    std::set<std::pair<int, int>> seen;
    for (std::size_t i = 0; i < offers.size(); ++i) {
        const StoreOffer& o = offers[i];
        // A type without an enum name is logged by its number.
        const char* type = engine::reflect::EnumName(o._type);
        std::string name = type ? type : std::to_string(static_cast<int>(o._type));
        // The finite test is needed for NaN, which a plain comparison with zero would let through.
        if (!std::isfinite(o.price) || o.price < 0.0f) {
            spdlog::warn("store: {} offers[{}] ({}) has the price {}; the offer is left out", where, i, name, o.price);
            continue;
        }
        if (o.requireLicenseLevel < 0) {
            spdlog::warn("store: {} offers[{}] ({}) needs licence level {}; the offer is left out", where, i, name,
                         o.requireLicenseLevel);
            continue;
        }
        if (o._interactableType != InteractableType::Crate && o._interactableType != InteractableType::Shelf) {
            spdlog::warn("store: {} offers[{}] ({}) is neither a crate nor a shelf; the offer is left out", where, i, name);
            continue;
        }
        // Tested last, so a rejected offer does not claim its pair: a Cat_Food crate priced -1
        // followed by one priced 5 leaves the second on sale.
        if (!seen.insert({static_cast<int>(o._interactableType), static_cast<int>(o._type)}).second) {
            spdlog::warn("store: {} offers[{}] ({}) is offered twice; the later offer is left out", where, i, name);
            continue;
        }
        out.push_back(o);
    }
    return out;
}

PETSHOP_REFLECT(StoreOffer) {
    t.Field("_interactableType", &StoreOffer::_interactableType);
    t.Field("_type", &StoreOffer::_type);
    t.Field("category", &StoreOffer::category);
    t.Field("itemName", &StoreOffer::itemName);
    t.Field("price", &StoreOffer::price);
    t.Field("requireLicenseLevel", &StoreOffer::requireLicenseLevel);
    t.Field("sprite", &StoreOffer::sprite);
}

PETSHOP_REFLECT(StoreCatalogue) { t.Field("offers", &StoreCatalogue::offers); }
