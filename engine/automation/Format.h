#pragma once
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

}  // namespace engine::automation
