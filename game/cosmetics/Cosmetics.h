#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/render/MeshRenderer.h"

// One texture of a skin list.
struct StoreSkin {
    std::string _texture;  // a texture recipe or an image file
};

// A material several renderers share (every wall piece, the floor, the three aquariums'
// backdrops): setting one of its textures repaints all of them at once.
class SkinMaterial : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::MeshRenderer>> renderers;

    // "_MainTex" is the only texture property a material has here; any other name is logged and ignored.
    void SetTexture(const std::string& property, const std::string& texture);
    std::string GetTexture(const std::string& property) const;
};

// What the cosmetic kinds share.
namespace cosmetics {

// Cash covers the price, compared in whole cents so a shown "$250.00" always buys a 250 entry.
bool CanAfford(double price);
// Takes the price from Cash, cent-rounded.
void Charge(double price);
// Shows or hides an entry's control when it is connected.
void Show(const engine::Ref<engine::GameObject>& control, bool on);

}  // namespace cosmetics
