/*
 * Holds the shared pieces of the skin shops: a texture swap across a group of renderers, and
 * payment from the saved cash. Only the "_MainTex" property is supported; other names change
 * nothing and read back as empty.
 */
#include "game/cosmetics/Cosmetics.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "game/model/Money.h"
#include "game/model/PrefKeys.h"

void SkinMaterial::SetTexture(const std::string& property, const std::string& texture) {
    if (property != "_MainTex") {
        spdlog::warn("cosmetics: material {} has no texture property '{}'; nothing is changed", gameObject()->name, property);
        return;
    }
    for (auto& r : renderers)
        if (r) r->material.texture = texture;
}

std::string SkinMaterial::GetTexture(const std::string& property) const {
    if (property != "_MainTex") return {};
    // SetTexture writes the same texture to all the renderers, so the first one present answers
    // for the group.
    for (auto& r : renderers)
        if (r) return r->material.texture;
    return {};
}

namespace cosmetics {

bool CanAfford(double price) { return money::ToCents(PrefKeys::Cash()) >= money::ToCents(price); }

// Works in cents to avoid fractions drifting: 10.00 less 2.50 is 1000 - 250 = 750, saved as 7.50.
// Callers check CanAfford first, as nothing here stops a negative balance.
void Charge(double price) { PrefKeys::Cash(money::FromCents(money::ToCents(PrefKeys::Cash()) - money::ToCents(price))); }

void Show(const engine::Ref<engine::GameObject>& control, bool on) {
    if (control) control->SetActive(on);
}

}  // namespace cosmetics

PETSHOP_REFLECT(StoreSkin) { t.Field("_texture", &StoreSkin::_texture); }

PETSHOP_REFLECT(SkinMaterial) {
    t.Field("renderers", &SkinMaterial::renderers).Required();
    t.Op("SetTexture", &SkinMaterial::SetTexture);
    t.Property("_MainTex", [](const SkinMaterial& m) { return m.GetTexture("_MainTex"); });
}
