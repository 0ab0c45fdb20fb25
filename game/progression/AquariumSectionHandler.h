#pragma once
#include "engine/core/Component.h"

class AquariumSectionItem;

// Buys aquarium levels for the aquarium tab's entries.
class AquariumSectionHandler : public engine::Behaviour {
public:
    // Refused silently without the cash or the previous level; refused too for a level already
    // reached, and for one the shop has no aquarium for (the money would buy nothing to see).
    void BuyAquariumSection(AquariumSectionItem* item);
};
