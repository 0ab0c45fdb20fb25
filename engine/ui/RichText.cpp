/*
 * Parses marked-up text into styled runs and breaks those runs into measured lines. Scan splits
 * the input into literal text and recognised tags; ParseRichText keeps the current style from the
 * tags and attaches it to the text, while StripRichText drops the tags. BreakLines then walks the
 * runs, collecting pending spaces and a pending word, and hands them to LineBuilder, which decides
 * where each word goes. Pieces refer to their run by index, so the run list must stay unchanged
 * alongside the lines.
 */
#include "engine/ui/RichText.h"

#include <cctype>
#include <cstdlib>
#include <utility>

namespace engine::ui {

namespace {

struct NamedColor {
    const char* name;
    unsigned rgb;
};
// Searched in order and ignoring case. Values are packed as 0xRRGGBB, without alpha.
constexpr NamedColor kNamed[] = {
    {"aqua", 0x00FFFF},  {"black", 0x000000},   {"blue", 0x0000FF},    {"brown", 0xA52A2A},
    {"cyan", 0x00FFFF},  {"darkblue", 0x0000A0}, {"fuchsia", 0xFF00FF}, {"green", 0x008000},
    {"grey", 0x808080},  {"gray", 0x808080},    {"lightblue", 0xADD8E6}, {"lime", 0x00FF00},
    {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"navy", 0x000080},   {"olive", 0x808000},
    {"orange", 0xFFA500}, {"purple", 0x800080},  {"red", 0xFF0000},     {"silver", 0xC0C0C0},
    {"teal", 0x008080},  {"white", 0xFFFFFF},   {"yellow", 0xFFFF00},
};

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view Unquote(std::string_view v) {
    // The length check stops a lone quote from counting as both the opening and the closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

// The tags we consume; everything else is literal text.
enum class Tag { None, Color, ColorEnd, Bold, BoldEnd, Italic, ItalicEnd, Size, SizeEnd };

// The body is what stands between the angle brackets and is not trimmed, so "b " is no tag and
// stays visible. An unreadable colour or size value also makes the whole tag literal text.
Tag ReadTag(std::string_view body, glm::vec4& color) {
    if (IEquals(body, "b")) return Tag::Bold;
    if (IEquals(body, "/b")) return Tag::BoldEnd;
    if (IEquals(body, "i")) return Tag::Italic;
    if (IEquals(body, "/i")) return Tag::ItalicEnd;
    if (IEquals(body, "/color")) return Tag::ColorEnd;
    if (IEquals(body, "/size")) return Tag::SizeEnd;
    std::size_t eq = body.find('=');
    if (eq == std::string_view::npos) return Tag::None;
    std::string_view name = body.substr(0, eq), value = Unquote(body.substr(eq + 1));
    if (IEquals(name, "color")) return ParseColor(value, color) ? Tag::Color : Tag::None;
    if (IEquals(name, "size")) {
        if (value.empty()) return Tag::None;
        for (char c : value)
            if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return Tag::None;
        // The number is checked but not handed on: size tags vanish from the text without changing
        // the style.
        return Tag::Size;
    }
    return Tag::None;
}

// Calls onText and onTag in source order. Text arrives as views into s, so a callback that keeps
// it must copy it, and empty stretches are not reported.
template <class OnText, class OnTag>
void Scan(std::string_view s, OnText onText, OnTag onTag) {
    std::size_t i = 0, textStart = 0;
    while (i < s.size()) {
        if (s[i] == '<') {
            std::size_t close = s.find('>', i + 1);
            std::size_t nextOpen = s.find('<', i + 1);
            // Another '<' before the '>' makes this one literal. In "a < b <b>c" the first bracket
            // stays in the text and the second opens a bold tag.
            if (close != std::string_view::npos && (nextOpen == std::string_view::npos || close < nextOpen)) {
                glm::vec4 c{1.0f};
                Tag t = ReadTag(s.substr(i + 1, close - i - 1), c);
                if (t != Tag::None) {
                    if (i > textStart) onText(s.substr(textStart, i - textStart));
                    onTag(t, c);
                    i = textStart = close + 1;
                    continue;
                }
            }
        }
        // An unrecognised tag is passed one character at a time with textStart unmoved, so it
        // joins the surrounding text.
        ++i;
    }
    if (textStart < s.size()) onText(s.substr(textStart));
}

}  // namespace

// On failure out is left as it was. Accepts 3, 4, 6 or 8 hex digits after '#', or a name from the
// table.
bool ParseColor(std::string_view s, glm::vec4& out) {
    s = Unquote(s);
    if (s.empty()) return false;
    if (s[0] == '#') {
        std::string_view h = s.substr(1);
        // All digits are checked first, because HexDigit's -1 would otherwise enter the arithmetic
        // below.
        for (char c : h)
            if (HexDigit(c) < 0) return false;
        auto byteAt = [&](std::size_t i) { return (HexDigit(h[i]) * 16 + HexDigit(h[i + 1])) / 255.0f; };
        // Multiplying by 17 doubles the digit: F gives 15 * 17 = 255, and 8 gives 136, the same as
        // 88 in the long form.
        auto nibbleAt = [&](std::size_t i) { return HexDigit(h[i]) * 17 / 255.0f; };
        switch (h.size()) {
            case 3: out = {nibbleAt(0), nibbleAt(1), nibbleAt(2), 1.0f}; return true;
            case 4: out = {nibbleAt(0), nibbleAt(1), nibbleAt(2), nibbleAt(3)}; return true;
            case 6: out = {byteAt(0), byteAt(2), byteAt(4), 1.0f}; return true;
            case 8: out = {byteAt(0), byteAt(2), byteAt(4), byteAt(6)}; return true;
            default: return false;
        }
    }
    for (const NamedColor& n : kNamed)
        if (IEquals(s, n.name)) {
            out = {((n.rgb >> 16) & 0xFF) / 255.0f, ((n.rgb >> 8) & 0xFF) / 255.0f, (n.rgb & 0xFF) / 255.0f, 1.0f};
            return true;
        }
    return false;
}

std::vector<TextRun> ParseRichText(std::string_view s) {
    std::vector<TextRun> runs;
    // A stack, so closing an inner colour returns to the outer one. Surplus closing tags are
    // ignored here and in the counters.
    std::vector<glm::vec4> colors;
    int bold = 0, italic = 0;
    auto onText = [&](std::string_view t) {
        TextRun r;
        r.hasColor = !colors.empty();
        if (r.hasColor) r.color = colors.back();
        r.bold = bold > 0;
        r.italic = italic > 0;
        if (!runs.empty()) {
            TextRun& last = runs.back();
            // Tags that leave the style unchanged would split the text needlessly:
            // "a<size=20>b</size>" becomes one run "ab". Neighbouring runs therefore always differ
            // in style.
            if (last.hasColor == r.hasColor && (!r.hasColor || last.color == r.color) && last.bold == r.bold && last.italic == r.italic) {
                last.text += t;
                return;
            }
        }
        r.text = std::string(t);
        runs.push_back(std::move(r));
    };
    auto onTag = [&](Tag t, const glm::vec4& c) {
        switch (t) {
            case Tag::Color: colors.push_back(c); break;
            case Tag::ColorEnd: if (!colors.empty()) colors.pop_back(); break;
            case Tag::Bold: ++bold; break;
            case Tag::BoldEnd: if (bold > 0) --bold; break;
            case Tag::Italic: ++italic; break;
            case Tag::ItalicEnd: if (italic > 0) --italic; break;
            default: break;
        }
    };
    Scan(s, onText, onTag);
    return runs;
}

std::string StripRichText(std::string_view s) {
    std::string out;
    // Sharing Scan with ParseRichText guarantees that both remove exactly the same tags.
    Scan(s, [&](std::string_view t) { out += t; }, [](Tag, const glm::vec4&) {});
    return out;
}

namespace {

// Gives the sequence length from its first byte. Stray continuation or invalid bytes count as 1,
// so a caller stepping by it always advances.
std::size_t Utf8Len(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xE) return 3;
    if ((c >> 3) == 0x1E) return 4;
    return 1;
}

// The share of a word or gap that lies in one run; a word that turns bold halfway has two parts.
struct Part {
    std::size_t run;
    std::string text;
};

class LineBuilder {
public:
    LineBuilder(const std::vector<TextRun>& runs, float maxWidth, bool wrap, const MeasureText& m)
        : runs_(runs), maxWidth_(maxWidth), wrap_(wrap), measure_(m) {}

