/*
 * Tints the crosshair through a static event: raising a_OnSetCrosshairColor reaches every enabled
 * instance, so the sender needs no pointer to one.
 */
#include "game/player/Crosshair.h"

#include "engine/reflect/Reflect.h"

engine::ui::Image* Crosshair::_crosshair() {
    // While no image is found the lookup repeats on each call.
    if (!_image) _image = gameObject()->GetComponent<engine::ui::Image>();
    return _image.get();
}

void Crosshair::SetCrosshairColor(glm::vec4 color) {
    if (engine::ui::Image* img = _crosshair()) img->color = color;
}

// OnDisable must remove exactly what was added here, because the static event outlives the
// component.
void Crosshair::OnEnable() { a_OnSetCrosshairColor.Add(this, &Crosshair::SetCrosshairColor); }
void Crosshair::OnDisable() { a_OnSetCrosshairColor.Remove(this, &Crosshair::SetCrosshairColor); }

PETSHOP_REFLECT(Crosshair) {
    t.Field("_image", &Crosshair::_image);
    // Reading it looks the picture up, as the game does on first use.
    t.Property("_crosshair", [](const Crosshair& c) {
        return engine::Ref<engine::ui::Image>(const_cast<Crosshair&>(c)._crosshair());
    });
    t.Op("SetCrosshairColor", &Crosshair::SetCrosshairColor);
    t.StaticOp("RaiseSetCrosshairColor", +[](glm::vec4 c) { Crosshair::a_OnSetCrosshairColor.Raise(c); });
}
