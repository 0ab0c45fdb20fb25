#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/events/CallbackList.h"
#include "engine/reflect/Reflect.h"
#include "engine/scene/Prefab.h"

// The shared vocabulary of the shop: what goods and fixtures are, and the plain records that are
// saved or authored. Saved records hold these exact numeric values, so never renumber them.

enum class ItemType : std::int32_t {
    Cat_Bag = 0,
    Cat_Bed_Blue = 1,
    Trashbin = 2,
    SetPrice = 3,
    CashCounter = 4,
    Cat_Bed_Green = 5,
    Cat_Litter = 6,
    Cat_Food = 7,
    Cat_Bed_Red = 8,
    ShopSign = 9,
    Cat_Bowl = 10,
    Cat_Brush = 11,
    Cat_Coller = 12,
    Cat_Nailclipper = 13,
    Cat_Rope = 14,
    Cat_Shovel = 15,
    Cat_Vitamins = 16,
    Dog_Bag = 17,
    Dog_Bed = 18,
    Dog_Bowl = 19,
    Dog_Brush = 20,
    Dog_Coller = 21,
    Dog_Food = 22,
    Dog_Litter = 23,
    Dog_Nailclipper = 24,
    Dog_Rope = 25,
    Dog_Shovel = 26,
    Dog_Vitamins = 27,
    Cat = 28,
    Dog = 29,
    Rabbit = 30,
    Hamster = 31,
    Mouse = 32,
    Fish = 33,
};

enum class InteractableType : std::int32_t {
    Crate = 0,
    Shelf = 1,
    TrashBin = 2,
    PriceTag = 3,
    CashCounter = 4,
    OrderComputer = 5,
    ShelfBox = 6,
    ShopSign = 7,
};

PETSHOP_ENUM(ItemType, {0, "Cat_Bag"}, {1, "Cat_Bed_Blue"}, {2, "Trashbin"}, {3, "SetPrice"}, {4, "CashCounter"},
             {5, "Cat_Bed_Green"}, {6, "Cat_Litter"}, {7, "Cat_Food"}, {8, "Cat_Bed_Red"}, {9, "ShopSign"},
             {10, "Cat_Bowl"}, {11, "Cat_Brush"}, {12, "Cat_Coller"}, {13, "Cat_Nailclipper"}, {14, "Cat_Rope"},
             {15, "Cat_Shovel"}, {16, "Cat_Vitamins"}, {17, "Dog_Bag"}, {18, "Dog_Bed"}, {19, "Dog_Bowl"},
             {20, "Dog_Brush"}, {21, "Dog_Coller"}, {22, "Dog_Food"}, {23, "Dog_Litter"}, {24, "Dog_Nailclipper"},
             {25, "Dog_Rope"}, {26, "Dog_Shovel"}, {27, "Dog_Vitamins"}, {28, "Cat"}, {29, "Dog"}, {30, "Rabbit"},
             {31, "Hamster"}, {32, "Mouse"}, {33, "Fish"});

PETSHOP_ENUM(InteractableType, {0, "Crate"}, {1, "Shelf"}, {2, "TrashBin"}, {3, "PriceTag"}, {4, "CashCounter"},
             {5, "OrderComputer"}, {6, "ShelfBox"}, {7, "ShopSign"});

inline constexpr int kItemTypeCount = 34;
inline constexpr int kInteractableTypeCount = 8;

// Live animals: their crates have no lid to open and they play idle animations on the shelf.
constexpr bool IsAnimal(ItemType t) {
    const auto v = static_cast<std::int32_t>(t);
    return v >= static_cast<std::int32_t>(ItemType::Cat) && v <= static_cast<std::int32_t>(ItemType::Fish);
}
// Loaded numbers are checked with these before they become enumeration values.
constexpr bool IsValidItemType(long long v) { return v >= 0 && v < kItemTypeCount; }
constexpr bool IsValidInteractableType(long long v) { return v >= 0 && v < kInteractableTypeCount; }

// ---- Saved records -----------------------------------------------------------------------------
// Positions are world-space; rotations unit quaternions. In save files a position is written as
// {"x", "y", "z"} and a rotation as {"x", "y", "z", "w"} (see SaveIO).

// One placed shelf.
class ShelfData {
public:
    int shelfID = 0;
    int totalItems = 0;
    glm::vec3 _position{0.0f};
    glm::quat _rotation{1.0f, 0.0f, 0.0f, 0.0f};
    ItemType _itemType = ItemType::Cat_Bag;

