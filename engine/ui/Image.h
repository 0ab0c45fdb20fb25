#pragma once
#include <string>

#include <glm/glm.hpp>

#include "engine/reflect/Reflect.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };
enum class Corners { All, Top, Bottom, Left, Right, None };

// A filled shape: a rectangle with rounded corners (a radius of half the height makes a pill, of half
// a square's side a circle), optionally textured by a named sprite, with a soft drop shadow, an
// outline and a top-to-bottom shade for a raised look. Filled images show fillAmount of themselves:
// horizontally or vertically from fillOrigin (0 left / bottom, 1 right / top) or as a pie from the top.
class Image : public Graphic {
public:
    std::string sprite;            // empty: a plain shape; unknown names draw as a plain shape too
    bool preserveAspect = false;   // sprites keep their aspect inside the rectangle
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1.0f;

    float cornerRadius = 0.0f;     // reference pixels
    Corners roundedCorners = Corners::All;  // a header bar rounds only its top corners
    float shade = 0.0f;            // 0 flat; 0.2 lifts the top and deepens the bottom a little
    glm::vec4 outlineColor{0.0f, 0.0f, 0.0f, 0.0f};
    float outlineWidth = 0.0f;
    glm::vec4 shadowColor{0.0f, 0.0f, 0.0f, 0.0f};  // alpha 0: no shadow
    glm::vec2 shadowOffset{0.0f, -6.0f};
    float shadowSoftness = 16.0f;
    float depth = 0.0f;            // a darker lip this many reference pixels below: a pressable look

    // Rounded, shaded, shadowed: the look of the game's panels and buttons in one call.
    void SetLook(const glm::vec4& fill, float radius, float shadowAlpha = 0.35f);
};

// A sprite the renderer can draw: an ImGui texture id and the part of the texture to use.
struct SpriteTexture {
    void* texture = nullptr;
    glm::vec2 uvMin{0.0f, 0.0f};
    glm::vec2 uvMax{1.0f, 1.0f};
    glm::vec2 size{0.0f, 0.0f};  // pixels, for preserveAspect; 0 = square
};

}  // namespace engine::ui

PETSHOP_ENUM(engine::ui::ImageType, {0, "Simple"}, {1, "Filled"});
PETSHOP_ENUM(engine::ui::FillMethod, {0, "Horizontal"}, {1, "Vertical"}, {2, "Radial360"});
PETSHOP_ENUM(engine::ui::Corners, {0, "All"}, {1, "Top"}, {2, "Bottom"}, {3, "Left"}, {4, "Right"}, {5, "None"});
