#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "game/cosmetics/Cosmetics.h"

class TextureSkinItem;
class WallTextureItem;
class FloorTextureItem;

// The shop's wall and floor looks: sells and equips them, and puts the equipped ones on at start.
class StoreSkinSelection : public engine::Behaviour {
public:
    engine::Ref<SkinMaterial> m_wall;
    engine::Ref<SkinMaterial> m_floor;
    std::vector<StoreSkin> _wallTextures;
    std::vector<StoreSkin> _floorTextures;
    // The entries of the skins panel; left empty, every live entry of the kind is meant.
    std::vector<engine::Ref<WallTextureItem>> _wallTextureItems;
    std::vector<engine::Ref<FloorTextureItem>> _floorTextureItems;

    void Start() override;

    // Refused silently when the cash is short.
    void BuyWallTexture(WallTextureItem* entry);
    void BuyFloorTexture(FloorTextureItem* entry);
    // Refused (logged) for an entry that is not owned.
    void EquipWallTexture(WallTextureItem* entry);
    void EquipFloorTexture(FloorTextureItem* entry);
};

// What the three texture kinds share: buying and equipping an entry against its handler's lists.
namespace cosmetics {

bool BuyTexture(TextureSkinItem* entry);
// Moves the equipped mark to the entry, stores its index and paints the material; false when refused.
bool EquipTexture(TextureSkinItem* entry, const std::vector<TextureSkinItem*>& entries, void (*store)(int),
                  SkinMaterial* material, const std::vector<StoreSkin>& textures);
// The texture at the index onto the material; an index outside the list is logged and leaves it as it is.
void ApplyTexture(SkinMaterial* material, const std::vector<StoreSkin>& textures, int index, const char* kind);

}  // namespace cosmetics
