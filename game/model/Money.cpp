#include "game/model/Money.h"

#include <cmath>

#include <fmt/format.h>

namespace money {

std::int64_t ToCents(double amount) {
    if (!std::isfinite(amount)) return 0;
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    return static_cast<std::int64_t>(std::nearbyint(amount * 100.0));
}

float FromCents(std::int64_t cents) {
    if (cents == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(cents) / 100.0);
}

float RoundCents(double amount) { return FromCents(ToCents(amount)); }

std::string Decimals(float amount) {
    // Formatting a value that rounds to zero must not show "-0.00".
    double v = static_cast<double>(amount);
    if (std::fabs(v) < 0.005) v = 0.0;
    return fmt::format("{:.2f}", v);
}

std::string Format(float amount) { return "$" + Decimals(amount); }

}  // namespace money

float Money::RoundToCents(float amount) {
    return std::isfinite(amount) ? money::RoundCents(static_cast<double>(amount)) : amount;
}

// Rounded straight from the double sum: going through a float first could round twice.
float Money::Add(float a, float b) {
    const double sum = static_cast<double>(a) + static_cast<double>(b);
    return std::isfinite(sum) ? money::RoundCents(sum) : static_cast<float>(sum);
}
