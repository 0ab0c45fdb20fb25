#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// Text from outside (save files, content, script arguments) is parsed through this one door. It never
// throws: malformed text, a number no double can hold (1e400) or nesting deeper than maxDepth gives
// nothing and says why. The depth limit matters because copying a parsed value recurses: a value nested
// a hundred thousand deep would overflow the stack long after the parser had accepted it.
inline constexpr int kMaxJsonDepth = 256;  // far beyond any scene or save, far below the stack

template <class JsonT = nlohmann::json>
std::optional<JsonT> ReadJson(std::string_view text, std::string* why = nullptr, bool allowComments = false,
                              int maxDepth = kMaxJsonDepth) {
    struct TooDeep {};
    auto limit = [maxDepth](int depth, typename JsonT::parse_event_t, JsonT&) {
        if (depth >= maxDepth) throw TooDeep{};  // depth counts from 0 at the outermost value
        return true;
    };
    try {
        return JsonT::parse(text, limit, true, allowComments);
    } catch (const TooDeep&) {
        if (why) *why = "nested deeper than " + std::to_string(maxDepth) + " levels";
    } catch (const typename JsonT::exception& e) {
        if (why) *why = e.what();
    }
    return std::nullopt;
}

}  // namespace engine
