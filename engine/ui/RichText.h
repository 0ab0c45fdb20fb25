#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace engine::ui {

// A stretch of text with one style. Colour tags replace the text's colour; bold picks the bold face.
struct TextRun {
    std::string text;
    bool hasColor = false;
    glm::vec4 color{1.0f};
    bool bold = false;
    bool italic = false;  // no italic face is loaded; kept so callers can tell
    bool operator==(const TextRun&) const = default;
};

// Parses the rich-text tags content uses: <color=name>, <color=#RRGGBB>, <color=#RRGGBBAA>, </color>,
// <b>, </b>, <i>, </i>, <size=N>, </size> (size is accepted and ignored). Tags nest. Anything that is
// not one of these tags (a stray "<", an unknown tag, a colour we do not know) stays in the text as
// written; a closing tag with nothing open is dropped. Adjacent runs of equal style are merged.
std::vector<TextRun> ParseRichText(std::string_view s);
// The text without any tag ParseRichText would consume.
std::string StripRichText(std::string_view s);
// A colour by name (the common HTML names rich text uses) or #RGB, #RGBA, #RRGGBB, #RRGGBBAA.
bool ParseColor(std::string_view s, glm::vec4& out);

// Line breaking for drawing, independent of any font: the caller measures.
struct TextPiece {
    std::size_t run = 0;  // index into the runs
    std::string text;
    float x = 0.0f;       // from the line's start
    float width = 0.0f;
};
struct TextLine {
    std::vector<TextPiece> pieces;
    float width = 0.0f;
};
using MeasureText = std::function<float(const TextRun& style, std::string_view text)>;

// Breaks runs into lines at '\n' and, when wrap is set, at spaces so no line is wider than maxWidth
// (a word wider than the line is split between characters). Spaces where a line wraps are dropped.
std::vector<TextLine> BreakLines(const std::vector<TextRun>& runs, float maxWidth, bool wrap, const MeasureText& measure);

}  // namespace engine::ui
