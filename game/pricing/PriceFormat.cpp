#include "game/pricing/PriceFormat.h"

#include <cmath>

#include <fmt/format.h>

std::string PriceFormat::Fixed2(float value) {
    std::string text = fmt::format("{:.2f}", static_cast<double>(value));
    if (text == "-0.00") text = "0.00";
    return text;
}

std::string PriceFormat::Dollars(float value) { return "$" + Fixed2(value); }

std::string PriceFormat::General(float value) { return fmt::format("{}", value); }

float PriceFormat::RoundToCents(float value) {
    if (!std::isfinite(value)) return value;
    // nearbyint rounds halves to even in the default rounding mode, which nothing in the game changes.
    return static_cast<float>(std::nearbyint(static_cast<double>(value) * 100.0) / 100.0);
}
