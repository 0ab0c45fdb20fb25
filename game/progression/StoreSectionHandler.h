#pragma once
#include "engine/core/Component.h"

class StoreSectionItem;

// Buys store sections for the growth tab's entries.
class StoreSectionHandler : public engine::Behaviour {
public:
    // Refused silently without the cash, the shop level or the previous section; refused too for a
    // level already reached, so an entry is never paid twice and the level never goes back.
    void BuyStoreSection(StoreSectionItem* item);
};
