/*
 * Parses the text of a target into a Selector without looking anything up in the scene.
 * ParseSelector first tries the prefixed forms, which keep the rest of the text raw for a later
 * split, then reads an id or a type name, then filters and an index in either order, and finally
 * hands what follows the dot to SplitPath. Failure returns false with err set, and out may then be
 * half filled.
 */
#include "engine/automation/Selector.h"

#include <cctype>

namespace engine::automation {

namespace {

// isalpha and isalnum are undefined for negative char values, hence the cast.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

bool SplitPath(const std::string& text, std::vector<std::string>& out) {
    out.clear();
    std::string cur;
    // Runs one step past the end so that the end of the text closes the last segment as a dot
    // does. "a.b" gives a and b; "a." and an empty text fail on the empty segment.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            if (cur.empty()) return false;
            out.push_back(std::move(cur));
            cur.clear();
        } else if (IsIdentChar(text[i])) {
            cur += text[i];
        } else {
            return false;
        }
    }
    return true;
}

bool ParseSelector(const std::string& text, Selector& out, std::string& err) {
    out = Selector{};
    out.text = text;
    auto bad = [&](const std::string& why) {
        err = "malformed selector '" + text + "': " + why;
        return false;
    };
    if (text.empty()) return bad("empty");

    if (text.rfind("count:", 0) == 0) {
        out.root = Selector::Root::Count;
        out.name = text.substr(6);
        if (out.name.empty()) return bad("count: needs a target");
        return true;
    }
    if (text.rfind("pref:", 0) == 0) {
        out.root = Selector::Root::Pref;
        out.name = text.substr(5);
        if (out.name.empty()) return bad("pref: needs a key");
        return true;
    }
    if (text.rfind("save:", 0) == 0) {
        out.root = Selector::Root::Save;
        std::string rest = text.substr(5);
        // The first slash splits: save:a/b/c is file a with key b/c. Without a slash, substr takes
        // the whole rest.
        auto slash = rest.find('/');
        out.name = rest.substr(0, slash);
        if (slash != std::string::npos) {
            out.hasKey = true;
            out.key = rest.substr(slash + 1);
            if (out.key.empty()) return bad("save:FILE/ needs a key");
        }
        if (out.name.empty()) return bad("save: needs a file name");
        if (out.name == "." || out.name == ".." || out.name.find('\\') != std::string::npos)
            return bad("not a save file name");
        return true;
    }

    std::size_t pos = 0;
    if (text[0] == '@') {
        out.root = Selector::Root::Id;
        pos = 1;
        std::size_t start = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos == start) return bad("'@' needs an instance id");
        try {
            // stoull throws above 18446744073709551615.
            out.id = std::stoull(text.substr(start, pos - start));
        } catch (...) {
            return bad("instance id out of range");
        }
    } else {
        if (!IsIdentStart(text[0])) return bad("expected a type name");
        while (pos < text.size() && IsIdentChar(text[pos])) ++pos;
        out.name = text.substr(0, pos);
        // These two words are reserved, so a type with exactly such a name cannot be reached by
        // it.
        if (out.name == "player") out.root = Selector::Root::Player;
        else if (out.name == "camera") out.root = Selector::Root::Camera;
    }

    while (pos < text.size() && text[pos] != '.') {
        char c = text[pos];
        if (c == '[') {
            // Brackets are counted so that a value may contain pairs of them: T[name=a[0]] gives
            // the inner text name=a[0].
            std::size_t depth = 0, end = pos;
            for (; end < text.size(); ++end) {
                if (text[end] == '[') ++depth;
                else if (text[end] == ']' && --depth == 0) break;
            }
            if (end >= text.size()) return bad("missing ']'");
            std::string inner = text.substr(pos + 1, end - pos - 1);
            // The split is at the first '=', so a value may itself contain '=' or be empty.
            auto eq = inner.find('=');
            if (eq == std::string::npos) return bad("filter [" + inner + "] needs field=value");
            Selector::Filter f;
            if (!SplitPath(inner.substr(0, eq), f.path)) return bad("bad filter field '" + inner.substr(0, eq) + "'");
            f.value = inner.substr(eq + 1);
            out.filters.push_back(std::move(f));
            pos = end + 1;
        } else if (c == '#') {
            if (out.index) return bad("more than one '#' index");
            std::size_t start = ++pos;
            while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
            if (pos == start) return bad("'#' needs an index");
            try {
                out.index = std::stoull(text.substr(start, pos - start));
            } catch (...) {
                return bad("index out of range");
            }
        } else {
            return bad(std::string("unexpected '") + c + "'");
        }
    }
    // An id leaves name empty, which is how the message tells it from player and camera.
    if (out.root != Selector::Root::Type && !out.Plain()) return bad(out.name.empty() ? "@ID takes no filters or index" : out.name + " takes no filters or index");
    // The loop above leaves pos at the end or on a dot, so skipping one character starts the path;
    // "T." fails as an empty segment.
    if (pos < text.size()) {
        if (!SplitPath(text.substr(pos + 1), out.path)) return bad("bad path '" + text.substr(pos) + "'");
    }
    return true;
}

}  // namespace engine::automation
