/*
 * Text checks for command lines, each a single pass over the bytes with no state kept between
 * calls. One rejects control bytes and malformed UTF-8, one cuts a line into words using a stack
 * of expected closing brackets and a string flag, and one counts code points.
 */
#include "engine/automation/Tokens.h"

namespace engine::automation {

bool IsBinaryLine(const std::string& line) {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
            ++i;
            continue;
        }
        std::size_t len;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return true;
        // A sequence cut short by the end of the line is invalid, and this test keeps the loop
        // below inside the buffer.
        if (i + len > n) return true;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return true;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        static constexpr unsigned kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // For example, C0 AF decodes to 0x2F, below the two-byte minimum of 0x80, so the line
        // counts as binary.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return true;
        i += len;
    }
    return false;
}

// On failure, out still holds the words finished before the error.
bool SplitLine(const std::string& line, std::vector<std::string>& out, std::string& err, std::size_t* errPos) {
    out.clear();
    std::string cur;
    std::string closers;  // expected closing brackets, innermost last
    bool inString = false, escaped = false, have = false;
    std::size_t start = 0;
    auto fail = [&](std::string msg) {
        err = std::move(msg);
        if (errPos) *errPos = start;
        return false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Brackets and spaces in a string are plain text. Quotes and backslashes stay in the word,
        // and an escaped quote does not end the string.
        if (inString) {
            cur += c;
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if ((c == ' ' || c == '\t') && closers.empty()) {
            if (have) out.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next word.
            cur.clear();
            have = false;
            continue;
        }
        if (!have) start = i;
        have = true;
        cur += c;
        if (c == '"') inString = true;
        else if (c == '[') closers += ']';
        else if (c == '{') closers += '}';
        else if (c == ']' || c == '}') {
            if (closers.empty()) return fail(std::string("unbalanced '") + c + "'");
            if (closers.back() != c) return fail(std::string("mismatched '") + c + "', expected '" + closers.back() + "'");
            closers.pop_back();
        }
    }
    if (inString) return fail("unterminated string");
    if (!closers.empty()) return fail(std::string("unbalanced '") + (closers.back() == ']' ? '[' : '{') + "'");
    if (have) out.push_back(std::move(cur));
    return true;
}

// Continuation bytes (10xxxxxx) are skipped, so the two bytes C3 A9 count as one.
std::size_t Utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace engine::automation
