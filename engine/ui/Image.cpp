/*
 * Gives an image its raised panel look in one call and registers its drawing fields.
 */
#include "engine/ui/Image.h"

namespace engine::ui {

// Overwrites the fill, radius, shade and shadow settings; outline, depth, roundedCorners and
// sprite keep their values. A shadowAlpha of 0 gives the same shape without a shadow.
void Image::SetLook(const glm::vec4& fill, float radius, float shadowAlpha) {
    color = fill;
    cornerRadius = radius;
    shade = 0.18f;
    shadowColor = {0.1f, 0.08f, 0.06f, shadowAlpha};
    shadowOffset = {0.0f, -8.0f};
    shadowSoftness = 22.0f;
}

PETSHOP_REFLECT(Image) {
    // Graphic registers color and raycastTarget, so only the fields Image adds are listed below.
    t.Base<Graphic>();
    t.Field("sprite", &Image::sprite);
    t.Field("preserveAspect", &Image::preserveAspect);
    t.Field("type", &Image::type);
    t.Field("fillMethod", &Image::fillMethod);
    t.Field("fillOrigin", &Image::fillOrigin);
    t.Field("fillClockwise", &Image::fillClockwise);
    t.Field("fillAmount", &Image::fillAmount);
    t.Field("cornerRadius", &Image::cornerRadius);
    t.Field("roundedCorners", &Image::roundedCorners);
    t.Field("shade", &Image::shade);
    t.Field("outlineColor", &Image::outlineColor);
    t.Field("outlineWidth", &Image::outlineWidth);
    t.Field("shadowColor", &Image::shadowColor);
    t.Field("shadowOffset", &Image::shadowOffset);
    t.Field("shadowSoftness", &Image::shadowSoftness);
    t.Field("depth", &Image::depth);
}

}  // namespace engine::ui
