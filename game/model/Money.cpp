#include "game/model/Money.h"

#include <cmath>

#include <fmt/format.h>

namespace {

float RoundDouble(double amount) {
    if (!std::isfinite(amount)) return static_cast<float>(amount);
    const double scaled = amount * 100.0;
    double whole = std::floor(scaled);
    const double rest = scaled - whole;
    // Spelt out rather than left to the current rounding mode.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return static_cast<float>(whole / 100.0);
}

}  // namespace

float Money::RoundToCents(float amount) { return RoundDouble(static_cast<double>(amount)); }

// Rounded straight from the double sum: going through a float first could round twice.
float Money::Add(float a, float b) { return RoundDouble(static_cast<double>(a) + static_cast<double>(b)); }

std::string Money::F2(float amount) {
    std::string s = fmt::format("{:.2f}", static_cast<double>(amount));
    if (s == "-0.00") s = "0.00";
    return s;
}