    ShelfData() = default;
    ShelfData(int shelfID, int totalItems, glm::vec3 position, glm::quat rotation, ItemType itemType)
        : shelfID(shelfID), totalItems(totalItems), _position(position), _rotation(rotation), _itemType(itemType) {}
};

// One crate lying in the shop; its rotation is not kept.
class CrateData {
public:
    int crateID = 0;
    int totalItems = 0;
    glm::vec3 _position{0.0f};
    ItemType _itemType = ItemType::Cat_Bag;

    CrateData() = default;
    CrateData(int crateID, int totalItems, glm::vec3 position, ItemType itemType)
        : crateID(crateID), totalItems(totalItems), _position(position), _itemType(itemType) {}
};

// A bought shelf still in its box; restored at the delivery point until it is placed.
class ShelfBoxData {
public:
    ItemType _itemType = ItemType::Cat_Bag;
    int uniqueID = 0;

    ShelfBoxData() = default;
    ShelfBoxData(ItemType itemType, int uniqueID) : _itemType(itemType), uniqueID(uniqueID) {}
};

// The shop level and its sale target.
class ShopLevel {
public:
    int shopLevel = 0;
    float sliderMaxVal = 0.0f;
    int sliderCurrVal = 0;
    int totalCustomersToDeal = 0;
    int customersDealt = 0;

    ShopLevel() = default;
    ShopLevel(int shopLevel, float sliderMaxVal, int sliderCurrVal, int totalCustomersToDeal, int customersDealt)
        : shopLevel(shopLevel),
          sliderMaxVal(sliderMaxVal),
          sliderCurrVal(sliderCurrVal),
          totalCustomersToDeal(totalCustomersToDeal),
          customersDealt(customersDealt) {}
};

// The day clock.
class DayTime {
public:
    int day = 0;
    int minutes = 0;
    int seconds = 0;
    float timeCounter = 0.0f;

    DayTime() = default;
    DayTime(int day, int minutes, int seconds, float timeCounter)
        : day(day), minutes(minutes), seconds(seconds), timeCounter(timeCounter) {}
};

// ---- Configured records (authored in scene data) -------------------------------------------------

// Which crate template carries a kind of goods.
class CratePrefabs {
public:
    ItemType _crateType = ItemType::Cat_Bag;
    std::shared_ptr<engine::Prefab> cratePrefab;
};

// Which shelf (or shelf-box) template holds a kind of goods.
class ShelfPrefabs {
public:
    ItemType _shelfType = ItemType::Cat_Bag;
    std::shared_ptr<engine::Prefab> shelfPrefab;
};

// A note of the change tray: its model and face value.
class CurrencyNote {
public:
    std::shared_ptr<engine::Prefab> currency;
    float amount = 0.0f;
};

// A coin of the change tray: its model and face value.
class CurrencyCoin {
public:
    std::shared_ptr<engine::Prefab> currency;
    float amount = 0.0f;
};

// A note or coin laid on the counter; the till keeps these as the undo stack of handed-out change.
class CurrencyList {
public:
    engine::Ref<engine::GameObject> currency;
    float amount = 0.0f;

    CurrencyList() = default;
    CurrencyList(engine::Ref<engine::GameObject> currency, float amount) : currency(currency), amount(amount) {}
};

// One step of the guided tutorial.
class Tutorial {
public:
    std::string instruction;
    // The same instruction worded for the on-screen controls; empty: the instruction serves both.
    std::string touchInstruction;
    bool haveTargetUI = false;
    engine::Ref<engine::GameObject> panel_targetUI;
    engine::Ref<engine::GameObject> arrowPos;
    bool isIndicatorUI = false;
    engine::Ref<engine::GameObject> indicator;
    bool haveFocalPoint = false;
    float delay = 0.0f;
    engine::CallbackList e_OnEnter;
    engine::CallbackList e_OnInteraction;
    engine::CallbackList e_OnExit;
    // The step's panel is answered with a continue control: while it is up it takes the pointer,
    // holds the player still, and Enter presses it.
    bool tapToContinue = false;
};

// What reaching a shop level brings; the list is indexed by level minus one.
class LevelUp {
public:
    bool haveRewards = false;
    bool haveNewLicense = false;
    bool haveNewExpansion = false;
};

// Kept as the named home of the shared types above.
class GlobalClasses {};
