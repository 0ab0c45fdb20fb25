#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine::automation {

using Json = nlohmann::ordered_json;

// One line of JSON as the driver prints it: ", " and ": " separators, numbers in their shortest
// round-trip form. A number that is exactly a float (every reflected float arrives as one) prints
// as the float would, so 23.45f is "23.45" rather than its double expansion. NaN and infinity print
// as null, as JSON has no spelling for them.
std::string FormatJson(const Json& j);
std::string FormatNumber(double d);

// Equality as scripts mean it: numbers compare by value (an int equals the same float), and a float
// equals the decimal it prints as. Objects and lists compare element by element.
bool JsonEquals(const Json& a, const Json& b);
// Numbers, or lists of numbers of the same length, within tolerance.
bool JsonNear(const Json& a, const Json& b, double tolerance);

// A JSON argument of a command; nothing when the text is not JSON, or holds a number no double can
// hold, or nests deeper than any value of the game (which would overflow the stack later on).
std::optional<Json> ParseJson(const std::string& s, std::string* why = nullptr);

// True when a float holds d: finite, and not so large that it would round to infinity.
bool FitsFloat(double d);
// The first number inside j (itself, or in its lists and objects) that no float holds; null for none.
const Json* FirstUnfitNumber(const Json& j);

// A word of the script as a message shows it: long ones are cut short, so a reply stays one readable line.
std::string Shown(const std::string& word);

}  // namespace engine::automation