    // Spaces wait for the word after them, so a wrap can drop them. With a limit of 100, a line at
    // 60, a gap of 5 and a word of 40 reach 105, so the word starts the next line at 0. Both lists
    // are emptied for the caller to refill.
    void Add(std::vector<Part>& spaces, std::vector<Part>& word) {
        float sw = Width(spaces), ww = Width(word);
        bool fits = !wrap_ || line_.pieces.empty() || line_.width + sw + ww <= maxWidth_;
        if (!fits) {
            NewLine();
            spaces.clear();
            sw = 0.0f;
        }
        // Even an empty line cannot hold this word, so it is broken between characters.
        if (wrap_ && line_.pieces.empty() && ww > maxWidth_) {
            Append(spaces);
            SplitLongWord(word);
        } else {
            Append(spaces);
            Append(word);
        }
        spaces.clear();
        word.clear();
    }
    void NewLine() {
        lines_.push_back(std::move(line_));
        // The moved-from line still holds its old width, so it is reset explicitly.
        line_ = {};
    }
    std::vector<TextLine> Finish() {
        // The last line is pushed even when empty, so empty text gives one empty line. The builder
        // is spent afterwards.
        lines_.push_back(std::move(line_));
        return std::move(lines_);
    }

private:
    float Width(const std::vector<Part>& parts) const {
        float w = 0.0f;
        for (auto& p : parts) w += measure_(runs_[p.run], p.text);
        return w;
    }
    void Append(const std::vector<Part>& parts) {
        for (auto& p : parts) {
            if (p.text.empty()) continue;
            float w = measure_(runs_[p.run], p.text);
            if (!line_.pieces.empty() && line_.pieces.back().run == p.run) {
                TextPiece& last = line_.pieces.back();
                last.text += p.text;
                // The joined text is measured again, since its width need not equal the sum of its
                // parts, for instance with kerning.
                last.width = measure_(runs_[p.run], last.text);
                line_.width = last.x + last.width;
            } else {
                line_.pieces.push_back(TextPiece{p.run, p.text, line_.width, w});
                line_.width += w;
            }
        }
    }
    // A word wider than a whole line: as many characters per line as fit (at least one).
    void SplitLongWord(const std::vector<Part>& word) {
        for (auto& p : word) {
            std::size_t i = 0;
            while (i < p.text.size()) {
                // Clamped so that a sequence cut short at the end of the text is taken as it
                // stands.
                std::size_t n = std::min(Utf8Len(static_cast<unsigned char>(p.text[i])), p.text.size() - i);
                Part ch{p.run, p.text.substr(i, n)};
                float cw = measure_(runs_[p.run], ch.text);
                // The check for existing pieces gives every line at least one character and avoids
                // blank lines when a single character exceeds the limit.
                if (!line_.pieces.empty() && line_.width + cw > maxWidth_) NewLine();
                Append({ch});
                i += n;
            }
        }
    }

