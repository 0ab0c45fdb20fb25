/*
 * Moves a product's pricing between its definition and the save file. Load fetches the record
 * stored under the itemID and hands it to Apply, which checks and repairs it against the
 * definition before copying anything over. Save writes the whole definition back under the same
 * key. Separately, the record keys are compared with the catalogue once per save path, and keys
 * that match no product are only logged.
 */
#include "game/pricing/ShelfPrices.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engine/scene/AssetDatabase.h"
#include "engine/storage/SaveStore.h"
#include "game/pricing/PriceFormat.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"

// With a top of 20, a cost of 12 and a multiplier of 0.5, the boosted limit is 20 + 8 * 0.5 = 24.
// Both max calls keep the extra at 0 or more, so a cost above the top or a negative multiplier
// never pulls the limit below the slider's top.
float ShelfPrices::HighestPrice(const ItemScriptable& def, bool boosted, float multiplier) {
    const float top = def.sliderMaxValue;
    if (!boosted) return top;
    return top + std::max(0.0f, top - def.itemCost) * std::max(0.0f, multiplier);
}

// Works on local copies and writes to def only at the end. The order matters: the boost is settled
// first, then the multiplier, then the price limit that depends on both, and last the profit that
// follows from the price. Bounds and cost are read from def, not from the record.
bool ShelfPrices::Apply(const ItemScriptable& saved, ItemScriptable& def, std::vector<std::string>& repairs,
                        std::string& fault) {
    if (saved.itemID != def.itemID) {
        fault = fmt::format("its itemID is \"{}\", not \"{}\"", saved.itemID, def.itemID);
        return false;
    }
    float price = saved.itemPrice;
    float profit = saved.itemProfit;
    bool boosted = saved.IsProfitBoosted;
    bool useBooster = saved.UseBooster;
    float multiplier = saved.currentBoosterMultiplier;
    int units = saved.effectiveItems;

    if (boosted && units <= 0) {
        // The countdown would have ended it at the last unit: the same end as there.
        repairs.push_back("it is boosted with no units left; the boost has run out");
        // Clearing boosted here makes the checks below treat the product as unboosted. A negative
        // unit count then goes through the branch for leftover boosters, which sets it to 0 and
        // lists a second repair.
        boosted = useBooster = false;
        multiplier = 0.0f;
        price = def.sliderMaxValue;
        profit = def.sliderMaxValue - def.itemCost;
    }
    if (boosted) {
        useBooster = true;
        if (units > kBoostedUnits) {
            repairs.push_back(fmt::format("\"effectiveItems\" was {}; clamped to {}", units, kBoostedUnits));
            units = kBoostedUnits;
        }
        // std::clamp needs lo <= hi, so an upper bound authored below the lower one is raised to
        // it.
        const float lo = def.boosterSliderMinValue, hi = std::max(def.boosterSliderMinValue, def.boosterSliderMaxValue);
        if (multiplier < lo || multiplier > hi) {
            const float clamped = std::clamp(multiplier, lo, hi);
            repairs.push_back(fmt::format("\"currentBoosterMultiplier\" was {}, outside {} to {}; clamped to {}",
                                          multiplier, lo, hi, clamped));
            multiplier = clamped;
        }
    } else if (multiplier != 0.0f || units != 0) {
        repairs.push_back(fmt::format("a booster of x{} with {} units is saved without a boost; dropped",
                                      PriceFormat::General(multiplier), units));
        multiplier = 0.0f;
        units = 0;
    }
    // Uses the multiplier as already clamped, so a price that was reached with too large a booster
    // is cut down as well.
    const float highest = HighestPrice(def, boosted, multiplier);
    if (price > highest) {
        repairs.push_back(fmt::format("\"itemPrice\" was {}, above the highest price {}; clamped to it", price, highest));
        price = highest;
    }
    // The profit is what the price makes over the cost; a boosted price is the top price plus it.
    const float expected = PriceFormat::RoundToCents(price - (boosted ? def.sliderMaxValue : def.itemCost));
    // Differences of up to half a cent count as float rounding, not as a repair. With a cost of
    // 12, an unboosted price of 15 gives a profit of 3; with a top of 20, a boosted price of 24
    // gives 4.
    if (std::fabs(profit - expected) > 0.005f) {
        repairs.push_back(fmt::format("\"itemProfit\" was {}, not what the price makes; set to {}", profit, expected));
        profit = expected;
    }
    def.itemPrice = price;
    def.itemProfit = profit;
    def.UseBooster = useBooster;
    def.IsProfitBoosted = boosted;
    def.currentBoosterMultiplier = multiplier;
    def.effectiveItems = units;
    return true;
}

// False covers both a record that could not be loaded and one that Apply rejects, so callers
// handle the two alike. Repairs go into def and the log; the record in the file is not rewritten
// here.
bool ShelfPrices::Load(ItemScriptable& def) {
    const std::string path = FilePathContainer::GetSavePathForShelfPrices();
    std::optional<ItemScriptable> saved = SaveIO::LoadRecord<ItemScriptable>(path, def.itemID);
    if (!saved) return false;
    std::vector<std::string> repairs;
    std::string fault;
    if (!Apply(*saved, def, repairs, fault)) {
        spdlog::warn("pricing: the price record \"{}\" in {} is unusable ({}); the product sells unpriced, at cost",
                     def.itemID, path, fault);
        return false;
    }
    for (const std::string& repair : repairs)
        spdlog::warn("pricing: the price record \"{}\" in {}: {}", def.itemID, path, repair);
    return true;
}

void ShelfPrices::Save(const ItemScriptable& def) {
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForShelfPrices(), def.itemID, def);
}

int ShelfPrices::ReportUnknownRecords(const std::set<std::string>& knownIDs) {
    const std::string path = FilePathContainer::GetSavePathForShelfPrices();
    int unknown = 0;
    for (const std::string& key : engine::storage::SaveStore::GetKeys(path)) {
        if (knownIDs.count(key)) continue;
        ++unknown;
        spdlog::warn("pricing: the price record \"{}\" in {} names no product; it is kept as it is and not used",
                     key, path);
    }
    return unknown;
}

void ShelfPrices::ReportUnknownRecordsOnce() {
    static std::set<std::string> checked;
    // insert reports true only the first time a path is seen, so the catalogue is loaded once per
    // save path and not for each shelf that comes on.
    if (checked.insert(FilePathContainer::GetSavePathForShelfPrices()).second) ReportUnknownRecords(CatalogueIDs());
}

std::set<std::string> ShelfPrices::CatalogueIDs() {
    std::set<std::string> ids;
    auto& assets = engine::scene::AssetDatabase::Get();
    // A definition that does not load adds no ID, so a record kept for it would be reported as
    // naming no product.
    for (const std::string& path : assets.List("assets", "items"))
        if (auto def = assets.Load<ItemScriptable>(path)) ids.insert(def->itemID);
    return ids;
}
