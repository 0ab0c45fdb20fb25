#pragma once
#include <set>
#include <string>
#include <vector>

#include "game/model/ItemScriptable.h"

// The "ShelfPrices" file: one record per product that has ever been priced, under its itemID,
// holding the product's whole definition.
//
// What a record brings back is the player's pricing: the price, the profit and the booster. The
// catalogue values (cost, market price, slider bounds, name, picture) stay as the content authors
// them, so neither an old save nor a tampered one can change what goods cost the shop. A record is
// checked against the product before use:
//   - one whose itemID is not the product's, or that the save layer finds unusable (a missing
//     field, a price that is not a finite number), is skipped and logged; the product stays
//     unpriced;
//   - a price below 0 is clamped to 0 (by the save layer), one above the product's highest price
//     to that price; a booster past its bounds is brought within them; a boost with no units left
//     has run out; a profit that is not the price less the cost (less the slider's top price for
//     a boosted product) is set to it; each repair is logged.
// A skipped record stays in the file until the product is priced again, and records that name no
// product are left alone: loading never drops anything from the file.
class ShelfPrices {
public:
    ShelfPrices() = delete;

    static constexpr int kBoostedUnits = 10;

    // The checked saved state of `def`'s product, loaded into `def`. False when the file has no
    // usable record of it (then `def` is untouched).
    static bool Load(ItemScriptable& def);
    static void Save(const ItemScriptable& def);

    // Checks a saved record against the product's definition. On success `def` takes the saved
    // state and the repairs made are listed; on a fault `def` is untouched and the reason is given.
    static bool Apply(const ItemScriptable& saved, ItemScriptable& def, std::vector<std::string>& repairs,
                      std::string& fault);

    // The highest price the product may have: the slider's top, or with a boost of `multiplier`
    // the top plus the boosted profit.
    static float HighestPrice(const ItemScriptable& def, bool boosted, float multiplier);

    // Logs the records whose key names none of `knownIDs` and returns how many there are. Nothing is removed.
    static int ReportUnknownRecords(const std::set<std::string>& knownIDs);
    // The same against the catalogue, once per save file and run (every price tag calls it).
    static void ReportUnknownRecordsOnce();
    // The itemIDs of the item definitions in content (assets/items).
    static std::set<std::string> CatalogueIDs();
};
