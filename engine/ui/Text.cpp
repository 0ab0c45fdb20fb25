/*
 * Supplies a label's styled runs, parsing its text only when needed, and registers its fields for
 * reflection.
 */
#include "engine/ui/Text.h"

namespace engine::ui {

const std::vector<TextRun>& Text::runs() const {
    // The fields are public and can change without notice, so copies of the last parsed inputs are
    // compared. A reparse replaces the contents behind the returned reference.
    if (!parsed_ || parsedText_ != text || parsedRich_ != richText) {
        parsedText_ = text;
        parsedRich_ = richText;
        parsed_ = true;
        // With richText off, the whole string is one default run and tags show as written.
        runs_ = richText ? ParseRichText(text) : std::vector<TextRun>{TextRun{text}};
    }
    return runs_;
}

PETSHOP_REFLECT(Text) {
    t.Base<Graphic>();
    t.Field("text", &Text::text);
    t.Field("fontSize", &Text::fontSize);
    t.Field("fontStyle", &Text::fontStyle);
    t.Field("alignment", &Text::alignment);
    t.Field("wrap", &Text::wrap);
    t.Field("richText", &Text::richText);
    t.Field("bestFit", &Text::bestFit);
    t.Field("minFontSize", &Text::minFontSize);
    t.Field("maxFontSize", &Text::maxFontSize);
    t.Field("lineSpacing", &Text::lineSpacing);
    t.Field("outlineColor", &Text::outlineColor);
    t.Field("outlineWidth", &Text::outlineWidth);
    t.Field("shadowColor", &Text::shadowColor);
    t.Field("shadowOffset", &Text::shadowOffset);
}

}  // namespace engine::ui
