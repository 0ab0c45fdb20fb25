#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::automation {

// A target of the line protocol, parsed but not yet looked up:
//   Type, Type#N, Type[field=value]..., each optionally followed by a path .field.sub / .list.3 / .length;
//   player, camera, @ID (an object or component by its instance id), pref:KEY, save:FILE, save:FILE/KEY,
//   count:T (what `count T` prints, as a value: T is the rest of the text).
struct Selector {
    enum class Root { Type, Pref, Save, Player, Camera, Id, Count };
    struct Filter {
        std::vector<std::string> path;  // field, or field.sub
        std::string value;              // compared with the field's printed value, unquoted
    };

    Root root = Root::Type;
    std::string name;  // type name; for pref: the key text; for save: the file text; for count: the inner target
    std::string key;   // save: the key text after '/'
    bool hasKey = false;
    std::uint64_t id = 0;
    std::vector<Filter> filters;
    std::optional<std::size_t> index;
    std::vector<std::string> path;  // for pref: and save: the path is split off against what is stored

    std::string text;  // as written, for messages
    bool Plain() const { return filters.empty() && !index; }
};

// False with a message naming what is wrong ("missing ']'", "bad path segment ...").
bool ParseSelector(const std::string& text, Selector& out, std::string& err);

// Splits "a.b.3" at dots; false when a segment is empty or not made of letters, digits and '_'.
bool SplitPath(const std::string& text, std::vector<std::string>& out);

}  // namespace engine::automation
