#pragma once
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Wait.h"
#include "game/model/ItemScriptable.h"

// Defined with the interaction code; MyHelper only holds weak references to them.
class Interactable;
class CrateInteractable;
class ShelfBoxInteractable;

// Process-wide game state shared by every component: what the player carries, whether the shop is
// open, placement mode, the product being priced, the wait cache and the price and profit tables.
// Created on first use and deliberately not reset when the gameplay scene loads again.
//
// The three interactable references name classes this header cannot see, so they are registered for
// reading by name next to those classes: PETSHOP_REFLECT(MyHelper) { t.Static("_interactable", ...); }
// (a second registration of a type adds to the first).
class MyHelper {
public:
    MyHelper() = delete;

    static inline bool inActionState = false;
    static inline bool InPlacementMode = false;
    static inline bool IsShopOpen = false;
    static inline bool CanDetect = false;
    static inline engine::Ref<engine::GameObject> stackItem;
    static inline engine::Ref<Interactable> _interactable;
    static inline engine::Ref<CrateInteractable> currCrateInteractable;
    static inline engine::Ref<ShelfBoxInteractable> currShelfBoxInteractable;
    static inline std::vector<engine::Ref<engine::GameObject>> itemList;
    static inline std::shared_ptr<ItemScriptable> _itemScriptable;
    static inline engine::Ref<engine::GameObject> currCustomerCard;
    static inline engine::Ref<engine::GameObject> _itemScanPos;
    static inline int crateUniqueID = 0;
    static inline int totalCustomersSpawned = 0;
    static inline std::unordered_map<std::string, float> PriceDictionary;
    static inline std::unordered_map<std::string, float> ProfitDictionary;
    static inline std::map<float, std::unique_ptr<engine::WaitForSeconds>> WaitDictionary;

    // One shared token per distinct number of seconds; tokens live for the process, so a routine may
    // keep the pointer for as long as it likes. A non-finite duration (NaN, ±infinity) gets the 0 s
    // token and a warning.
    static engine::WaitForSeconds* GetWait(float seconds);

    // An id without an entry is entered with 0, and 0 is returned.
    static float GetItemPrice(const std::string& itemID);
    static void SetItemPrice(const std::string& itemID, float price);
    static float GetItemProfit(const std::string& itemID);
    static void SetItemProfit(const std::string& itemID, float profit);

    // Back to the first-use state, for unit tests only. The wait cache is kept: its tokens may still
    // be awaited.
    static void ResetForTests();
};

// The price and profit tables print as JSON objects (keys sorted, so output is stable).
template <>
struct engine::reflect::Codec<std::unordered_map<std::string, float>> {
    static Json Write(const std::unordered_map<std::string, float>& v) {
        std::map<std::string, float> sorted(v.begin(), v.end());
        Json j = Json::object();
        for (const auto& [k, f] : sorted) j[k] = f;
        return j;
    }
    static bool Read(std::unordered_map<std::string, float>& out, const Json& j, Context& ctx) {
        if (!j.is_object()) {
            ctx.Error("expected an object of numbers, got " + JsonTypeName(j));
            return false;
        }
        std::unordered_map<std::string, float> tmp;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!it.value().is_number()) {
                ctx.Error("\"" + it.key() + "\": expected a number, got " + JsonTypeName(it.value()));
                return false;
            }
            tmp[it.key()] = it.value().get<float>();
        }
        out = std::move(tmp);
        return true;
    }
};