    // Held by reference, as is measure_, so both must outlive the builder.
    const std::vector<TextRun>& runs_;
    float maxWidth_;
    bool wrap_;
    const MeasureText& measure_;
    std::vector<TextLine> lines_;
    TextLine line_;
};

}  // namespace

std::vector<TextLine> BreakLines(const std::vector<TextRun>& runs, float maxWidth, bool wrap, const MeasureText& measure) {
    LineBuilder b(runs, maxWidth, wrap, measure);
    std::vector<Part> spaces, word;
    auto push = [](std::vector<Part>& v, std::size_t run, char c) {
        // A new part starts wherever the run changes, so each part can be measured in a single
        // style.
        if (v.empty() || v.back().run != run) v.push_back(Part{run, {}});
        v.back().text += c;
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (char c : runs[r].text) {
            if (c == '\n') {
                b.Add(spaces, word);
                b.NewLine();
            } else if (c == ' ' || c == '\t') {
                // A space after a word completes it; further spaces just pile up. Tabs become
                // single spaces and '\r' is dropped.
                if (!word.empty()) b.Add(spaces, word);
                push(spaces, r, ' ');
            } else if (c != '\r') {
                push(word, r, c);
            }
        }
    }
    // No separator follows the final word, so it is flushed here.
    b.Add(spaces, word);
    return b.Finish();
}

}  // namespace engine::ui
