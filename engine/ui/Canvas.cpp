/*
 * Turns the screen size into a canvas scale and the root frame its children are laid out in.
 * currentScale and RootFrame both go through ScaleFor, so they agree for the same screen. Awake
 * registers the canvas with the world's UISystem.
 */
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/UISystem.h"

namespace engine::ui {

float Canvas::ScaleFor(glm::vec2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    // A zero or negative size has no usable logarithm, so the scale falls back to 1, without
    // userScale.
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f) return 1.0f;
    float lw = std::log2(screen.x / referenceResolution.x);
    float lh = std::log2(screen.y / referenceResolution.y);
    float m = glm::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    float user = std::isfinite(userScale) && userScale > 0.0f ? userScale : 1.0f;
    // Blending logarithms gives a weighted geometric mean. For a 3840x1080 screen, a 1920x1080
    // reference and m = 0.5, lw = 1 and lh = 0, so the scale is 2^0.5, about 1.41, times user.
    return std::exp2(lw + (lh - lw) * m) * user;
}

float Canvas::currentScale() const {
    return ScaleFor({static_cast<float>(Screen::width), static_cast<float>(Screen::height)});
}

bool Canvas::isRootCanvas() const {
    for (Transform* p = transform()->parent(); p; p = p->parent())
        if (p->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

LayoutFrame Canvas::RootFrame() {
    const glm::vec2 screen{static_cast<float>(Screen::width), static_cast<float>(Screen::height)};
    const float s = ScaleFor(screen);
    LayoutFrame f;
    f.rect = {{0.0f, 0.0f}, screen};
    f.scale = {s, s};
    f.pivot = screen * 0.5f;
    f.owner = transform();
    f.clip = f.rect;
    Transform* t = transform();
    t->SetLocalScale({s, s, s});
    // Only x and y follow the screen centre; the z already set is kept.
    t->SetPosition({f.pivot.x, f.pivot.y, t->position().z});
    return f;
}

void Canvas::Awake() {
    if (World* w = world()) w->GetSystem<UISystem>().AddCanvas(this);
}

PETSHOP_REFLECT(Canvas) {
    t.Field("uiScaleMode", &Canvas::uiScaleMode);
    t.Field("referenceResolution", &Canvas::referenceResolution);
    t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    t.Field("scaleFactor", &Canvas::scaleFactor);
    t.Field("sortOrder", &Canvas::sortOrder);
}

}  // namespace engine::ui
