/*
 * Registers the shop's shared record types with the reflection system, one block per type, pairing
 * each member with the name it is read and written under. The blocks hold no logic and do not
 * depend on one another. The quoted names are the keys that data uses, so renaming a member is
 * harmless while its string stays, but changing a string cuts off data written under the old one.
 * A member left out of its block cannot be reached by name.
 */
#include "game/model/GlobalClasses.h"

// Records are read and written by name: scene data fills the configured ones, the automation driver
// prints and sets all of them.

PETSHOP_REFLECT(ShelfData) {
    t.Field("shelfID", &ShelfData::shelfID);
    t.Field("totalItems", &ShelfData::totalItems);
    t.Field("_position", &ShelfData::_position);
    t.Field("_rotation", &ShelfData::_rotation);
    // The enumeration's own name table is the PETSHOP_ENUM list in the header, so a new ItemType
    // needs an entry there as well.
    t.Field("_itemType", &ShelfData::_itemType);
}

PETSHOP_REFLECT(CrateData) {
    t.Field("crateID", &CrateData::crateID);
    t.Field("totalItems", &CrateData::totalItems);
    t.Field("_position", &CrateData::_position);
    t.Field("_itemType", &CrateData::_itemType);
}

PETSHOP_REFLECT(ShelfBoxData) {
    t.Field("_itemType", &ShelfBoxData::_itemType);
    t.Field("uniqueID", &ShelfBoxData::uniqueID);
}

PETSHOP_REFLECT(ShopLevel) {
    t.Field("shopLevel", &ShopLevel::shopLevel);
    // The maximum is a float while the current value below is an int; each field keeps its
    // member's own type.
    t.Field("sliderMaxVal", &ShopLevel::sliderMaxVal);
    t.Field("sliderCurrVal", &ShopLevel::sliderCurrVal);
    t.Field("totalCustomersToDeal", &ShopLevel::totalCustomersToDeal);
    t.Field("customersDealt", &ShopLevel::customersDealt);
}

PETSHOP_REFLECT(DayTime) {
    t.Field("day", &DayTime::day);
    t.Field("minutes", &DayTime::minutes);
    t.Field("seconds", &DayTime::seconds);
    t.Field("timeCounter", &DayTime::timeCounter);
}

PETSHOP_REFLECT(CratePrefabs) {
    t.Field("_crateType", &CratePrefabs::_crateType);
    t.Field("cratePrefab", &CratePrefabs::cratePrefab);
}

PETSHOP_REFLECT(ShelfPrefabs) {
    t.Field("_shelfType", &ShelfPrefabs::_shelfType);
    t.Field("shelfPrefab", &ShelfPrefabs::shelfPrefab);
}

PETSHOP_REFLECT(CurrencyNote) {
    t.Field("currency", &CurrencyNote::currency);
    t.Field("amount", &CurrencyNote::amount);
}

PETSHOP_REFLECT(CurrencyCoin) {
    t.Field("currency", &CurrencyCoin::currency);
    t.Field("amount", &CurrencyCoin::amount);
}

PETSHOP_REFLECT(CurrencyList) {
    // Here currency refers to an object in the scene, whereas the note and coin records above hold
    // the prefab.
    t.Field("currency", &CurrencyList::currency);
    t.Field("amount", &CurrencyList::amount);
}

PETSHOP_REFLECT(Tutorial) {
    t.Field("instruction", &Tutorial::instruction);
    t.Field("touchInstruction", &Tutorial::touchInstruction);
    t.Field("haveTargetUI", &Tutorial::haveTargetUI);
    t.Field("panel_targetUI", &Tutorial::panel_targetUI);
    t.Field("arrowPos", &Tutorial::arrowPos);
    t.Field("isIndicatorUI", &Tutorial::isIndicatorUI);
    t.Field("indicator", &Tutorial::indicator);
    t.Field("haveFocalPoint", &Tutorial::haveFocalPoint);
    t.Field("delay", &Tutorial::delay);
    t.Field("e_OnEnter", &Tutorial::e_OnEnter);
    t.Field("e_OnInteraction", &Tutorial::e_OnInteraction);
    t.Field("e_OnExit", &Tutorial::e_OnExit);
    t.Field("tapToContinue", &Tutorial::tapToContinue);
}

PETSHOP_REFLECT(LevelUp) {
    // The record carries no level number; its place in the list gives it, so level 3 reads entry 2
    // and reordering entries moves rewards between levels.
    t.Field("haveRewards", &LevelUp::haveRewards);
    t.Field("haveNewLicense", &LevelUp::haveNewLicense);
    t.Field("haveNewExpansion", &LevelUp::haveNewExpansion);
}
