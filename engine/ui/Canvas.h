#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

// The root of a screen-space UI tree, drawn over the 3D view. With ScaleWithScreenSize the UI is
// authored at referenceResolution and scaled to the window by blending the width and height ratios
// (matchWidthOrHeight 0 follows the width, 1 the height, in log space), so sizes and fonts follow the
// window. Canvases draw in sortOrder, higher on top; equal orders in creation order.
//
// A Canvas below another Canvas is laid out and drawn as part of its parent tree.
class Canvas : public Behaviour {
public:
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    glm::vec2 referenceResolution{1920.0f, 1080.0f};
    float matchWidthOrHeight = 0.5f;
    float scaleFactor = 1.0f;  // ConstantPixelSize: screen pixels per reference pixel
    int sortOrder = 0;

    // The player's interface size, multiplying every ScaleWithScreenSize canvas (1: as authored).
    static inline float userScale = 1.0f;

    // Screen pixels per reference pixel for a screen of this size.
    float ScaleFor(glm::vec2 screenSize) const;
    // For the current engine::Screen.
    float currentScale() const;
    bool isRootCanvas() const;
    // The screen rectangle children are laid out in; also places the canvas's own transform at the
    // screen centre with the canvas scale, so world positions below it are screen pixels.
    LayoutFrame RootFrame();

    void Awake() override;
};

}  // namespace engine::ui

PETSHOP_ENUM(engine::ui::ScaleMode, {0, "ConstantPixelSize"}, {1, "ScaleWithScreenSize"});
