/*
 * Checks the save files end to end: where each one lives, how records are written and read back,
 * what loading does with missing, foreign or damaged entries, and which application events trigger
 * a save. Most tests write through SaveIO, SaveStore or DataHandler into a scratch data directory,
 * drop the SaveStore cache so that the next read has to come from disk, and then load through
 * SaveIO or by enabling a DataHandler. The loaded level records, the store's cache, the data
 * directory and the save event are all reached through static members, so the fixtures set or
 * reset them around each test. The tests at the end drive the save event through a World's pause
 * and quit broadcasts and count how often a listener runs.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/storage/SaveStore.h"
#include "game/save/DataHandler.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveDataHandler.h"
#include "game/save/SaveIO.h"

namespace {

namespace fs = std::filesystem;
using engine::storage::SaveStore;
using Json = nlohmann::ordered_json;

// A data directory of its own inside a scratch folder (the old shop-level folder sits beside the data
// directory, so it stays inside the scratch folder too), blank level records and a readable log.
class SaveFilesTest : public ::testing::Test {
protected:
    // The data directory has to be set before anything is saved or loaded, because
    // FilePathContainer builds its paths from it.
    void SetUp() override {
        // With an empty path, data_ would be a plain relative "data" in the working directory. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(tmp_.path().empty());
        root_ = tmp_.path();
        data_ = root_ / "data";
        FilePathContainer::SetDataDirectory(data_);
        // Cache and records outlive a single test, so a value left by an earlier one could pass
        // for a loaded one here.
        SaveStore::ClearCache();
        DataHandler::ResetForTests();
    }
    // Leaves no records or cached entries behind for whatever test runs next in this process.
    void TearDown() override {
        DataHandler::ResetForTests();
        SaveStore::ClearCache();
    }

    // Runs the load step as the scene does: a DataHandler being enabled.
    static void EnableDataHandler() {
        // The world is local and gone when this returns. What was loaded stays in DataHandler's
        // static members, and that is where the tests look for it.
        engine::World w;
        w.CreateObject("DataHandler")->AddComponent<DataHandler>();
    }

    // Callers compare the result with an exact number, so a warning logged twice fails a test just
    // as a missing one does.
    int Logged(std::initializer_list<std::string> parts) const { return log_.Count(parts); }

    TempDir tmp_{"petshop-savefiles"};
    fs::path root_, data_;
    CapturedLog log_;
};

TEST_F(SaveFilesTest, EveryPathIsTheDataDirectorySlashTheFileName) {
    // Row order matters: row i is compared with FileNames()[i], so a name inserted into that list
    // needs its row at the same place here.
    const std::vector<std::pair<std::string (*)(), std::string>> rows = {
        {&FilePathContainer::GetSavePathForShelfPrices, "ShelfPrices"},
        {&FilePathContainer::GetSavePathForShelfData, "ShelfData"},
        {&FilePathContainer::GetSavePathForCrateData, "CrateData"},
        {&FilePathContainer::GetSavePathForCratePool, "CratePool"},
        {&FilePathContainer::GetSavePathForShelfPool, "ShelfPool"},
        {&FilePathContainer::GetSavePathForShelfBox, "ShelfBox"},
        {&FilePathContainer::GetSavePathForShopLevel, "ShopLevel"},
        {&FilePathContainer::GetSavePathForLicenseLevel, "LicenseLevel"},
        {&FilePathContainer::GetSavePathForSectionLevel, "SectionLevel"},
        {&FilePathContainer::GetSavePathForAquariumLevel, "AquariumLevel"},
        {&FilePathContainer::GetSavePathForDayTime, "DayTime"},
    };
    // Fails when a file name is added without a row, and keeps the index into FileNames() in range
    // below.
    ASSERT_EQ(FilePathContainer::FileNames().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [path, name] = rows[i];
        EXPECT_EQ(path(), data_.string() + "/" + name);
        EXPECT_EQ(FilePathContainer::FileNames()[i], name);
        // The lookup by name returns an optional. For a listed name it has to hold the same path
        // as the dedicated getter.
        EXPECT_EQ(FilePathContainer::GetSavePathForFileName(name), path());
    }
    // The old path has a space between the directory and the slash, so for "/x/data" it is
    // "/x/data /ShopLevel", inside a sibling folder whose name ends in a space.
    EXPECT_EQ(FilePathContainer::GetLegacySavePathForShopLevel(), data_.string() + " /ShopLevel");
    // A name that is not in the list gives no path at all, rather than one made up from the
    // directory and the name.
    EXPECT_EQ(FilePathContainer::GetSavePathForFileName("Prefs"), std::nullopt);

    // A trailing slash on the directory must not be doubled: "/x/data/" still gives
    // "/x/data/ShopLevel".
    FilePathContainer::SetDataDirectory(data_.string() + "/");
    EXPECT_EQ(FilePathContainer::GetSavePathForShopLevel(), data_.string() + "/ShopLevel");
}

TEST_F(SaveFilesTest, FreshInstallLoadLeavesEveryRecordEmpty) {
    EnableDataHandler();
    // The two record pointers show "nothing saved" as null. The plain integer levels can only show
    // 0, which looks the same as a saved 0.
    EXPECT_EQ(DataHandler::_shopLevel, nullptr);
    EXPECT_EQ(DataHandler::_dayTime, nullptr);
    EXPECT_EQ(DataHandler::licenseLevel, 0);
    EXPECT_EQ(DataHandler::sectionLevel, 0);
    EXPECT_EQ(DataHandler::aquariumLevel, 0);
    EXPECT_FALSE(fs::exists(data_));  // loading creates nothing
}

// Every field carries a value of its own, so two fields swapped on the way to disk or back show.
TEST_F(SaveFilesTest, LevelRecordsSurviveARestart) {
    // The arguments are, in order, shopLevel, sliderMaxVal, sliderCurrVal, totalCustomersToDeal
    // and customersDealt, as the checks after the restart read them.
    DataHandler::SaveStoreLevelToJSON(ShopLevel(4, 20.5f, 7, 23, 6));
    DataHandler::SaveLicenseLevelToJSON(3);
    DataHandler::SaveSectionLevelToJSON(2);
    DataHandler::SaveAquariumLevelToJSON(1);
    // 14 * 60 + 12 is 852, so the extra half in 852.5 can only come back if timeCounter is stored
    // itself and not rebuilt from the two fields before it.
    DataHandler::SaveDayTimeToJSON(DayTime(5, 14, 12, 852.5f));
    // Saving a level also updates the static value at once, with no load in between.
    EXPECT_EQ(DataHandler::licenseLevel, 3);

    // A plain level is stored as a bare number with the type name "int", not wrapped in an object
    // as the records are.
    const auto license = SaveStore::Load(FilePathContainer::GetSavePathForLicenseLevel(), "LICENSELEVELKEY_");
    ASSERT_TRUE(license.has_value());
    EXPECT_EQ(license->type, "int");
    EXPECT_EQ(license->value, Json(3));

    // Both steps are needed. Without this one the checks below could pass on values still in
    // memory, and without the next one on entries still cached.
    DataHandler::ResetForTests();
    SaveStore::ClearCache();  // read from disk, as a new process would
    EnableDataHandler();
    ASSERT_NE(DataHandler::_shopLevel, nullptr);
    EXPECT_EQ(DataHandler::_shopLevel->shopLevel, 4);
    EXPECT_EQ(DataHandler::_shopLevel->sliderMaxVal, 20.5f);
    EXPECT_EQ(DataHandler::_shopLevel->sliderCurrVal, 7);
    EXPECT_EQ(DataHandler::_shopLevel->totalCustomersToDeal, 23);
    EXPECT_EQ(DataHandler::_shopLevel->customersDealt, 6);
    EXPECT_EQ(DataHandler::licenseLevel, 3);
    EXPECT_EQ(DataHandler::sectionLevel, 2);
    EXPECT_EQ(DataHandler::aquariumLevel, 1);
    ASSERT_NE(DataHandler::_dayTime, nullptr);
    EXPECT_EQ(DataHandler::_dayTime->day, 5);
    EXPECT_EQ(DataHandler::_dayTime->minutes, 14);
    EXPECT_EQ(DataHandler::_dayTime->seconds, 12);
    EXPECT_EQ(DataHandler::_dayTime->timeCounter, 852.5f);
    // The shop level now lives beside the other files.
    EXPECT_TRUE(fs::exists(data_ / "ShopLevel"));
    // Saving must not bring back the old folder with the trailing space.
    EXPECT_FALSE(fs::exists(root_ / "data "));
}

// A save can lie at the plain path, at the old spaced path, at both or at neither. The plain path
// wins whenever it has a record, and the old one is only a fallback.
TEST_F(SaveFilesTest, ShopLevelComesFromThePlainPathElseFromTheOldSpacedPath) {
    // An empty current or legacy means that file is not written. An empty loaded means that no
    // record may be present after the load.
    struct Case {
        const char* what;
        std::optional<int> current, legacy;
        std::optional<int> loaded;
    };
    const std::vector<Case> cases = {
        {"only current", 5, std::nullopt, 5},
        {"only legacy", std::nullopt, 2, 2},
        {"both: current wins", 5, 2, 5},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing root_ rather than data_ matters, because the old folder is a sibling of data_
        // and its file would otherwise leak into the next row.
        fs::remove_all(root_);
        SaveStore::ClearCache();
        DataHandler::ResetForTests();
        // Both files are written through SaveIO with explicit paths, since DataHandler's own save
        // goes to the plain path.
        if (c.current)
            SaveIO::SaveRecord(data_.string() + "/ShopLevel", "SHOPLEVEL_", ShopLevel(*c.current, 10.0f, 0, 10, 0));
        if (c.legacy)
            SaveIO::SaveRecord(data_.string() + " /ShopLevel", "SHOPLEVEL_", ShopLevel(*c.legacy, 10.0f, 0, 10, 0));
        EnableDataHandler();
        if (c.loaded) {
            ASSERT_NE(DataHandler::_shopLevel, nullptr);
            EXPECT_EQ(DataHandler::_shopLevel->shopLevel, *c.loaded);
        } else {
            EXPECT_EQ(DataHandler::_shopLevel, nullptr);
        }
    }

    // After loading an old save, the next save goes to the plain path and is what loads from then on.
    fs::remove_all(root_);
    // The last row left _shopLevel null, so only the cache has to be cleared before this part
    // starts.
    SaveStore::ClearCache();
    SaveIO::SaveRecord(data_.string() + " /ShopLevel", "SHOPLEVEL_", ShopLevel(2, 10.0f, 0, 10, 0));
    EnableDataHandler();
    DataHandler::SaveStoreLevelToJSON(ShopLevel(3, 12.0f, 0, 12, 0));
    EXPECT_TRUE(SaveStore::KeyExists(data_.string() + "/ShopLevel", "SHOPLEVEL_"));
    // The old file still holds level 2 at this point, so getting 3 below shows that the plain path
    // is preferred and not merely the only one left.
    DataHandler::ResetForTests();
    EnableDataHandler();
    ASSERT_NE(DataHandler::_shopLevel, nullptr);
    EXPECT_EQ(DataHandler::_shopLevel->shopLevel, 3);
}

TEST_F(SaveFilesTest, AFileWithoutTheKeyIsIgnored) {
    const std::vector<std::string> files = {"ShopLevel", "LicenseLevel", "SectionLevel", "AquariumLevel", "DayTime"};
    // The files exist and hold a valid entry under a different key, so it is the missing key that
    // is tested here and not a missing file.
    for (const std::string& file : files) SaveStore::Save(data_.string() + "/" + file, "SOMETHING_ELSE", "int", 7);
    DataHandler::licenseLevel = 1;  // a value loaded earlier stays as it is
    EnableDataHandler();
    EXPECT_EQ(DataHandler::_shopLevel, nullptr);
    EXPECT_EQ(DataHandler::_dayTime, nullptr);
    // A missing key leaves the old value alone. It does not reset it to 0.
    EXPECT_EQ(DataHandler::licenseLevel, 1);
    EXPECT_EQ(DataHandler::sectionLevel, 0);
    EXPECT_EQ(DataHandler::aquariumLevel, 0);
}

TEST_F(SaveFilesTest, SavingTheShopLevelMakesThatRecordCurrentButSavingTheClockDoesNot) {
    auto level = std::make_shared<ShopLevel>(2, 15.0f, 3, 15, 3);
    DataHandler::SaveStoreLevelToJSON(level);
    // Comparing the pointers shows that the record is shared, so later changes made through level
    // are seen through _shopLevel too.
    EXPECT_EQ(DataHandler::_shopLevel, level);  // the same record, not a copy

    auto clock = std::make_shared<DayTime>(1, 10, 0, 600.0f);
    DataHandler::_dayTime = clock;
    // Saving the clock only writes the file. The current record stays at day 1 while the file
    // holds day 2, so a caller that wants the saved clock to be current must assign _dayTime
    // itself.
    DataHandler::SaveDayTimeToJSON(DayTime(2, 17, 30, 1050.0f));
    EXPECT_EQ(DataHandler::_dayTime, clock);
    EXPECT_EQ(DataHandler::_dayTime->day, 1);
    const auto saved = SaveIO::LoadRecord<DayTime>(FilePathContainer::GetSavePathForDayTime(), "DayTimeKey");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->day, 2);
    EXPECT_EQ(saved->minutes, 17);
}

// The save format is fixed: positions and rotations field by field, item types by number, floats in
// their shortest form; and every float comes back bit for bit.
TEST_F(SaveFilesTest, RecordsAreWrittenFieldByFieldAndReadBackExactly) {
    const std::string path = FilePathContainer::GetSavePathForShelfData();
    // The glm constructor takes w first, so this is w 0.5, x 0.5, y -0.5, z 0.5. The file lists x,
    // y, z and then w.
    const glm::quat quarter(0.5f, 0.5f, -0.5f, 0.5f);
    SaveIO::SaveRecord(path, "Shelf_3", ShelfData(3, 6, {0.1f, -2.75f, 1e-7f}, quarter, ItemType::Dog_Vitamins));
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForCrateData(), "Crate1",
                       CrateData(17, 4, {1.5f, 2.25f, -3}, ItemType::Cat));
    // Makes the entries below come from the written text and not from the values just handed to
    // the store.
    SaveStore::ClearCache();

    const auto shelfEntry = SaveStore::Load(path, "Shelf_3");
    ASSERT_TRUE(shelfEntry.has_value());
    EXPECT_EQ(shelfEntry->type, "ShelfData");
    // The whole text is compared, so key order counts as well. 0.1f widened to a double would
    // print as 0.10000000149011612, while the file has to say 0.1.
    EXPECT_EQ(shelfEntry->value.dump(),
              R"({"shelfID":3,"totalItems":6,"_position":{"x":0.1,"y":-2.75,"z":1e-07},)"
              R"("_rotation":{"x":0.5,"y":-0.5,"z":0.5,"w":0.5},"_itemType":27})");
    const auto crateEntry = SaveStore::Load(FilePathContainer::GetSavePathForCrateData(), "Crate1");
    ASSERT_TRUE(crateEntry.has_value());
    EXPECT_EQ(crateEntry->type, "CrateData");
    // The z of -3 is a float in the record and is therefore written as -3.0, whereas the integer
    // fields carry no decimal point.
    EXPECT_EQ(crateEntry->value.dump(),
              R"({"crateID":17,"totalItems":4,"_position":{"x":1.5,"y":2.25,"z":-3.0},"_itemType":28})");

    const glm::quat turn = glm::normalize(glm::quat(0.9238795f, 0.1f, 0.3826834f, -0.0333f));
    // Values that are easily lost in text: 1/3 has no finite decimal form, 16777215 is 2^24 - 1
    // and fills all the significant bits of a float, and the last is the smallest subnormal, which
    // any rounding to zero would erase.
    const ShelfData awkward(9, 1, {1.0f / 3.0f, 16777215.0f, -std::numeric_limits<float>::denorm_min()}, turn,
                            ItemType::Fish);
    SaveIO::SaveRecord(path, "Shelf_9", awkward);
    SaveStore::ClearCache();
    const auto back = SaveIO::LoadRecord<ShelfData>(path, "Shelf_9");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->shelfID, 9);
    EXPECT_EQ(back->totalItems, 1);
    EXPECT_EQ(back->_itemType, ItemType::Fish);
    // Bits are compared because == would accept 0.0 in place of -0.0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back->_position[i]), std::bit_cast<std::uint32_t>(awkward._position[i]));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back->_rotation[i]), std::bit_cast<std::uint32_t>(turn[i]));
}

// Each record written and read back from disk, with a value of its own in every field.
TEST_F(SaveFilesTest, EveryRecordComesBackFieldForField) {
    const std::string dir = data_.string() + "/";
    const glm::quat turn = glm::normalize(glm::quat(0.8f, 0.1f, -0.5f, 0.3f));
    // The key "k" can be used for every record here because a key only has to be unique within its
    // own file.
    SaveIO::SaveRecord(dir + "ShelfData", "k", ShelfData(41, 6, {1.25f, -0.5f, 3.75f}, turn, ItemType::Dog_Bowl));
    SaveIO::SaveRecord(dir + "CrateData", "k", CrateData(52, 9, {-4.5f, 0.125f, 2.5f}, ItemType::Rabbit));
    SaveIO::SaveRecord(dir + "ShelfBox", "k", ShelfBoxData(ItemType::Cat_Rope, 63));
    SaveIO::SaveRecord(dir + "ShopLevel", "k", ShopLevel(8, 37.5f, 11, 29, 5));
    SaveIO::SaveRecord(dir + "DayTime", "k", DayTime(74, 16, 43, 1003.25f));
    ItemScriptable item;
    item.itemID = "Cat_Food";
    item.sprite_item = "sprites/cat_food";
    item.ItemName = "Cat food";
    item.itemCost = 1.5f;
    item.itemPrice = 2.25f;
    item.marketPrice = 3.125f;
    item.itemProfit = 0.75f;
    item.sliderMinValue = 1.75f;
    item.sliderMaxValue = 4.5f;
    item.boosterSliderMinValue = 5.25f;
    item.boosterSliderMaxValue = 6.5f;
    // The two flags get opposite values, so mixing them up shows.
    item.UseBooster = true;
    item.IsProfitBoosted = false;
    item.currentBoosterMultiplier = 1.375f;
    item.effectiveItems = 13;
    SaveIO::SaveRecord(dir + "ShelfPrices", "k", item);
    // One clear after the last write is enough to make all the reads below go to disk.
    SaveStore::ClearCache();

    const auto shelf = SaveIO::LoadRecord<ShelfData>(dir + "ShelfData", "k");
    ASSERT_TRUE(shelf.has_value());
    EXPECT_EQ(shelf->shelfID, 41);
    EXPECT_EQ(shelf->totalItems, 6);
    EXPECT_EQ(shelf->_position, glm::vec3(1.25f, -0.5f, 3.75f));
    // Compared one component at a time so that a failure names the index that differs.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shelf->_rotation[i], turn[i]) << "rotation " << i;
    EXPECT_EQ(shelf->_itemType, ItemType::Dog_Bowl);

    const auto crate = SaveIO::LoadRecord<CrateData>(dir + "CrateData", "k");
    ASSERT_TRUE(crate.has_value());
    EXPECT_EQ(crate->crateID, 52);
    EXPECT_EQ(crate->totalItems, 9);
    EXPECT_EQ(crate->_position, glm::vec3(-4.5f, 0.125f, 2.5f));
    EXPECT_EQ(crate->_itemType, ItemType::Rabbit);

    const auto box = SaveIO::LoadRecord<ShelfBoxData>(dir + "ShelfBox", "k");
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->_itemType, ItemType::Cat_Rope);
    EXPECT_EQ(box->uniqueID, 63);

    const auto level = SaveIO::LoadRecord<ShopLevel>(dir + "ShopLevel", "k");
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ(level->shopLevel, 8);
    EXPECT_EQ(level->sliderMaxVal, 37.5f);
    EXPECT_EQ(level->sliderCurrVal, 11);
    EXPECT_EQ(level->totalCustomersToDeal, 29);
    EXPECT_EQ(level->customersDealt, 5);

    const auto clock = SaveIO::LoadRecord<DayTime>(dir + "DayTime", "k");
    ASSERT_TRUE(clock.has_value());
    EXPECT_EQ(clock->day, 74);
    EXPECT_EQ(clock->minutes, 16);
    EXPECT_EQ(clock->seconds, 43);
    EXPECT_EQ(clock->timeCounter, 1003.25f);

    const auto price = SaveIO::LoadRecord<ItemScriptable>(dir + "ShelfPrices", "k");
    ASSERT_TRUE(price.has_value());
    EXPECT_EQ(price->itemID, "Cat_Food");
    EXPECT_EQ(price->sprite_item, "sprites/cat_food");
    EXPECT_EQ(price->ItemName, "Cat food");
    EXPECT_EQ(price->itemCost, 1.5f);
    EXPECT_EQ(price->itemPrice, 2.25f);
    EXPECT_EQ(price->marketPrice, 3.125f);
    EXPECT_EQ(price->itemProfit, 0.75f);
    EXPECT_EQ(price->sliderMinValue, 1.75f);
    EXPECT_EQ(price->sliderMaxValue, 4.5f);
    EXPECT_EQ(price->boosterSliderMinValue, 5.25f);
    EXPECT_EQ(price->boosterSliderMaxValue, 6.5f);
    EXPECT_TRUE(price->UseBooster);
    EXPECT_FALSE(price->IsProfitBoosted);
    EXPECT_EQ(price->currentBoosterMultiplier, 1.375f);
    EXPECT_EQ(price->effectiveItems, 13);
}

// A clock field outside its range (a hand-edited or damaged file) is brought into it, and said so.
TEST_F(SaveFilesTest, ClockFieldsOutsideTheirRangeAreClamped) {
    // The expected value is a double because it has to hold both the integer limits and the float
    // limit of timeCounter.
    struct Case {
        const char* field;
        Json value;
        double loaded;
    };
    // The rows 24, 60 and -1 lie just outside the range, and the others lie far outside. The
    // accepted ranges seen here end at 23 for minutes, 59 for seconds and 1440 for timeCounter,
    // and both seconds and timeCounter start at 0.
    const std::vector<Case> cases = {
        {"day", 2147483647, SaveIO::kMaxDay},
        {"minutes", 2147483647, 23},
        {"minutes", 24, 23},
        {"seconds", 60, 59},
        {"seconds", -1, 0},
        {"timeCounter", 1e30, 1440},
        {"timeCounter", -5.5, 0},
    };
    const std::string path = FilePathContainer::GetSavePathForDayTime();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
        // Starts from a valid clock and spoils one field per row, so any clamping logged must
        // belong to that field.
        Json clock{{"day", 3}, {"minutes", 10}, {"seconds", 20}, {"timeCounter", 620.0}};
        clock[c.field] = c.value;
        SaveStore::Save(path, "DayTimeKey", "DayTime", clock);
        const std::initializer_list<std::string> line = {path, std::string("\"") + c.field + "\"", "clamped to"};
        // Some fields appear in more than one row, so the log may already hold a matching line.
        // Only the increase by one is meaningful.
        const int before = Logged(line);
        const auto loaded = SaveIO::LoadRecord<DayTime>(path, "DayTimeKey");
        ASSERT_TRUE(loaded.has_value());
        // A double holds every int and every float exactly, so one comparison serves all four
        // fields.
        const double got = std::string(c.field) == "day"       ? loaded->day
                           : std::string(c.field) == "minutes" ? loaded->minutes
                           : std::string(c.field) == "seconds" ? loaded->seconds
                                                               : loaded->timeCounter;
        EXPECT_EQ(got, c.loaded);
        EXPECT_EQ(Logged(line), before + 1);
        // The other fields are untouched.
        if (std::string(c.field) != "day") {
            EXPECT_EQ(loaded->day, 3);
        }
        if (std::string(c.field) != "seconds") {
            EXPECT_EQ(loaded->seconds, 20);
        }
    }
}

// Damage is handled entry by entry. A negative count can be repaired and is clamped, while a type,
// position or rotation that cannot be used drops that one entry. The others in the file still
// load.
TEST_F(SaveFilesTest, BadRecordsAreSkippedOrClampedAndTheRestKept) {
    const std::string path = FilePathContainer::GetSavePathForShelfData();
    // Builds a record that is valid apart from the three arguments. They are Json and not numbers,
    // so a row can also pass a value of the wrong kind, such as a name for the item type.
    const auto shelf = [](Json type, Json count, Json x) {
        return Json{{"shelfID", 1},
                    {"totalItems", count},
                    {"_position", {{"x", x}, {"y", 0}, {"z", 0}}},
                    {"_rotation", {{"x", 0}, {"y", 0}, {"z", 0}, {"w", 1}}},
                    {"_itemType", type}};
    };
    Json missing = shelf(7, 1, 0);
    missing.erase("_rotation");
    Json zeroRotation = shelf(7, 1, 0);
    // With w at 0 as well, the quaternion has length zero and describes no rotation.
    zeroRotation["_rotation"]["w"] = 0;
    // The good entries stand first and last, so a loop that stopped at the first bad one would
    // lose good_last. 1e39 is a valid double but lies above the largest float, about 3.4e38.
    SaveStore::SaveMany(path, {
                                  {"good_first", "ShelfData", shelf(7, 4, 1.5)},
                                  {"type_99", "ShelfData", shelf(99, 4, 0)},
                                  {"type_minus_1", "ShelfData", shelf(-1, 4, 0)},
                                  {"type_unknown_name", "ShelfData", shelf("Dragon", 4, 0)},
                                  {"negative_count", "ShelfData", shelf(28, -5, 0)},
                                  {"nan_position", "ShelfData", shelf(7, 4, std::nan(""))},
                                  {"float_overflow", "ShelfData", shelf(7, 4, 1e39)},
                                  {"missing_rotation", "ShelfData", missing},
                                  {"zero_rotation", "ShelfData", zeroRotation},
                                  {"wrong_type", "CrateData", shelf(7, 4, 0)},
                                  {"not_a_record", "ShelfData", "shelf"},
                                  {"good_last", "ShelfData", shelf("Fish", 2, 0)},
                              });
    SaveStore::ClearCache();  // as read from disk, where a NaN has become null

    const auto loaded = SaveIO::LoadAllRecords<ShelfData>(path);
    std::vector<std::string> keys;
    for (const auto& [key, record] : loaded) keys.push_back(key);
    // The surviving records keep the order in which they were saved.
    EXPECT_EQ(keys, (std::vector<std::string>{"good_first", "negative_count", "good_last"}));
    // Fatal, because the lines below index into the result.
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].second._position.x, 1.5f);
    EXPECT_EQ(loaded[0].second.totalItems, 4);
    EXPECT_EQ(loaded[1].second.totalItems, 0);
    EXPECT_EQ(loaded[1].second._itemType, ItemType::Cat);
    // An item type given by name is accepted if the name is known: "Fish" loads, while "Dragon"
    // was dropped above.
    EXPECT_EQ(loaded[2].second._itemType, ItemType::Fish);

    // Each dropped entry is logged exactly once, with the file path and the quoted key, so a
    // damaged save can be traced to the entry at fault.
    for (const char* key : {"type_99", "type_minus_1", "type_unknown_name", "nan_position", "float_overflow",
                            "missing_rotation", "zero_rotation", "wrong_type", "not_a_record"})
        EXPECT_EQ(Logged({path, std::string("\"") + key + "\"", "skipping"}), 1) << key;
    EXPECT_EQ(Logged({path, "\"negative_count\"", "clamped to 0"}), 1);

    // The level records pass the same checks.
    SaveStore::Save(FilePathContainer::GetSavePathForShopLevel(), "SHOPLEVEL_", "ShopLevel",
                    Json{{"shopLevel", 3}, {"sliderMaxVal", nullptr}, {"sliderCurrVal", 0},
                         {"totalCustomersToDeal", 10}, {"customersDealt", 0}});
    SaveStore::Save(FilePathContainer::GetSavePathForLicenseLevel(), "LICENSELEVELKEY_", "int", -4);
    // A fraction is not a valid level.
    SaveStore::Save(FilePathContainer::GetSavePathForSectionLevel(), "SECTIONLEVEL_", "int", 2.5);
    SaveStore::Save(FilePathContainer::GetSavePathForDayTime(), "DayTimeKey", "DayTime",
                    Json{{"day", 2}, {"minutes", -1}, {"seconds", 0}, {"timeCounter", 4}});
    // Starting from 1 tells the two outcomes apart: a skipped entry leaves 1, while a reset would
    // give 0.
    DataHandler::sectionLevel = 1;
    EnableDataHandler();
    // One null field is enough to reject the whole shop level, so the pointer stays null.
    EXPECT_EQ(DataHandler::_shopLevel, nullptr);
    EXPECT_EQ(DataHandler::licenseLevel, 0);
    EXPECT_EQ(DataHandler::sectionLevel, 1);
    ASSERT_NE(DataHandler::_dayTime, nullptr);
    EXPECT_EQ(DataHandler::_dayTime->day, 2);
    // Minutes of -1 is raised to 0 and the rest of the clock is kept, so the record is still
    // present.
    EXPECT_EQ(DataHandler::_dayTime->minutes, 0);
}

// ---- the save trigger ------------------------------------------------------------------------------

class SaveDataHandlerTest : public SaveFilesTest {
protected:
    void SetUp() override {
        SaveFilesTest::SetUp();
        // The event is static and the callback captures this fixture. The same pointer serves as
        // the key for removing it.
        SaveDataHandler::a_OnSaveGameData.Add(this, [this] { ++raised; });
    }
    void TearDown() override {
        // Must happen before the fixture is destroyed, or the static event would keep a callback
        // into a dead object.
        SaveDataHandler::a_OnSaveGameData.Remove(this);
        SaveFilesTest::TearDown();
    }
    // Number of times the save event was raised during this test.
    int raised = 0;
};

TEST_F(SaveDataHandlerTest, EveryPauseSavesResumeDoesNotAndQuitSavesOnce) {
    engine::World w;
    w.CreateObject("SaveDataHandler")->AddComponent<SaveDataHandler>();
    w.BroadcastApplicationPause(true);
    // A second pause with no resume in between still saves.
    w.BroadcastApplicationPause(true);
    EXPECT_EQ(raised, 2);
    w.BroadcastApplicationPause(false);
    EXPECT_EQ(raised, 2);
    w.BroadcastApplicationQuit();
    EXPECT_EQ(raised, 3);
    // A repeated quit must not save again, unlike a repeated pause.
    w.BroadcastApplicationQuit();
    EXPECT_EQ(raised, 3);
}

TEST_F(SaveDataHandlerTest, TheFirstInstanceServesAndSurvivesSceneChanges) {
    engine::World w;
    engine::GameObject* first = w.CreateObject("SaveDataHandler");
    auto* handler = first->AddComponent<SaveDataHandler>();
    auto* duplicate = w.CreateObject("SaveDataHandler (2)")->AddComponent<SaveDataHandler>();
    EXPECT_EQ(SaveDataHandler::instance.get(), handler);
    // No scene is loaded in this test. Being placed in the persistent scene is taken as the sign
    // that the handler outlives scene changes.
    EXPECT_EQ(first->scene, engine::World::kPersistentScene);
    EXPECT_NE(duplicate->gameObject()->scene, engine::World::kPersistentScene);
    w.BroadcastApplicationPause(true);
    EXPECT_EQ(raised, 1);  // the duplicate does not save a second time
}

// All records saved during one raise reach disk together, one replacement per file, before the raise
// returns.
TEST_F(SaveDataHandlerTest, ThePauseBurstWritesEachFileOnceBeforeReturning) {
    const std::string shelves = FilePathContainer::GetSavePathForShelfData();
    // Starts as true so that the test also fails if the listener never runs.
    bool onDiskDuringBurst = true;
    // The address of the local string is just a distinct owner key, which lets this listener be
    // removed apart from the one the fixture added.
    SaveDataHandler::a_OnSaveGameData.Add(&shelves, [&] {
        for (int i = 0; i < 3; ++i)
            SaveIO::SaveRecord(shelves, "Shelf" + std::to_string(i), ShelfData(i, i, {}, {}, ItemType::Cat_Food));
        // Looked at after the third save but still inside the raise: the file must not exist yet,
        // which shows that the writes are held back.
        onDiskDuringBurst = fs::exists(shelves);
    });
    engine::World w;
    w.CreateObject("SaveDataHandler")->AddComponent<SaveDataHandler>();
    w.BroadcastApplicationPause(true);
    // The callback captures locals by reference, so it has to be gone before the test returns.
    SaveDataHandler::a_OnSaveGameData.Remove(&shelves);

    EXPECT_FALSE(onDiskDuringBurst);
    // Without this the keys could be answered from memory, which would say nothing about what
    // reached the disk.
    SaveStore::ClearCache();
    EXPECT_EQ(SaveStore::GetKeys(shelves), (std::vector<std::string>{"Shelf0", "Shelf1", "Shelf2"}));
}

}  // namespace
