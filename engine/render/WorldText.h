#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Texture.h"

namespace engine {

enum class TextAlignment { Center = 0, Left = 1 };

// Lettering in the world (price tags, opening hours): the text is painted into a texture once
// and drawn on a quad in the object's x/y plane, like a SpriteRenderer. Lines split at '\n'.
class WorldText : public Behaviour {
public:
    std::string text;
    glm::vec4 color{0.1f, 0.1f, 0.1f, 1.0f};     // letters, sRGB
    float fontSize = 0.2f;                         // height of one line in metres
    TextAlignment alignment = TextAlignment::Center;  // about the object's origin, or starting from it
    glm::vec4 backgroundColor{0.0f};               // a board behind the text; alpha 0 = none
    bool billboard = false;

    // The painted text for the current fields: painted again only when text or colours change.
    struct Painted {
        std::string key;     // text and colours; names the texture the renderer uploads
        render::Image image;
        float aspect = 1.0f;  // width over height
        int lines = 1;
    };
    std::shared_ptr<const Painted> painted() const;
    // The quad's size in metres and its centre in the object's x/y plane (Left starts at the origin).
    glm::vec2 quadSize() const;
    glm::vec2 quadOffset() const;

    // How many times any text has been painted (the cache's work, for tests and stats).
    static std::uint64_t paintCount();

private:
    mutable std::shared_ptr<const Painted> painted_;
};

namespace render {
// Paints lines of text in DejaVu Sans Bold: linePixels tall per line, colour over background,
// with a little margin. Empty text gives a small blank image.
Image PaintText(const std::string& text, const glm::vec4& color, const glm::vec4& background, int linePixels,
                bool alignLeft);
}  // namespace render

}  // namespace engine

PETSHOP_ENUM(engine::TextAlignment, {0, "Center"}, {1, "Left"});
