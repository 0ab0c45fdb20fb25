/*
 * Loads five saved records into static fields and writes new values back through SaveIO, using
 * paths from FilePathContainer. Loading first asks whether the file and key exist, then lets
 * SaveIO check the content, and a field changes only when a usable value comes back. Saving writes
 * the file first and then updates the static field, except for the day clock, which is only
 * written. The shop level alone has a second, older place it can be read from.
 */
#include "game/save/DataHandler.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "engine/storage/SaveStore.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"

using engine::storage::SaveStore;

namespace {

bool FileAndKey(const std::string& path, const std::string& key) {
    return SaveStore::FileExists(path) && SaveStore::KeyExists(path, key);
}

}  // namespace

void DataHandler::OnEnable() { LoadLevelRecords(); }

// The five records load independently, so an unusable one does not stop the rest. Passing the key
// check is not enough: LoadRecord still returns nothing for a wrong entry type or a faulty field,
// and the static then keeps its value.
void DataHandler::LoadLevelRecords() {
    if (CheckFileAndKeyForShopLevel()) {
        const std::string path = ShopLevelReadPath();
        if (path != FilePathContainer::GetSavePathForShopLevel())
            spdlog::info("save: the shop level is only in its old place {}; reading it from there", path);
        // The loaded level goes into a new object, so anyone still holding the previous pointer
        // keeps the old record.
        if (auto v = SaveIO::LoadRecord<ShopLevel>(path, _shopLevelKey)) _shopLevel = std::make_shared<ShopLevel>(*v);
    }
    if (CheckFileAndKeyForLicenseLevel())
        if (auto v = SaveIO::LoadRecord<int>(FilePathContainer::GetSavePathForLicenseLevel(), _licenseLevelKey))
            licenseLevel = *v;
    // Two names differ by one underscore here: _sectionLevel is the key in the file, sectionLevel
    // is the number.
    if (CheckFileAndKeyForSectionLevel())
        if (auto v = SaveIO::LoadRecord<int>(FilePathContainer::GetSavePathForSectionLevel(), _sectionLevel))
            sectionLevel = *v;
    if (CheckFileAndKeyForAquariumLevel())
        if (auto v = SaveIO::LoadRecord<int>(FilePathContainer::GetSavePathForAquariumLevel(), _aquariumLevelKey))
            aquariumLevel = *v;
    if (CheckFileAndKeyForDayTime())
        if (auto v = SaveIO::LoadRecord<DayTime>(FilePathContainer::GetSavePathForDayTime(), _dayTimeKey))
            _dayTime = std::make_shared<DayTime>(*v);
}

// The key has to be present, not just the file: a current file without the shop level key still
// falls through to the old place.
std::string DataHandler::ShopLevelReadPath() {
    const std::string current = FilePathContainer::GetSavePathForShopLevel();
    if (FileAndKey(current, _shopLevelKey)) return current;
    // Saves made before the file moved next to the others still hold the player's level there. The
    // next save writes the current path, which wins from then on.
    const std::string legacy = FilePathContainer::GetLegacySavePathForShopLevel();
    // With the key in neither place the current path comes back, and CheckFileAndKeyForShopLevel
    // then answers false for it.
    return FileAndKey(legacy, _shopLevelKey) ? legacy : current;
}

bool DataHandler::CheckFileAndKeyForShopLevel() { return FileAndKey(ShopLevelReadPath(), _shopLevelKey); }

bool DataHandler::CheckFileAndKeyForLicenseLevel() {
    return FileAndKey(FilePathContainer::GetSavePathForLicenseLevel(), _licenseLevelKey);
}

bool DataHandler::CheckFileAndKeyForSectionLevel() {
    return FileAndKey(FilePathContainer::GetSavePathForSectionLevel(), _sectionLevel);
}

bool DataHandler::CheckFileAndKeyForAquariumLevel() {
    return FileAndKey(FilePathContainer::GetSavePathForAquariumLevel(), _aquariumLevelKey);
}

bool DataHandler::CheckFileAndKeyForDayTime() {
    return FileAndKey(FilePathContainer::GetSavePathForDayTime(), _dayTimeKey);
}

void DataHandler::SaveStoreLevelToJSON(std::shared_ptr<ShopLevel> value) {
    if (!value) {
        spdlog::warn("save: SaveStoreLevelToJSON was given no record; nothing is saved");
        return;
    }
    // The record is written before the pointer is moved, because *value could not be read
    // afterwards.
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForShopLevel(), _shopLevelKey, *value);
    _shopLevel = std::move(value);
}

// Works on a copy, so later changes to the caller's object do not reach the current record, unlike
// with the pointer overload.
void DataHandler::SaveStoreLevelToJSON(const ShopLevel& value) {
    SaveStoreLevelToJSON(std::make_shared<ShopLevel>(value));
}

// The number is stored as given; the lower bound is applied on load, where SaveIO turns anything
// below 0 into 0.
void DataHandler::SaveLicenseLevelToJSON(int value) {
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForLicenseLevel(), _licenseLevelKey, value);
    licenseLevel = value;
}

void DataHandler::SaveSectionLevelToJSON(int value) {
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForSectionLevel(), _sectionLevel, value);
    sectionLevel = value;
}

void DataHandler::SaveAquariumLevelToJSON(int value) {
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForAquariumLevel(), _aquariumLevelKey, value);
    aquariumLevel = value;
}

void DataHandler::SaveDayTimeToJSON(const DayTime& value) {
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForDayTime(), _dayTimeKey, value);
}

// Clears memory only. The files stay, so a following LoadLevelRecords brings the saved values
// back.
void DataHandler::ResetForTests() {
    _shopLevel.reset();
    licenseLevel = 0;
    sectionLevel = 0;
    aquariumLevel = 0;
    _dayTime.reset();
}

PETSHOP_REFLECT(DataHandler) {
    t.StaticProperty("_shopLevelKey", [] { return DataHandler::_shopLevelKey; });
    t.Static("_shopLevel", &DataHandler::_shopLevel);
    t.StaticProperty("_licenseLevelKey", [] { return DataHandler::_licenseLevelKey; });
    t.Static("licenseLevel", &DataHandler::licenseLevel);
    t.StaticProperty("_sectionLevel", [] { return DataHandler::_sectionLevel; });
    t.Static("sectionLevel", &DataHandler::sectionLevel);
    t.StaticProperty("_aquariumLevelKey", [] { return DataHandler::_aquariumLevelKey; });
    t.Static("aquariumLevel", &DataHandler::aquariumLevel);
    t.StaticProperty("_dayTimeKey", [] { return DataHandler::_dayTimeKey; });
    t.Static("_dayTime", &DataHandler::_dayTime);
    // The name is overloaded, so the cast is needed to pick the shared_ptr version.
    t.StaticOp("SaveStoreLevelToJSON",
               static_cast<void (*)(std::shared_ptr<ShopLevel>)>(&DataHandler::SaveStoreLevelToJSON));
    t.StaticOp("SaveLicenseLevelToJSON", &DataHandler::SaveLicenseLevelToJSON);
    t.StaticOp("SaveSectionLevelToJSON", &DataHandler::SaveSectionLevelToJSON);
    t.StaticOp("SaveAquariumLevelToJSON", &DataHandler::SaveAquariumLevelToJSON);
    t.StaticOp("SaveDayTimeToJSON", &DataHandler::SaveDayTimeToJSON);
}
