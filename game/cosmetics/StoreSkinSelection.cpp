/*
 * Sells wall and floor textures and paints the chosen ones onto their shared materials. The
 * entry's button leads to a Buy or Equip method here, which supplies the material, texture list,
 * panel entries and index writer of its kind to the common functions in cosmetics. Those call back
 * into the entry to change its owned state and marks. Start repaints both materials from the
 * stored indexes.
 */
#include "game/cosmetics/StoreSkinSelection.h"

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "game/audio/AudioManager.h"
#include "game/cosmetics/TextureSkinItem.h"
#include "game/hud/UIManager.h"
#include "game/model/PrefKeys.h"

namespace cosmetics {

bool BuyTexture(TextureSkinItem* entry) {
    if (!entry || entry->IsOwned()) return false;
    if (!CanAfford(entry->cost)) return false;
    Charge(entry->cost);
    entry->PurchaseSuccess();
    UIManager::a_OnUpdateCashOnScreen.Raise();
    AudioManager::a_OnPlayButtonClick.Raise();
    return true;
}

bool EquipTexture(TextureSkinItem* entry, const std::vector<TextureSkinItem*>& entries, void (*store)(int),
                  SkinMaterial* material, const std::vector<StoreSkin>& textures) {
    if (!entry) return false;
    if (!entry->IsOwned()) {
        spdlog::info("cosmetics: skin '{}' is not owned; it is not equipped", entry->gameObject()->name);
        return false;
    }
    // Read before store overwrites it; afterwards the search would look for the new index and the
    // old entry would keep its mark.
    const int current = entry->EquippedIndex();
    // Equipping the entry already worn clears its mark here too, and ShowEquipped(true) below
    // restores it.
    for (TextureSkinItem* e : entries)
        if (e && e->skinIndex == current) e->ShowEquipped(false);
    store(entry->skinIndex);
    entry->ShowEquipped(true);
    ApplyTexture(material, textures, entry->skinIndex, entry->gameObject()->name.c_str());
    AudioManager::a_OnPlayButtonClick.Raise();
    return true;
}

// A null material is passed over silently. With four textures, index 3 is painted and index 4 is
// only logged.
void ApplyTexture(SkinMaterial* material, const std::vector<StoreSkin>& textures, int index, const char* kind) {
    if (!material) return;
    if (index < 0 || index >= static_cast<int>(textures.size())) {
        spdlog::warn("cosmetics: {} has no texture {}; the look stays as it is", kind, index);
        return;
    }
    material->SetTexture("_MainTex", textures[static_cast<std::size_t>(index)]._texture);
}

}  // namespace cosmetics

namespace {
template <class T>
std::vector<TextureSkinItem*> Entries(const engine::World* world, const std::vector<engine::Ref<T>>& authored) {
    std::vector<TextureSkinItem*> out;
    if (authored.empty()) {
        for (T* e : world->FindObjectsOfType<T>(true)) out.push_back(e);
    } else {
        // Dead references are dropped. A list holding nothing else gives an empty result and does
        // not fall back to the scene search.
        for (auto& e : authored)
            if (e) out.push_back(e.get());
    }
    return out;
}
}  // namespace

// Only the materials are painted here; the entries set their own marks in TextureSkinItem::Start.
void StoreSkinSelection::Start() {
    cosmetics::ApplyTexture(m_wall.get(), _wallTextures, PrefKeys::WallSkinIndex(), "the wall");
    cosmetics::ApplyTexture(m_floor.get(), _floorTextures, PrefKeys::FloorSkinIndex(), "the floor");
}

void StoreSkinSelection::BuyWallTexture(WallTextureItem* entry) { cosmetics::BuyTexture(entry); }
void StoreSkinSelection::BuyFloorTexture(FloorTextureItem* entry) { cosmetics::BuyTexture(entry); }

void StoreSkinSelection::EquipWallTexture(WallTextureItem* entry) {
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // that EquipTexture takes.
    cosmetics::EquipTexture(entry, Entries(world(), _wallTextureItems), [](int i) { PrefKeys::WallSkinIndex(i); }, m_wall.get(),
                            _wallTextures);
}

void StoreSkinSelection::EquipFloorTexture(FloorTextureItem* entry) {
    cosmetics::EquipTexture(entry, Entries(world(), _floorTextureItems), [](int i) { PrefKeys::FloorSkinIndex(i); },
                            m_floor.get(), _floorTextures);
}

PETSHOP_REFLECT(StoreSkinSelection) {
    using S = StoreSkinSelection;
    t.Field("m_wall", &S::m_wall).Required();
    t.Field("m_floor", &S::m_floor).Required();
    t.Field("_wallTextures", &S::_wallTextures);
    t.Field("_floorTextures", &S::_floorTextures);
    t.Field("_wallTextureItems", &S::_wallTextureItems);
    t.Field("_floorTextureItems", &S::_floorTextureItems);
    t.Op("BuyWallTexture", &S::BuyWallTexture);
    t.Op("BuyFloorTexture", &S::BuyFloorTexture);
    t.Op("EquipWallTexture", &S::EquipWallTexture);
    t.Op("EquipFloorTexture", &S::EquipFloorTexture);
}
