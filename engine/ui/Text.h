#pragma once
#include <string>
#include <vector>

#include "engine/reflect/Reflect.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"

namespace engine::ui {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

// A label in DejaVu Sans. fontSize is in reference pixels, so text grows and shrinks with the
// window like the rest of the canvas. Rich-text colour and bold tags are honoured (see RichText.h).
// Text does not catch pointers unless raycastTarget is set, so labels never block the view.
class Text : public Graphic {
public:
    Text() { raycastTarget = false; }

    std::string text;
    float fontSize = 32.0f;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;          // break lines at the rectangle's width
    bool richText = true;
    bool bestFit = false;      // the largest size in [minFontSize, maxFontSize] that fits the rectangle
    float minFontSize = 10.0f;
    float maxFontSize = 72.0f;
    float lineSpacing = 1.0f;
    glm::vec4 outlineColor{0.0f, 0.0f, 0.0f, 0.0f};
    float outlineWidth = 0.0f;  // reference pixels
    glm::vec4 shadowColor{0.0f, 0.0f, 0.0f, 0.0f};
    glm::vec2 shadowOffset{2.0f, -3.0f};

    // The text split into styled runs (cached until text changes).
    const std::vector<TextRun>& runs() const;

private:
    friend class UISystem;
    mutable std::string parsedText_;
    mutable bool parsedRich_ = false;
    mutable bool parsed_ = false;
    mutable std::vector<TextRun> runs_;
    // The last line breaking, reused while text, size and width stay the same.
    struct Broken {
        std::string text;
        float px = -1.0f, width = -1.0f;
        bool wrap = false, bold = false, bestFit = false;
        float fitPx = 0.0f;
        std::vector<TextLine> lines;
    };
    mutable Broken broken_;
};

}  // namespace engine::ui

PETSHOP_ENUM(engine::ui::TextAnchor, {0, "UpperLeft"}, {1, "UpperCenter"}, {2, "UpperRight"}, {3, "MiddleLeft"},
             {4, "MiddleCenter"}, {5, "MiddleRight"}, {6, "LowerLeft"}, {7, "LowerCenter"}, {8, "LowerRight"});
PETSHOP_ENUM(engine::ui::FontStyle, {0, "Normal"}, {1, "Bold"}, {2, "Italic"}, {3, "BoldAndItalic"});
