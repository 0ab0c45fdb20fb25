#pragma once
#include "engine/core/Component.h"

class LicenseItem;

// Buys product licences for the licences tab's entries; the order computer unlocks the goods.
class LicenseHandler : public engine::Behaviour {
public:
    // Refused silently without the cash, the shop level or the previous licence; refused too for a
    // licence already held, so it is never paid twice and the level never goes back.
    void BuyProductLicense(LicenseItem* item);
};
