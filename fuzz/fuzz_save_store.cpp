// The save store and the level records over any bytes as a save file: the store must read what it
// can, set a bad file aside and never crash; the records must come out checked or not at all.
// The same bytes also stand in for the commit record and the link an interrupted save leaves behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <unistd.h>

#include "engine/storage/SaveStore.h"
#include "fuzz/FuzzSupport.h"
#include "game/model/GlobalClasses.h"
#include "game/model/ItemScriptable.h"
#include "game/save/DataHandler.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"

namespace fs = std::filesystem;
using engine::storage::SaveStore;

namespace {

fs::path DataDir() { return fuzz::ScratchDir() / "data"; }
fs::path LegacyDir() { return fuzz::ScratchDir() / "data "; }  // where older versions kept the shop level
fs::path Bystander() { return fuzz::ScratchDir() / "bystander"; }

template <class T>
void LoadAll(const std::string& path) {
    for (const auto& [key, value] : SaveIO::LoadAllRecords<T>(path)) (void)key, (void)value;
}

// What a record may hold after its checks: an out-of-range value reaching the game is a fault.
void CheckLevelRecords() {
    if (DataHandler::licenseLevel < 0 || DataHandler::sectionLevel < 0 || DataHandler::aquariumLevel < 0)
        fuzz::Broken("a negative level got through the checks");
    if (const auto& shop = DataHandler::_shopLevel) {
        if (shop->shopLevel < 0 || shop->customersDealt < 0 || !(shop->sliderMaxVal >= 0))
            fuzz::Broken("a shop level record got through its checks out of range");
    }
    if (const auto& day = DataHandler::_dayTime) {
        if (day->day < 0 || day->day > SaveIO::kMaxDay || day->minutes < 0 || day->minutes > 23 || day->seconds < 0 ||
            day->seconds > 59 || !(day->timeCounter >= 0 && day->timeCounter <= 24 * 60))
            fuzz::Broken("a day-time record got through its checks out of range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    FilePathContainer::SetDataDirectory(DataDir());
    // A file beside the save folders that nothing in them may reach.
    fuzz::WriteFile(Bystander(), "keep");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::EmptyDir(DataDir());
    fuzz::EmptyDir(LegacyDir());
    SaveStore::ClearCache();
    DataHandler::ResetForTests();

    // As the day clock's file, and (when the last byte is odd, to keep the runs fast) also as the
    // commit record an interrupted save leaves, the link to it from another folder and the shop
    // level's old place: all read when the game loads its level records.
    const std::string path = FilePathContainer::GetSavePathForDayTime();
    fuzz::WriteFile(path, bytes);
    if (size > 0 && (data[size - 1] & 1)) {
        fuzz::WriteFile(DataDir() / "save-commit-1-0", bytes);
        fuzz::WriteFile(DataDir() / "save-commit-2-0.link", bytes);
        fuzz::WriteFile(FilePathContainer::GetLegacySavePathForShopLevel(), bytes);
    }
    DataHandler::LoadLevelRecords();
    CheckLevelRecords();

    // Every kind of record from one file, as the spawners and the price list read them.
    LoadAll<int>(path);
    LoadAll<ShelfData>(path);
    LoadAll<CrateData>(path);
    LoadAll<ShelfBoxData>(path);
    LoadAll<ItemScriptable>(path);
    LoadAll<ShopLevel>(path);
    LoadAll<DayTime>(path);

    // What was read must come back unchanged after the store rewrites the file with one more key.
    const SaveIO::Json before = SaveStore::ReadAll(path);
    if (before.is_object()) {
        if (SaveStore::GetKeys(path).size() != before.size()) fuzz::Broken("keys and entries disagree");
        SaveStore::Save(path, "fuzz-extra", "int", 1);
        SaveStore::ClearCache();
        SaveIO::Json expected = before;
        expected["fuzz-extra"] = 1;
        if (SaveStore::ReadAll(path) != expected) fuzz::Broken("a rewritten save file lost or changed entries");
    }
    if (::access(Bystander().c_str(), F_OK) != 0) fuzz::Broken("a save file moved a file outside the save folders");
    return 0;
}
