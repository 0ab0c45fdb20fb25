/*
 * Pins down the shop's data types where other code and save files depend on them: enum numbers and
 * names, default records, reflected field access, and the shared tables and wait tokens of
 * MyHelper. Record checks go through the reflection registry, writing a filled record to JSON and
 * reading it into a blank one, so a wrong binding shows as a mismatch. MyHelper's state is static
 * and shared by the whole process, so its tests run in a fixture that resets it before and after.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "game/model/CustomerPoint.h"
#include "game/model/EconomyManager.h"
#include "game/model/EnumHandler.h"
#include "game/model/GlobalClasses.h"
#include "game/model/MyHelper.h"
#include "game/save/DataHandler.h"
#include "game/save/SaveDataHandler.h"
#include "game/model/CustomerOrderScriptable.h"
#include "game/model/ItemScriptable.h"
#include "game/model/StackPoint.h"

namespace {

using engine::reflect::EnumName;
using engine::reflect::Json;
using engine::reflect::Registry;

// The numbers are what save files hold, so every one is pinned.
TEST(ModelEnums, ItemTypeValuesAndNamesAreTheSavedOnes) {
    struct Row {
        ItemType type;
        int value;
        const char* name;
    };
    const std::vector<Row> rows = {
        {ItemType::Cat_Bag, 0, "Cat_Bag"},
        {ItemType::Cat_Bed_Blue, 1, "Cat_Bed_Blue"},
        {ItemType::Trashbin, 2, "Trashbin"},
        {ItemType::SetPrice, 3, "SetPrice"},
        {ItemType::CashCounter, 4, "CashCounter"},
        {ItemType::Cat_Bed_Green, 5, "Cat_Bed_Green"},
        {ItemType::Cat_Litter, 6, "Cat_Litter"},
        {ItemType::Cat_Food, 7, "Cat_Food"},
        {ItemType::Cat_Bed_Red, 8, "Cat_Bed_Red"},
        {ItemType::ShopSign, 9, "ShopSign"},
        {ItemType::Cat_Bowl, 10, "Cat_Bowl"},
        {ItemType::Cat_Brush, 11, "Cat_Brush"},
        {ItemType::Cat_Coller, 12, "Cat_Coller"},
        {ItemType::Cat_Nailclipper, 13, "Cat_Nailclipper"},
        {ItemType::Cat_Rope, 14, "Cat_Rope"},
        {ItemType::Cat_Shovel, 15, "Cat_Shovel"},
        {ItemType::Cat_Vitamins, 16, "Cat_Vitamins"},
        {ItemType::Dog_Bag, 17, "Dog_Bag"},
        {ItemType::Dog_Bed, 18, "Dog_Bed"},
        {ItemType::Dog_Bowl, 19, "Dog_Bowl"},
        {ItemType::Dog_Brush, 20, "Dog_Brush"},
        {ItemType::Dog_Coller, 21, "Dog_Coller"},
        {ItemType::Dog_Food, 22, "Dog_Food"},
        {ItemType::Dog_Litter, 23, "Dog_Litter"},
        {ItemType::Dog_Nailclipper, 24, "Dog_Nailclipper"},
        {ItemType::Dog_Rope, 25, "Dog_Rope"},
        {ItemType::Dog_Shovel, 26, "Dog_Shovel"},
        {ItemType::Dog_Vitamins, 27, "Dog_Vitamins"},
        {ItemType::Cat, 28, "Cat"},
        {ItemType::Dog, 29, "Dog"},
        {ItemType::Rabbit, 30, "Rabbit"},
        {ItemType::Hamster, 31, "Hamster"},
        {ItemType::Mouse, 32, "Mouse"},
        {ItemType::Fish, 33, "Fish"},
    };
    // The row count must match the enum's name table, so a value added to the enum without a row
    // here fails the test instead of going unchecked.
    ASSERT_EQ(engine::reflect::EnumTraits<ItemType>::Names().size(), rows.size());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(static_cast<int>(r.type), r.value);
        ASSERT_NE(EnumName(r.type), nullptr);
        EXPECT_STREQ(EnumName(r.type), r.name);
        // Names are checked in both directions, as a name that maps back to another value would
        // load as the wrong item.
        EXPECT_EQ(engine::reflect::EnumFromName<ItemType>(r.name), r.type);
        EXPECT_TRUE(IsValidItemType(r.value));
        // Animals are the closed range 28 to 33, Cat to Fish: Dog_Vitamins at 27 must answer
        // false, Cat at 28 true.
        EXPECT_EQ(IsAnimal(r.type), r.value >= 28 && r.value <= 33);
    }
    // -1 and 34 sit just outside the range. 1LL << 32 has its low 32 bits clear, so a check that
    // narrowed to int first would see 0 and accept it as Cat_Bag.
    for (long long bad : {-1LL, 34LL, 99LL, 1LL << 32}) EXPECT_FALSE(IsValidItemType(bad)) << bad;
}

TEST(ModelEnums, InteractableTypeValuesAndNames) {
    const std::vector<std::pair<InteractableType, const char*>> rows = {
        {InteractableType::Crate, "Crate"},       {InteractableType::Shelf, "Shelf"},
        {InteractableType::TrashBin, "TrashBin"}, {InteractableType::PriceTag, "PriceTag"},
        {InteractableType::CashCounter, "CashCounter"}, {InteractableType::OrderComputer, "OrderComputer"},
        {InteractableType::ShelfBox, "ShelfBox"}, {InteractableType::ShopSign, "ShopSign"},
    };
    ASSERT_EQ(engine::reflect::EnumTraits<InteractableType>::Names().size(), rows.size());
    // These values run from 0 without gaps, so the row index doubles as the expected number; an
    // enumerator inserted or moved shifts the ones after it and fails here.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(static_cast<int>(rows[i].first), static_cast<int>(i));
        EXPECT_STREQ(EnumName(rows[i].first), rows[i].second);
    }
}

TEST(ModelRecords, DefaultRecordsAreBlank) {
    // An identity rotation rather than garbage: a shelf saved before it was ever turned stands upright.
    EXPECT_EQ(ShelfData()._rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(ShelfData().totalItems, 0);

    const ItemScriptable item;
    // The blank id is the literal text Name, not an empty string, so an unset item cannot be
    // recognised by an empty id.
    EXPECT_EQ(item.itemID, "Name");
    EXPECT_EQ(item.ItemName, "");
    EXPECT_EQ(item.effectiveItems, 0);
}

// The driver prints records by their fields and scripts set them the same way. Built with a
// distinct value in every field, a record read back from what it wrote equals the original, so a
// field bound to the wrong member or left out shows here.
template <class R, class Same>
void ExpectRoundTripByName(const char* type, const R& filled, Same same) {
    SCOPED_TRACE(type);
    const engine::reflect::TypeInfo* t = Registry::Get().Find(type);
    ASSERT_NE(t, nullptr);
    const Json written = engine::reflect::WriteRecord(*t, &filled);
    // This record starts out blank, so a field that is not written or not read back keeps its
    // default and fails the comparison.
    R back;
    engine::reflect::Context ctx;
    // Reading reports failure through its return value and leaves messages in ctx, of which the
    // first is shown.
    ASSERT_TRUE(engine::reflect::ReadRecord(*t, &back, written, ctx)) << (ctx.errors.empty() ? "" : ctx.errors[0]);
    EXPECT_TRUE(same(back, filled)) << written.dump();
}

TEST(ModelRecords, EveryFieldOfARecordRoundTripsByName) {
    ExpectRoundTripByName("ShelfData",
                          ShelfData(7, 3, {1.5f, 0.25f, -2.0f}, glm::quat(0.5f, 0.5f, 0.5f, 0.5f), ItemType::Dog_Food),
                          [](const ShelfData& a, const ShelfData& b) {
                              // Exact comparison of floats works here: values such as 1.5, 0.25
                              // and 0.5 have exact binary forms and survive the trip through JSON
                              // unchanged.
                              return a.shelfID == b.shelfID && a.totalItems == b.totalItems && a._position == b._position &&
                                     a._rotation == b._rotation && a._itemType == b._itemType;
                          });
    ExpectRoundTripByName("CrateData", CrateData(4, 12, {0.0f, 1.0f, 2.0f}, ItemType::Cat),
                          [](const CrateData& a, const CrateData& b) {
                              return a.crateID == b.crateID && a.totalItems == b.totalItems && a._position == b._position &&
                                     a._itemType == b._itemType;
                          });
    ExpectRoundTripByName("ShopLevel", ShopLevel(2, 16.0f, 4, 15, 5), [](const ShopLevel& a, const ShopLevel& b) {
        return a.shopLevel == b.shopLevel && a.sliderMaxVal == b.sliderMaxVal && a.sliderCurrVal == b.sliderCurrVal &&
               a.totalCustomersToDeal == b.totalCustomersToDeal && a.customersDealt == b.customersDealt;
    });
    ExpectRoundTripByName("DayTime", DayTime(3, 41, 7, 12.5f), [](const DayTime& a, const DayTime& b) {
        return a.day == b.day && a.minutes == b.minutes && a.seconds == b.seconds && a.timeCounter == b.timeCounter;
    });
}

TEST(ModelRecords, RecordsReadAndWriteByFieldName) {
    const auto* t = Registry::Get().Find("ShelfData");
    ASSERT_NE(t, nullptr);
    ShelfData s;
    engine::reflect::Context ctx;
    // Fields are set through a pointer to the record and a JSON value; an enum can be given by its
    // name and is also read back as one, not as its number.
    ASSERT_TRUE(t->FindField("_itemType")->set(&s, Json("Fish"), ctx));
    ASSERT_TRUE(t->FindField("totalItems")->set(&s, Json(5), ctx));
    EXPECT_EQ(s._itemType, ItemType::Fish);
    EXPECT_EQ(s.totalItems, 5);
    EXPECT_EQ(t->FindField("_itemType")->get(&s), Json("Fish"));
    // An item type outside the enumeration is refused and leaves the field alone.
    EXPECT_FALSE(t->FindField("_itemType")->set(&s, Json(99), ctx));
    // Still Fish: a refused set reports false and has no effect on the record.
    EXPECT_EQ(s._itemType, ItemType::Fish);
}

// Resetting on both sides keeps one test's leftovers from reaching the next, even when an
// assertion ends a test early.
class ModelMyHelper : public ::testing::Test {
protected:
    void SetUp() override { MyHelper::ResetForTests(); }
    void TearDown() override { MyHelper::ResetForTests(); }
};

TEST_F(ModelMyHelper, GetWaitHandsOutOneTokenPerDistinctDuration) {
    engine::WaitForSeconds* one = MyHelper::GetWait(1.0f);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->seconds, 1.0f);
    EXPECT_EQ(MyHelper::GetWait(1.0f), one);
    EXPECT_NE(MyHelper::GetWait(2.0f), one);
    // Durations are told apart without rounding to a coarser step, so 0.25 and 0.3 get different
    // tokens.
    EXPECT_NE(MyHelper::GetWait(0.25f), MyHelper::GetWait(0.3f));
    // The dictionary owns the token; callers hold a plain pointer to it.
    EXPECT_EQ(MyHelper::WaitDictionary.at(1.0f).get(), one);
    // Tokens are never removed, so routines may keep them across a reset.
    MyHelper::ResetForTests();
    EXPECT_EQ(MyHelper::GetWait(1.0f), one);
}

TEST_F(ModelMyHelper, GetWaitGivesANonFiniteDurationTheZeroSecondToken) {
    const float durations[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
    // NaN compares false with everything, itself included, so as a key in an ordered map it would
    // break the ordering that lookups depend on.
    for (float seconds : durations) {
        SCOPED_TRACE(seconds);
        engine::WaitForSeconds* token = MyHelper::GetWait(seconds);
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token, MyHelper::GetWait(0.0f));
        EXPECT_EQ(token->seconds, 0.0f);
    }
    // Nothing non-finite was entered, so the cache stays ordered and finite.
    for (const auto& entry : MyHelper::WaitDictionary) EXPECT_TRUE(std::isfinite(entry.first)) << entry.first;
}

TEST_F(ModelMyHelper, PriceAndProfitTablesEnterMissingIdsWithZero) {
    // Asking for an unknown price answers 0 and also inserts the id, so a lookup changes the
    // table.
    EXPECT_EQ(MyHelper::GetItemPrice("CatFood"), 0.0f);
    EXPECT_EQ(MyHelper::PriceDictionary.count("CatFood"), 1u);
    EXPECT_EQ(MyHelper::ProfitDictionary.count("CatFood"), 0u);  // the tables are separate

    MyHelper::SetItemPrice("CatFood", 12.5f);
    MyHelper::SetItemPrice("CatFood", 13.25f);
    MyHelper::SetItemProfit("CatFood", 3.0f);
    EXPECT_EQ(MyHelper::GetItemPrice("CatFood"), 13.25f);
    EXPECT_EQ(MyHelper::GetItemProfit("CatFood"), 3.0f);
    EXPECT_EQ(MyHelper::GetItemProfit("DogBed"), 0.0f);
    // CatFood was entered by the setter and DogBed by the lookup above, giving 2.
    EXPECT_EQ(MyHelper::ProfitDictionary.size(), 2u);
}

// The automation driver reads and sets the global state as "MyHelper.field".
TEST_F(ModelMyHelper, StaticsAreReachableByName) {
    const auto* t = Registry::Get().Find("MyHelper");
    ASSERT_NE(t, nullptr);
    // A missing name stops the test here, before the lines below dereference what FindStatic
    // returns.
    for (const char* name : {"inActionState", "InPlacementMode", "IsShopOpen", "CanDetect", "stackItem", "itemList",
                             "_itemScriptable", "currCustomerCard", "_itemScanPos", "crateUniqueID",
                             "totalCustomersSpawned", "PriceDictionary", "ProfitDictionary", "WaitDictionary"})
        ASSERT_NE(t->FindStatic(name), nullptr) << name;

    // The first-use state.
    for (const char* flag : {"inActionState", "InPlacementMode", "IsShopOpen", "CanDetect"})
        EXPECT_EQ(t->FindStatic(flag)->get(), Json(false)) << flag;
    EXPECT_EQ(t->FindStatic("stackItem")->get(), Json(nullptr));

    engine::reflect::Context ctx;
    ASSERT_TRUE(t->FindStatic("IsShopOpen")->set(Json(true), ctx));
    EXPECT_TRUE(MyHelper::IsShopOpen);
    // Setting a table takes a JSON object of id to number. The integer 1 is stored as a float, so
    // it comes back as 1.0, and the keys come back sorted.
    ASSERT_TRUE(t->FindStatic("PriceDictionary")->set(Json{{"b", 2.5}, {"a", 1}}, ctx));
    EXPECT_EQ(MyHelper::GetItemPrice("b"), 2.5f);
    EXPECT_EQ(t->FindStatic("PriceDictionary")->get().dump(), R"({"a":1.0,"b":2.5})");

    // A carried object that is destroyed reads as empty.
    engine::World w;
    MyHelper::stackItem = w.CreateObject("Crate");
    EXPECT_EQ(t->FindStatic("stackItem")->get().at("name"), "Crate");
    // Destroyed at once rather than at the end of a step, so the reference can be checked on the
    // next line without stepping the world.
    w.DestroyImmediate(MyHelper::stackItem.get());
    EXPECT_FALSE(MyHelper::stackItem);
    EXPECT_EQ(t->FindStatic("stackItem")->get(), Json(nullptr));
}

}  // namespace
