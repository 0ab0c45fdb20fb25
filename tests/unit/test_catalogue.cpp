// The product catalogue as shipped in content/: every sellable good has a sane definition, and every
// product template is an Item wired to that definition whose looks fit the crate and shelf slots.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"
#include "game/model/GlobalClasses.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/Item.h"
#include "game/stock/ShelfInteractable.h"
#include "game/model/ItemScriptable.h"

using namespace engine;
using namespace engine::scene;

namespace {

// Fixture kinds share the enumeration but are never sold.
bool IsFixture(ItemType t) {
    return t == ItemType::Trashbin || t == ItemType::SetPrice || t == ItemType::CashCounter || t == ItemType::ShopSign;
}

// The box around every renderer below a look, in the item's own space (the item stands at the origin).
Bounds LookBounds(GameObject* look) {
    Bounds b;
    bool first = true;
    for (MeshRenderer* r : look->GetComponentsInChildren<MeshRenderer>(true)) {
        if (first) b = r->bounds();
        else b.Encapsulate(r->bounds());
        first = false;
    }
    return b;
}

void ExpectFits(const std::string& what, GameObject* look, glm::vec3 limit) {
    ASSERT_NE(look, nullptr) << what;
    Bounds b = LookBounds(look);
    constexpr float kSlack = 1e-3f;
    EXPECT_GE(b.min().y, -kSlack) << what << " sinks below its resting surface";
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_LE(b.size()[axis], limit[axis] + kSlack) << what << " too large along axis " << axis;
}

}  // namespace

TEST(Catalogue, EverySellableGoodHasADefinitionAndEveryProductATemplateWiredToIt) {
    AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content");
    World w;
    auto& sm = w.GetSystem<SceneManager>();

    int sellable = 0;
    for (const auto& [value, name] : reflect::EnumTraits<ItemType>::Names()) {
        const auto type = static_cast<ItemType>(value);
        if (IsFixture(type)) continue;
        ++sellable;
        const std::string path = std::string("items/") + name;
        SCOPED_TRACE(path);

        std::vector<ContentError> errors;
        auto def = std::dynamic_pointer_cast<ItemScriptable>(AssetDatabase::Get().LoadAsset(path, &errors));
        ASSERT_NE(def, nullptr) << "no item definition";
        EXPECT_TRUE(errors.empty()) << errors.front().ToString();
        EXPECT_EQ(def->itemID, name);
        EXPECT_FALSE(def->ItemName.empty());
        EXPECT_GT(def->itemCost, 0.0f);
        EXPECT_GT(def->marketPrice, def->itemCost);
        EXPECT_GE(def->sliderMaxValue, def->marketPrice);

        // Animals have their own templates; the products are built here.
        if (IsAnimal(type)) continue;
        GameObject* go = sm.Instantiate(path);
        ASSERT_NE(go, nullptr) << "no product template";
        EXPECT_TRUE(sm.LastErrors().empty()) << sm.LastErrors().front().ToString();
        auto* item = go->GetComponent<Item>();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->itemID, name);
        EXPECT_EQ(item->_item, def) << "the template must share the definition asset";
        ASSERT_TRUE(item->itemBox && item->itemMesh);
        EXPECT_TRUE(item->itemBox->activeSelf());
        EXPECT_FALSE(item->itemMesh->activeSelf());
        EXPECT_EQ(item->_outline.get(), go->GetComponent<Outline>());
        EXPECT_TRUE(item->_outline && !item->_outline->enabled());
        EXPECT_TRUE(item->HavePacking && item->packing && !item->packing->activeSelf());
        ExpectFits("the packed look", item->itemBox.get(), {0.13f, 0.17f, 0.12f});
        ExpectFits("the unpacked look", item->itemMesh.get(), {0.24f, 0.26f, 0.22f});
    }
    EXPECT_EQ(sellable, 30);
}

// A delivered crate must fit the shelf of its kind: the starter cat basket once held twelve for a
// cage of eight, and the four left over could never be stocked or binned.
TEST(Catalogue, EveryCrateFitsTheShelfOfItsKind) {
    AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content");
    World w;
    auto& sm = w.GetSystem<SceneManager>();
    for (const auto& [value, name] : reflect::EnumTraits<ItemType>::Names()) {
        if (IsFixture(static_cast<ItemType>(value))) continue;
        SCOPED_TRACE(name);
        GameObject* crateGo = sm.Instantiate(std::string("crates/Crate_") + name);
        GameObject* shelfGo = sm.Instantiate(std::string("shelves/Shelf_") + name);
        ASSERT_TRUE(crateGo && shelfGo);
        auto* crate = crateGo->GetComponent<CrateInteractable>();
        auto* shelf = shelfGo->GetComponent<ShelfInteractable>();
        ASSERT_TRUE(crate && shelf);
        EXPECT_EQ(crate->_itemType, shelf->_itemType);
        EXPECT_LE(crate->totalItemsToSpawn, static_cast<int>(crate->spawnPoints.size())) << "more goods than places";
        EXPECT_LE(crate->totalItemsToSpawn, static_cast<int>(shelf->_stackPoints.size()))
            << "a full crate strands goods on an empty shelf";
    }
}
